// nuv hook go-lint-post: after an Edit, Write or MultiEdit of a Go file in
// the user's projects, lint the file on disk and, when "block" findings remain
// on the lines the change touched, tell the agent to fix them (exit 2, text on
// standard error). Every failure ends quietly with status 0.
#include <algorithm>
#include <iterator>
#include <optional>
#include <ostream>

#include "base/fs.h"
#include "base/hookpath.h"
#include "base/json.h"
#include "base/path.h"
#include "base/process.h"
#include "base/sha256.h"
#include "base/text.h"
#include "cli/handlers.h"
#include "config/config.h"
#include "golint/golint.h"
#include "golint/hunks.h"
#include "speccontext/markers.h"

namespace nuv::cli {

namespace {

// After this many signals for the same session, file and findings the hook
// stays silent.
constexpr int64_t kMaxRepetitions = 3;

struct goLintEvent {
  std::string ToolName;
  std::string FilePath;  // tool_input.file_path when it is a string
  std::string SessionID;
  std::string TranscriptPath;
  std::string CWD;
};

struct editTarget {
  goLintEvent event;
  std::string file;  // absolute, links of its existing part resolved
  std::string repo;  // the nuv repo
};

std::optional<goLintEvent> parseEvent(std::string_view data) {
  Result<json::Value> doc = json::Parse(data);
  if (!doc || !(doc->is_object() || doc->is_null())) return std::nullopt;
  goLintEvent ev;
  Result<std::string> tool = json::GetString(*doc, "goLintEvent", "tool_name");
  Result<std::string> session = json::GetString(*doc, "goLintEvent", "session_id");
  Result<std::string> transcript = json::GetString(*doc, "goLintEvent", "transcript_path");
  Result<std::string> cwd = json::GetString(*doc, "goLintEvent", "cwd");
  if (!tool || !session || !transcript || !cwd) return std::nullopt;
  ev.ToolName = *tool;
  ev.SessionID = *session;
  ev.TranscriptPath = *transcript;
  ev.CWD = *cwd;
  if (doc->is_object()) {
    auto input = doc->find("tool_input");
    if (input != doc->end() && !input->is_null()) {
      if (!input->is_object()) return std::nullopt;
      auto fp = input->find("file_path");
      if (fp != input->end() && fp->is_string()) ev.FilePath = fp->get<std::string>();
    }
  }
  return ev;
}

// Reads and screens the event; nullopt when it does not apply.
std::optional<editTarget> decodeGoEditEvent(std::istream& in) {
  std::string data(std::istreambuf_iterator<char>(in), {});
  if (in.bad()) return std::nullopt;
  std::optional<goLintEvent> ev = parseEvent(data);
  if (!ev) return std::nullopt;
  if (ev->ToolName != "Edit" && ev->ToolName != "Write" && ev->ToolName != "MultiEdit") return std::nullopt;
  if (ev->FilePath.empty() || !text::HasSuffix(ev->FilePath, ".go")) return std::nullopt;
  Result<config::Config> cfg = config::Load();
  if (!cfg || cfg->ProjectParentDir.empty()) return std::nullopt;
  std::string file = hookpath::resolveExistingPrefix(hookpath::absolutize(ev->FilePath, ev->CWD));
  if (!hookpath::underDir(file, cfg->ProjectParentDir)) return std::nullopt;
  return editTarget{*ev, file, cfg->ResolvedRepoPath()};
}

// Runs git -C <dir of file> with args; its standard output, or the failure.
Result<std::string> gitIn(const std::string& file, std::vector<std::string> args) {
  process::Command cmd;
  cmd.argv = {"git", "-C", path::Dir(file)};
  cmd.argv.insert(cmd.argv.end(), args.begin(), args.end());
  cmd.stdin_null = true;
  process::Outcome outcome;
  if (Error err = process::Run(cmd, &outcome)) return err;
  return std::move(outcome.out);
}

struct tracking {
  bool tracked = false;
  bool in_work_tree = false;
};

tracking gitTracked(const std::string& file) {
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
std::optional<golint::Result> lintPostOnDisk(const std::string& file, const std::string& src,
                                             const golint::RulesConfig& cfg) {
  tracking t = gitTracked(file);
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

void emitGoLintFixSignal(std::ostream& err, const std::string& file, const golint::Result& r) {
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
  std::optional<editTarget> target = decodeGoEditEvent(in);
  if (!target) return 0;
  const golint::RulesConfig cfg = golint::LoadRulesConfig(target->repo);
  if (!cfg.PostFixOn()) return 0;
  Result<std::string> src = fs::ReadFile(target->file);
  if (!src) return 0;
  std::optional<golint::Result> result = lintPostOnDisk(target->file, *src, cfg);
  if (!result || !result->HasBlock()) return 0;
  std::string key = "go-lint-post|" + target->event.SessionID + "|" + target->file + "|" +
                    findingsHash(result->findings);
  if (speccontext::hookMarkerCountIncr(key) > kMaxRepetitions) return 0;
  emitGoLintFixSignal(err, target->file, *result);
  return 2;
}

}  // namespace nuv::cli
