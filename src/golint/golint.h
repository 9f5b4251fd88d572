// The Go convention linter: a fixed table of six house rules run over one
// parsed Go file, with two demotion steps that turn "block" into "warn".
//
//   RulesConfig cfg = LoadRulesConfig(repo);
//   LintResult r = Lint("internal/app/x.go", source, &cfg);
//   for (const Finding& f : r.findings) ...
//   if (r.skipped) ...            // "generated" or "parse-error": not linted
//
// The engine is pure: it reads only the text handed to it (and, in
// LoadRulesConfig, one configuration file), never writes, never runs
// processes and never fails. Each file is parsed once; every rule runs over
// the same syntax tree.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"

namespace nuv::golint {

enum class Tier { kBlock, kWarn };
// "block" or "warn".
const char* TierText(Tier t);

// One violation. file is the path exactly as the caller passed it; line and
// col are 1-based, col counted in bytes, both after //line directives.
struct Finding {
  std::string rule;
  std::string file;
  int line = 0;
  int col = 0;
  Tier tier = Tier::kWarn;
  std::string message;
  std::string convention;
  // Not part of the JSON record: the text of source line `line` (without its
  // line feed), which reports fingerprint and measure columns against.
  std::string line_text;
};

// A file that was not linted: reason "generated" or "parse-error".
struct Skip {
  std::string file;
  std::string reason;
};

// The outcome for one file. When skipped is set, findings is empty.
struct LintResult {
  std::vector<Finding> findings;
  std::optional<Skip> skipped;
  bool HasBlock() const;
};

// JSON records, keys in field order, every key present.
json::Record ToJSON(const Finding& f);
json::Record ToJSON(const Skip& s);

// The members of golint-rules.json, in record order (docs/configuration.md
// documents each).
inline constexpr const char* kRulesConfigFields[] = {"post_fix_enabled", "disabled_rules"};

// The rules configuration, nuv-mcp/golint-rules.json in the nuv repo.
struct RulesConfig {
  std::optional<bool> post_fix_enabled;  // absent, true and false are distinct
  std::vector<std::string> disabled_rules;

  // True exactly when post_fix_enabled is present and true.
  bool PostFixOn() const;
  // True when an entry of disabled_rules, or of NUV_GOLINT_DISABLE (commas),
  // equals id ignoring case and surrounding white space.
  bool disabled(std::string_view id) const;
};

// 1-based line numbers of the new text of a change.
using LineSet = std::set<int>;

// Lints a whole file; no touched-line demotion.
LintResult Lint(std::string_view path, std::string_view src, const RulesConfig* cfg);
// Lints a file and demotes "block" findings on lines outside touched.
LintResult LintWithTouched(std::string_view path, std::string_view src, const LineSet& touched, const RulesConfig* cfg);
// Lints new_src, blocking only on the lines that differ from old_src.
LintResult LintDiff(std::string_view path, std::string_view old_src, std::string_view new_src, const RulesConfig* cfg);
// The common core. touched may be null; touched_known false demotes every
// "block" finding; a null cfg counts as an empty configuration.
LintResult lint(std::string_view path, std::string_view src, const LineSet* touched, bool touched_known,
                const RulesConfig* cfg);

// True for *.pb.go, *_mock.go, paths through a mocks/ directory, and texts
// with a "// Code generated ... DO NOT EDIT." line above the package clause.
bool IsGenerated(std::string_view path, std::string_view src);

// Where LoadRulesConfig's answer came from: the file, or which fallback.
enum class RulesConfigSource {
  kFile,       // the file decoded
  kNoFile,     // no repo, or the file cannot be read
  kNotObject,  // not JSON, or JSON that is neither an object nor null
  kBadMember,  // an object whose members have the wrong types
};

// Reads <repo>/nuv-mcp/golint-rules.json. A missing or malformed file gives
// post_fix_enabled false; a file without the key gives true. Never fails;
// source, when given, receives why, and err the decoder's error (with the
// offset of the fault) for a malformed file.
RulesConfig LoadRulesConfig(const std::string& repo, RulesConfigSource* source = nullptr, Error* err = nullptr);

// What reports outside the engine say about a rule: its row of the table,
// a one-sentence summary and its convention excerpt (unframed).
struct RuleInfo {
  std::string_view id;
  Tier tier;
  std::string_view convention;
  std::string_view summary;
  std::string_view excerpt;
  std::string_view name;
};
// The six rules in table order.
std::vector<RuleInfo> RuleTable();

// The framed convention excerpt of a rule, "" for an ID without one.
std::string Excerpt(std::string_view rule_id);

// Demotes "block" findings of disabled rules to "warn" (null cfg: empty).
void applyConfig(std::vector<Finding>* findings, const RulesConfig* cfg);

}  // namespace nuv::golint
