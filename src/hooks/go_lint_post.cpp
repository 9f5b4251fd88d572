#include "hooks/go_lint_post.h"

#include <algorithm>
#include <csignal>
#include <optional>
#include <ostream>

#include "base/fs.h"
#include "base/fspath.h"
#include "base/json.h"
#include "base/sha256.h"
#include "base/text.h"
#include "config/config.h"
#include "golint/changes.h"
#include "golint/golint.h"
#include "hooks/event.h"
#include "markers/markers.h"
#include "speccontext/speccontext.h"

namespace nuv::hooks {

namespace {

// After this many signals for the same session, file and findings the hook
// stays silent.
constexpr int64_t kMaxRepetitions = 3;

// The agent is shown at most this many findings of one file; the rest are counted.
constexpr size_t kMaxSignalledFindings = 50;

// A file larger than this is not linted inside a tool call: parsing and
// diffing it could take seconds and hundreds of megabytes. The agent is told
// once per conversation and file, and `nuv go-lint` still lints it.
constexpr uint64_t kMaxLintedBytes = uint64_t{4} << 20;
constexpr size_t kGeneratedHeadBytes = 64 << 10;  // enough for the header comment of a generated file

struct EditTarget {
  std::string session_id;
  std::string file;  // absolute, links of its existing part resolved
  std::string repo;  // the nuv repo
};

// Reads and screens the event; nullopt when it does not apply.
std::optional<EditTarget> decodeGoEditEvent(std::istream& in) {
  Result<std::string> data = ReadAll(in);
  if (!data) return std::nullopt;
  Result<Event> ev = decodeEvent(std::move(*data), kGoLintEvent);
  if (!ev || !ev->IsEdit()) return std::nullopt;
  std::string_view file = ev->FilePath();
  if (file.empty() || !text::HasSuffix(file, ".go")) return std::nullopt;
  if (fspath::TooLong(file) || fspath::TooLong(ev->CWD)) return std::nullopt;
  Result<config::Config> cfg = config::Load();
  if (!cfg || cfg->ProjectParentDir.empty()) return std::nullopt;
  std::string resolved = fspath::resolveExistingPrefix(fspath::absolutize(file, ev->CWD));
  if (!fspath::underDir(resolved, cfg->ProjectParentDir)) return std::nullopt;
  return EditTarget{std::move(ev->SessionID), std::move(resolved), cfg->ResolvedRepoPath()};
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
  const std::string shown_file = text::Printable(file);
  std::vector<std::string> rules;  // distinct, in order of first appearance
  size_t blocks = 0;
  for (const golint::Finding& f : r.findings) {
    if (f.tier != golint::Tier::kBlock) continue;
    if (++blocks <= kMaxSignalledFindings) {
      err << shown_file << ":" << f.line << " [" << f.rule << "/block] " << f.message << " (" << f.convention << ")\n";
    }
    if (std::find(rules.begin(), rules.end(), f.rule) == rules.end()) rules.push_back(f.rule);
  }
  if (blocks > kMaxSignalledFindings) err << "… and " << blocks - kMaxSignalledFindings << " more\n";
  for (const std::string& rule : rules) {
    std::string excerpt = golint::Excerpt(rule);
    if (!excerpt.empty()) err << "\n" << excerpt << "\n";
  }
  err << "\nFix the violations on the lines above now — edit the file again.\n";
}

// The PostToolUse answer that adds one line to the agent's context.
void EmitTooLargeNotice(std::ostream& out, const std::string& file, uint64_t size) {
  json::Record specific;
  specific["hookEventName"] = "PostToolUse";
  specific["additionalContext"] = "nuv go-lint-post: " + text::Printable(file) + " was not linted: it has " +
                                  std::to_string(size) + " bytes, more than the hook's limit of " +
                                  std::to_string(kMaxLintedBytes) + " — run `nuv go-lint " + text::Printable(file) +
                                  "` to lint it.";
  json::Record answer;
  answer["hookSpecificOutput"] = std::move(specific);
  out << json::Encode(answer) << "\n";
  out.flush();
}

}  // namespace

int RunHookGoLintPost(std::istream& in, std::ostream& out, std::ostream& err) {
  // The exit status is the signal: a reader of standard error that went away
  // must not turn it into a death by signal.
  std::signal(SIGPIPE, SIG_IGN);
  std::optional<EditTarget> target = decodeGoEditEvent(in);
  if (!target) return 0;
  const golint::RulesConfig cfg = golint::LoadRulesConfig(target->repo);
  if (!cfg.PostFixOn()) return 0;
  Result<fs::FileInfo> info = fs::Stat(target->file);
  if (!info) return 0;
  if (info->size > kMaxLintedBytes) {
    // A generated file would be skipped anyway: its header says so.
    Result<std::string> head = fs::ReadHead(target->file, kGeneratedHeadBytes);
    if (!head || golint::IsGenerated(target->file, *head)) return 0;
    if (markers::hookMarkerCountIncr("go-lint-post-too-large|" + target->session_id + "|" + target->file) > 1) {
      return 0;
    }
    EmitTooLargeNotice(out, target->file, info->size);
    return 0;
  }
  Result<std::string> src = fs::ReadFile(target->file, kMaxLintedBytes);
  if (!src) return 0;
  std::optional<golint::LintResult> result = golint::LintEditedFile(target->file, *src, cfg);
  if (!result || !result->HasBlock()) return 0;
  std::string key = "go-lint-post|" + target->session_id + "|" + target->file + "|" + findingsHash(result->findings);
  if (markers::hookMarkerCountIncr(key) > kMaxRepetitions) return 0;
  emitGoLintFixSignal(err, target->file, *result);
  return 2;
}

}  // namespace nuv::hooks
