// The rules configuration: golint-rules.json, NUV_GOLINT_DISABLE and the
// configuration demotion.
#include <variant>

#include "base/env.h"
#include "base/fs.h"
#include "base/json.h"
#include "base/path.h"
#include "base/text.h"
#include "golint/golint.h"

namespace nuv::golint {

namespace {

bool EqualFold(std::string_view a, std::string_view b) { return text::ToLower(a) == text::ToLower(b); }

// Decodes the file into a fresh configuration, or the reason it cannot (with
// the decoder's error in *err).
std::variant<RulesConfig, RulesConfigSource> Decode(std::string_view data, Error* err) {
  json::Offsets at;
  nuv::Result<json::Value> doc = json::Parse(data, &at);
  if (!doc) {
    *err = doc.error();
    return RulesConfigSource::kNotObject;
  }
  RulesConfig cfg;
  if (doc->is_null()) return cfg;
  if (!doc->is_object()) {
    *err = json::UnmarshalTypeError(*doc, "Go value of type RulesConfig", &at);
    return RulesConfigSource::kNotObject;
  }
  // The reader gives the fallback for an absent or null member: asking with
  // both fallbacks tells a present value from an absent one.
  const auto& [kPostFix, kDisabledRules] = kRulesConfigFields;
  nuv::Result<bool> fix_or_false = json::GetBool(*doc, "RulesConfig", kPostFix, false, &at);
  nuv::Result<bool> fix_or_true = json::GetBool(*doc, "RulesConfig", kPostFix, true, &at);
  if (!fix_or_false || !fix_or_true) {
    *err = fix_or_false ? fix_or_true.error() : fix_or_false.error();
    return RulesConfigSource::kBadMember;
  }
  if (*fix_or_false == *fix_or_true) cfg.post_fix_enabled = *fix_or_false;
  nuv::Result<std::vector<std::string>> rules = json::GetStringList(*doc, "RulesConfig", kDisabledRules, &at);
  if (!rules) {
    *err = rules.error();
    return RulesConfigSource::kBadMember;
  }
  cfg.disabled_rules = std::move(*rules);
  return cfg;
}

}  // namespace

bool RulesConfig::PostFixOn() const { return post_fix_enabled.value_or(false); }

bool RulesConfig::disabled(std::string_view id) const {
  for (const std::string& entry : disabled_rules) {
    if (EqualFold(text::TrimSpace(entry), id)) return true;
  }
  std::optional<std::string> env = env::Get("NUV_GOLINT_DISABLE");
  if (!env) return false;
  for (const std::string& entry : text::Split(*env, ",")) {
    std::string name = text::TrimSpace(entry);
    if (!name.empty() && EqualFold(name, id)) return true;
  }
  return false;
}

void applyConfig(std::vector<Finding>* findings, const RulesConfig* cfg) {
  static const RulesConfig kEmpty;
  if (cfg == nullptr) cfg = &kEmpty;
  for (Finding& f : *findings) {
    if (f.tier == Tier::kBlock && cfg->disabled(f.rule)) f.tier = Tier::kWarn;
  }
}

RulesConfig LoadRulesConfig(const std::string& repo, RulesConfigSource* source, Error* err) {
  RulesConfigSource ignored;
  if (source == nullptr) source = &ignored;
  Error ignored_err;
  if (err == nullptr) err = &ignored_err;
  RulesConfig fallback;
  fallback.post_fix_enabled = false;
  *source = RulesConfigSource::kNoFile;
  if (repo.empty()) return fallback;
  nuv::Result<std::string> data = fs::ReadFile(path::Join({repo, "nuv-mcp", "golint-rules.json"}), fs::kConfigFileMax);
  if (!data) return fallback;
  auto decoded = Decode(*data, err);
  if (auto* why = std::get_if<RulesConfigSource>(&decoded)) {
    *source = *why;
    return fallback;
  }
  *source = RulesConfigSource::kFile;
  RulesConfig& cfg = std::get<RulesConfig>(decoded);
  if (!cfg.post_fix_enabled) cfg.post_fix_enabled = true;
  return cfg;
}

}  // namespace nuv::golint
