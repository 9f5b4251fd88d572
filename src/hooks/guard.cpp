#include "hooks/guard.h"

#include <csignal>
#include <istream>
#include <ostream>

#include "base/fs.h"
#include "base/fspath.h"
#include "base/json.h"
#include "base/path.h"
#include "base/text.h"
#include "config/config.h"
#include "hooks/event.h"
#include "workspace/git.h"

namespace nuv::hooks {

namespace {

const std::vector<std::string>& BuiltinPatterns() {
  static const std::vector<std::string> kPatterns = {
      "nuv-mcp/wiki/**", "nuv-mcp/wiki", ".claude/skills/**", ".claude/agents/**", ".claude/rules/**",
      "plans/**",        "docs/**"};
  return kPatterns;
}

}  // namespace

EditGuardAllowlist loadAllowlist(const std::string& repo) {
  std::string file = path::Join({repo, "edit-guard-allowlist.json"});
  auto data = fs::ReadFile(file, fs::kConfigFileMax);
  if (!data) {
    file = path::Join({repo, ".claude", "edit-guard-allowlist.json"});
    data = fs::ReadFile(file, fs::kConfigFileMax);
  }
  if (!data) return {"builtin", BuiltinPatterns(), "", Error()};

  const auto fallback = [&](Error why) { return EditGuardAllowlist{"builtin-fallback", BuiltinPatterns(), file, why}; };
  json::Offsets at;
  auto doc = json::Parse(*data, &at);
  if (!doc) return fallback(doc.error());
  if (!(doc->is_object() || doc->is_null())) {
    return fallback(json::UnmarshalTypeError(*doc, "Go value of type EditGuardAllowlist", &at));
  }
  const auto& [kVersion, kPatterns] = kAllowlistFields;
  auto version = json::GetString(*doc, "EditGuardAllowlist", kVersion, "", &at);
  if (!version) return fallback(version.error());
  auto patterns = json::GetStringList(*doc, "EditGuardAllowlist", kPatterns, &at);
  if (!patterns) return fallback(patterns.error());
  return {*version, *patterns, file, Error()};
}

bool matchPath(const std::string& p, const std::string& pattern, std::ostream& warn) {
  if (text::HasSuffix(pattern, "/**")) {
    std::string dir = pattern.substr(0, pattern.size() - 3);
    return fspath::underDir(p, dir, fspath::DirForm::kAsGiven);
  }
  auto matched = path::Match(pattern, p);
  if (!matched) {
    warn << "NUV GUARD: warn: malformed allowlist pattern " << text::Quote(pattern) << ": " << matched.error().Text()
         << "\n";
    return false;
  }
  if (*matched) return true;
  if (pattern.find_first_of("*?[") == std::string::npos) {
    auto info = fs::Stat(pattern);
    if (info && info->is_dir) return p != pattern && fspath::underDir(p, pattern, fspath::DirForm::kAsGiven);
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
  Result<std::string> data = ReadAll(in);
  if (!data) {
    err << "nuv hook guard: read stdin: " << data.error().Text() << "\n";
    return 0;
  }
  Result<Event> ev = decodeEvent(std::move(*data), kGuardEvent);
  if (!ev) {
    err << "nuv hook guard: parse event: " << ev.error().Text() << "\n";
    return 0;
  }
  if (ev->ToolName != "Edit" && ev->ToolName != "Write") return 0;
  const std::string_view file = ev->InputFilePath();
  if (file.empty()) return 0;

  // A path no file system takes is judged outside without resolving it.
  // Links are resolved before any ".." of the path applies, as the kernel
  // will when it writes.
  std::string resolved;
  if (!fspath::TooLong(file)) {
    if (file[0] == '/') {
      resolved = fspath::ResolveWritePath(file);
    } else if (auto wd = fs::Getwd()) {
      resolved = fspath::ResolveWritePath(*wd + "/" + std::string(file));
    }
  }

  // The work tree as it stands on disk: a tree git refuses to look at (owned
  // by another user, beyond GIT_CEILING_DIRECTORIES) is guarded all the same.
  std::optional<workspace::WorkTree> tree = workspace::FindWorkTree("");
  if (!tree) {
    err << "nuv hook guard: no git root detected — guard inactive, all edits allowed\n";
    return 0;
  }
  const std::string& root = tree->top;
  if (resolved.empty() || !fspath::underDir(resolved, root, fspath::DirForm::kAsGiven)) {
    err << "NUV GUARD: edit blocked — " << Echo(file) << " resolved outside workspace root " << text::Printable(root)
        << "\n";
    return 2;
  }

  EditGuardAllowlist allow = loadAllowlist(config::ResolvedPath());
  if (allow.version == "builtin-fallback") {
    err << "nuv hook guard: warn: edit-guard-allowlist.json is malformed — using builtin defaults\n";
  }
  if (matchAllowlist(resolved, root, allow.patterns, err)) return 0;

  err << "NUV GUARD: edit blocked — " << Echo(file) << " is outside the kit-controlled allowlist.\n"
      << "Workspace root: " << text::Printable(root) << "\n"
      << "Allowed patterns: " << text::Printable(text::JoinStrings(allow.patterns, ", ")) << "\n";
  return 2;
}

}  // namespace nuv::hooks
