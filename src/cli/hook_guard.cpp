#include "cli/hook_guard.h"

#include <iterator>
#include <sstream>

#include "base/fs.h"
#include "base/hookpath.h"
#include "base/json.h"
#include "base/path.h"
#include "base/text.h"
#include "cli/handlers.h"
#include "config/config.h"
#include "workspace/detect.h"

namespace nuv::cli {

namespace {

const std::vector<std::string>& builtinPatterns() {
  static const std::vector<std::string> patterns = {
      "nuv-mcp/wiki/**", "nuv-mcp/wiki", ".claude/skills/**", ".claude/agents/**",
      ".claude/rules/**", "plans/**",    "docs/**"};
  return patterns;
}

const char* kindName(const json::Value& v) {
  switch (v.type()) {
    case json::Value::value_t::string: return "string";
    case json::Value::value_t::boolean: return "bool";
    case json::Value::value_t::array: return "array";
    case json::Value::value_t::object: return "object";
    default: return "number";
  }
}

// The event's tool name and file path, decoded as strictly as the record
// {tool_name string; tool_input map[string]any} decodes.
struct hookEvent {
  std::string toolName;
  std::string filePath;
};

Result<hookEvent> decodeHookEvent(const std::string& data) {
  auto doc = json::Parse(data);
  if (!doc) return doc.error();
  hookEvent ev;
  if (doc->is_null()) return ev;
  if (!doc->is_object()) {
    return Error::New(std::string("json: cannot unmarshal ") + kindName(*doc) +
                      " into Go value of type cli.HookEvent");
  }
  auto tool = json::GetString(*doc, "HookEvent", "tool_name");
  if (!tool) return tool.error();
  ev.toolName = *tool;
  auto input = doc->find("tool_input");
  if (input != doc->end() && !input->is_null()) {
    if (!input->is_object()) {
      return Error::New(std::string("json: cannot unmarshal ") + kindName(*input) +
                        " into Go struct field HookEvent.tool_input of type map[string]interface {}");
    }
    auto fp = input->find("file_path");
    if (fp != input->end() && fp->is_string()) ev.filePath = fp->get<std::string>();
  }
  return ev;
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

bool insideRoot(const std::string& p, const std::string& root) {
  return p == root || (p.size() > root.size() && p.compare(0, root.size(), root) == 0 && p[root.size()] == '/');
}

}  // namespace

editGuardAllowlist loadAllowlist(const std::string& repo) {
  auto data = fs::ReadFile(path::Join({repo, "edit-guard-allowlist.json"}));
  if (!data) data = fs::ReadFile(path::Join({repo, ".claude", "edit-guard-allowlist.json"}));
  if (!data) return {"builtin", builtinPatterns()};

  const editGuardAllowlist fallback{"builtin-fallback", builtinPatterns()};
  auto doc = json::Parse(*data);
  if (!doc || !(doc->is_object() || doc->is_null())) return fallback;
  const auto& [kVersion, kPatterns] = kAllowlistFields;
  auto version = json::GetString(*doc, "editGuardAllowlist", kVersion);
  auto patterns = json::GetStringList(*doc, "editGuardAllowlist", kPatterns);
  if (!version || !patterns) return fallback;
  return {*version, *patterns};
}

bool matchPath(const std::string& p, const std::string& pattern, std::ostream& warn) {
  if (text::HasSuffix(pattern, "/**")) {
    std::string dir = pattern.substr(0, pattern.size() - 3);
    return insideRoot(p, dir);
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
  std::string data{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) {
    err << "nuv hook guard: read stdin: read error\n";
    return 0;
  }
  auto ev = decodeHookEvent(data);
  if (!ev) {
    err << "nuv hook guard: parse event: " << ev.error().text() << "\n";
    return 0;
  }
  if (ev->toolName != "Edit" && ev->toolName != "Write") return 0;
  if (ev->filePath.empty()) return 0;

  std::string abs = ev->filePath;
  if (abs[0] == '/') {
    abs = path::Clean(abs);
  } else if (auto wd = fs::Getwd()) {
    abs = hookpath::absolutize(abs, *wd);
  }
  std::string resolved = resolveEditPath(abs);

  std::string root = workspace::DetectGitRoot();
  if (root.empty()) {
    err << "nuv hook guard: no git root detected — guard inactive, all edits allowed\n";
    return 0;
  }
  if (!insideRoot(resolved, root)) {
    err << "NUV GUARD: edit blocked — " << ev->filePath << " resolved outside workspace root " << root << "\n";
    return 2;
  }

  editGuardAllowlist allow = loadAllowlist(config::ResolvedPath());
  if (allow.version == "builtin-fallback") {
    err << "nuv hook guard: warn: edit-guard-allowlist.json is malformed — using builtin defaults\n";
  }
  if (matchAllowlist(resolved, root, allow.patterns, err)) return 0;

  err << "NUV GUARD: edit blocked — " << ev->filePath << " is outside the kit-controlled allowlist.\n"
      << "Workspace root: " << root << "\n"
      << "Allowed patterns: " << text::JoinStrings(allow.patterns, ", ") << "\n";
  return 2;
}

}  // namespace nuv::cli
