// The rules configuration: golint-rules.json, NUV_GOLINT_DISABLE and the
// configuration demotion.
#include "base/env.h"
#include "base/fs.h"
#include "base/json.h"
#include "base/path.h"
#include "base/text.h"
#include "golint/golint.h"

namespace nuv::golint {

namespace {

bool equalFold(std::string_view a, std::string_view b) { return text::ToLower(a) == text::ToLower(b); }

// Decodes the file into a fresh configuration; nullopt when the decode fails.
std::optional<RulesConfig> decode(std::string_view data) {
  nuv::Result<json::Value> doc = json::Parse(data);
  if (!doc) return std::nullopt;
  RulesConfig cfg;
  if (doc->is_null()) return cfg;
  if (!doc->is_object()) return std::nullopt;
  // The reader gives the fallback for an absent or null member: asking with
  // both fallbacks tells a present value from an absent one.
  nuv::Result<bool> fix_or_false = json::GetBool(*doc, "RulesConfig", "post_fix_enabled", false);
  nuv::Result<bool> fix_or_true = json::GetBool(*doc, "RulesConfig", "post_fix_enabled", true);
  if (!fix_or_false || !fix_or_true) return std::nullopt;
  if (*fix_or_false == *fix_or_true) cfg.post_fix_enabled = *fix_or_false;
  nuv::Result<std::vector<std::string>> rules =
      json::GetStringList(*doc, "RulesConfig", "disabled_rules");
  if (!rules) return std::nullopt;
  cfg.disabled_rules = std::move(*rules);
  return cfg;
}

}  // namespace

bool RulesConfig::PostFixOn() const { return post_fix_enabled.value_or(false); }

bool RulesConfig::disabled(std::string_view id) const {
  for (const std::string& entry : disabled_rules) {
    if (equalFold(text::TrimSpace(entry), id)) return true;
  }
  std::optional<std::string> env = env::Get("NUV_GOLINT_DISABLE");
  if (!env) return false;
  for (const std::string& entry : text::Split(*env, ",")) {
    std::string name = text::TrimSpace(entry);
    if (!name.empty() && equalFold(name, id)) return true;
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

RulesConfig LoadRulesConfig(const std::string& repo) {
  RulesConfig fallback;
  fallback.post_fix_enabled = false;
  if (repo.empty()) return fallback;
  nuv::Result<std::string> data = fs::ReadFile(path::Join({repo, "nuv-mcp", "golint-rules.json"}), fs::kConfigFileMax);
  if (!data) return fallback;
  std::optional<RulesConfig> cfg = decode(*data);
  if (!cfg) return fallback;
  if (!cfg->post_fix_enabled) cfg->post_fix_enabled = true;
  return *cfg;
}

}  // namespace nuv::golint
