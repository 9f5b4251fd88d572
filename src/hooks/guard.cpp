#include "hooks/guard.h"

#include <csignal>
#include <istream>
#include <ostream>

#include "base/fs.h"
#include "base/hookpath.h"
#include "base/json.h"
#include "base/path.h"
#include "base/text.h"
#include "config/config.h"
#include "hooks/event.h"
#include "workspace/detect.h"

namespace nuv::hooks {

namespace {

const std::vector<std::string>& builtinPatterns() {
  static const std::vector<std::string> patterns = {
      "nuv-mcp/wiki/**", "nuv-mcp/wiki", ".claude/skills/**", ".claude/agents/**",
      ".claude/rules/**", "plans/**",    "docs/**"};
  return patterns;
}

// The path the edit would really write: links in the existing prefix are
// resolved; a final link that cannot be resolved (its target does not exist
// yet) is judged by the path its target names, since the write lands there.
std::string resolveEditPath(std::string abs) {
  for (int hops = 0; hops < 40; ++hops) {
    auto info = fs::Lstat(abs.empty() ? "/" : abs);
    if (!info || !info->is_symlink || fs::Stat(abs).ok()) break;
    auto target = fs::Readlink(abs);
    if (!target) break;
    std::string next = path::IsAbs(*target) ? path::Clean(*target) : path::Join({path::Dir(abs), *target});
    if (next == abs) break;
    abs = next;
  }
  return hookpath::resolveExistingPrefix(abs);
}

}  // namespace

EditGuardAllowlist loadAllowlist(const std::string& repo) {
  auto data = fs::ReadFile(path::Join({repo, "edit-guard-allowlist.json"}));
  if (!data) data = fs::ReadFile(path::Join({repo, ".claude", "edit-guard-allowlist.json"}));
  if (!data) return {"builtin", builtinPatterns()};

  const EditGuardAllowlist fallback{"builtin-fallback", builtinPatterns()};
  auto doc = json::Parse(*data);
  if (!doc || !(doc->is_object() || doc->is_null())) return fallback;
  auto version = json::GetString(*doc, "EditGuardAllowlist", "version");
  auto patterns = json::GetStringList(*doc, "EditGuardAllowlist", "patterns");
  if (!version || !patterns) return fallback;
  return {*version, *patterns};
}

bool matchPath(const std::string& p, const std::string& pattern, std::ostream& warn) {
  if (text::HasSuffix(pattern, "/**")) {
    std::string dir = pattern.substr(0, pattern.size() - 3);
    return hookpath::underDir(p, dir, hookpath::DirForm::kAsGiven);
  }
  auto matched = path::Match(pattern, p);
  if (!matched) {
    warn << "NUV GUARD: warn: malformed allowlist pattern " << text::Quote(pattern) << ": "
         << matched.error().text() << "\n";
    return false;
  }
  if (*matched) return true;
  if (pattern.find_first_of("*?[") == std::string::npos) {
    auto info = fs::Stat(pattern);
    if (info && info->is_dir) return text::HasPrefix(p, pattern + "/");
  }
  return false;
}

bool matchAllowlist(const std::string& p, const std::string& root, const std::vector<std::string>& patterns,
                    std::ostream& warn) {
  for (const std::string& pattern : patterns) {
    if (pattern.empty()) continue;
    std::string abs = pattern;
    if (pattern[0] != '/' && !root.empty()) abs = path::Join({root, pattern});
    if (matchPath(p, abs, warn)) return true;
  }
  return false;
}

int RunHookGuard(std::istream& in, std::ostream& err) {
  // The exit status is the decision: a reader of standard error that went
  // away must not turn a block into a death by signal.
  std::signal(SIGPIPE, SIG_IGN);
  Result<std::string> data = readAll(in);
  if (!data) {
    err << "nuv hook guard: read stdin: " << data.error().text() << "\n";
    return 0;
  }
  Result<Event> ev = decodeEvent(std::move(*data), kGuardEvent);
  if (!ev) {
    err << "nuv hook guard: parse event: " << ev.error().text() << "\n";
    return 0;
  }
  if (ev->ToolName != "Edit" && ev->ToolName != "Write") return 0;
  const std::string_view file = ev->InputFilePath();
  if (file.empty()) return 0;

  // A path no file system takes is judged outside without resolving it.
  std::string resolved;
  if (!hookpath::tooLong(file)) {
    std::string abs(file);
    if (abs[0] == '/') {
      abs = path::Clean(abs);
    } else if (auto wd = fs::Getwd()) {
      abs = hookpath::absolutize(abs, *wd);
    }
    resolved = resolveEditPath(abs);
  }

  std::string root = workspace::DetectGitRoot();
  if (root.empty()) {
    err << "nuv hook guard: no git root detected — guard inactive, all edits allowed\n";
    return 0;
  }
  if (resolved.empty() || !hookpath::underDir(resolved, root, hookpath::DirForm::kAsGiven)) {
    err << "NUV GUARD: edit blocked — " << echo(file) << " resolved outside workspace root " << root << "\n";
    return 2;
  }

  EditGuardAllowlist allow = loadAllowlist(config::ResolvedPath());
  if (allow.version == "builtin-fallback") {
    err << "nuv hook guard: warn: edit-guard-allowlist.json is malformed — using builtin defaults\n";
  }
  if (matchAllowlist(resolved, root, allow.patterns, err)) return 0;

  err << "NUV GUARD: edit blocked — " << echo(file) << " is outside the kit-controlled allowlist.\n"
      << "Workspace root: " << root << "\n"
      << "Allowed patterns: " << text::JoinStrings(allow.patterns, ", ") << "\n";
  return 2;
}

}  // namespace nuv::hooks
