#include "hooks/go_lint_post.h"

#include <algorithm>
#include <csignal>
#include <optional>
#include <ostream>

#include "base/fs.h"
#include "base/hookpath.h"
#include "base/path.h"
#include "base/sha256.h"
#include "base/text.h"
#include "config/config.h"
#include "golint/golint.h"
#include "golint/hunks.h"
#include "hooks/event.h"
#include "speccontext/speccontext.h"
#include "workspace/git.h"

namespace nuv::hooks {

namespace {

// After this many signals for the same session, file and findings the hook
// stays silent.
constexpr int64_t kMaxRepetitions = 3;

struct EditTarget {
  std::string session_id;
  std::string file;  // absolute, links of its existing part resolved
  std::string repo;  // the nuv repo
};

// Reads and screens the event; nullopt when it does not apply.
std::optional<EditTarget> decodeGoEditEvent(std::istream& in) {
  Result<std::string> data = readAll(in);
  if (!data) return std::nullopt;
  Result<Event> ev = decodeEvent(std::move(*data), kGoLintEvent);
  if (!ev || !ev->IsEdit()) return std::nullopt;
  std::string_view file = ev->FilePath();
  if (file.empty() || !text::HasSuffix(file, ".go")) return std::nullopt;
  if (hookpath::tooLong(file) || hookpath::tooLong(ev->CWD)) return std::nullopt;
  Result<config::Config> cfg = config::Load();
  if (!cfg || cfg->ProjectParentDir.empty()) return std::nullopt;
  std::string resolved = hookpath::resolveExistingPrefix(hookpath::absolutize(file, ev->CWD));
  if (!hookpath::underDir(resolved, cfg->ProjectParentDir)) return std::nullopt;
  return EditTarget{std::move(ev->SessionID), std::move(resolved), cfg->ResolvedRepoPath()};
}

// Runs git -C <dir of file> with args; its standard output, or the failure.
Result<std::string> gitIn(const std::string& file, std::vector<std::string> args) {
  args.insert(args.begin(), {"-C", path::Dir(file)});
  return workspace::Git(args);
}

struct Tracking {
  bool tracked = false;
  bool in_work_tree = false;
};

Tracking gitTracked(const std::string& file) {
  if (!gitIn(file, {"rev-parse", "--is-inside-work-tree"})) return {};
  return {gitIn(file, {"ls-files", "--error-unmatch", "--", file}).ok(), true};
}

// The lines that differ from the current commit; nullopt when git diff fails.
std::optional<golint::LineSet> gitTouchedLines(const std::string& file) {
  Result<std::string> diff = gitIn(file, {"diff", "-U0", "HEAD", "--", file});
  if (!diff) return std::nullopt;
  golint::LineSet touched;
  for (const auto& [name, lines] : golint::ParseUnifiedHunks(*diff)) touched.insert(lines.begin(), lines.end());
  return touched;
}

// Lints with the lines the change touched: all of an untracked file, the
// lines changed against HEAD for a tracked one. nullopt when those cannot be
// determined.
std::optional<golint::LintResult> lintPostOnDisk(const std::string& file, const std::string& src,
                                             const golint::RulesConfig& cfg) {
  Tracking t = gitTracked(file);
  if (!t.in_work_tree) return std::nullopt;
  if (!t.tracked) return golint::LintDiff(file, "", src, &cfg);
  std::optional<golint::LineSet> touched = gitTouchedLines(file);
  if (!touched) return std::nullopt;
  return golint::LintWithTouched(file, src, *touched, &cfg);
}

// SHA-256 hex of "<rule>:<line>;" for each "block" finding in order.
std::string findingsHash(const std::vector<golint::Finding>& findings) {
  std::string text;
  for (const golint::Finding& f : findings) {
    if (f.tier == golint::Tier::kBlock) text += f.rule + ":" + std::to_string(f.line) + ";";
  }
  return sha256::Hex(text);
}

void emitGoLintFixSignal(std::ostream& err, const std::string& file, const golint::LintResult& r) {
  std::vector<std::string> rules;  // distinct, in order of first appearance
  for (const golint::Finding& f : r.findings) {
    if (f.tier != golint::Tier::kBlock) continue;
    err << file << ":" << f.line << " [" << f.rule << "/block] " << f.message << " (" << f.convention << ")\n";
    if (std::find(rules.begin(), rules.end(), f.rule) == rules.end()) rules.push_back(f.rule);
  }
  for (const std::string& rule : rules) {
    std::string excerpt = golint::Excerpt(rule);
    if (!excerpt.empty()) err << "\n" << excerpt << "\n";
  }
  err << "\nFix the violations on the lines above now — edit the file again.\n";
}

}  // namespace

int RunHookGoLintPost(std::istream& in, std::ostream& err) {
  // The exit status is the signal: a reader of standard error that went away
  // must not turn it into a death by signal.
  std::signal(SIGPIPE, SIG_IGN);
  std::optional<EditTarget> target = decodeGoEditEvent(in);
  if (!target) return 0;
  const golint::RulesConfig cfg = golint::LoadRulesConfig(target->repo);
  if (!cfg.PostFixOn()) return 0;
  Result<std::string> src = fs::ReadFile(target->file);
  if (!src) return 0;
  std::optional<golint::LintResult> result = lintPostOnDisk(target->file, *src, cfg);
  if (!result || !result->HasBlock()) return 0;
  std::string key = "go-lint-post|" + target->session_id + "|" + target->file + "|" +
                    findingsHash(result->findings);
  if (speccontext::hookMarkerCountIncr(key) > kMaxRepetitions) return 0;
  emitGoLintFixSignal(err, target->file, *result);
  return 2;
}

}  // namespace nuv::hooks
