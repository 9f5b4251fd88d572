/*
 * Builds paths below the home directory, tests whether a directory has the nuv layout, and expands
 * a leading "~". The three path getters go through UnderHome, which passes on a failed home
 * lookup.
 */
#include "workspace/paths.h"

#include "base/env.h"
#include "base/fs.h"
#include "base/path.h"
#include "base/text.h"

namespace nuv::workspace {

namespace {

Result<std::string> UnderHome(std::initializer_list<std::string_view> rel) {
  auto home = env::Home();
  if (!home) return home.error();
  std::vector<std::string> parts{*home};
  for (auto r : rel) parts.emplace_back(r);
  return path::Join(parts);
}

}  // namespace

Result<std::string> UserClaudeJSONPath() { return UnderHome({".claude.json"}); }
Result<std::string> UserClaudeSettingsPath() { return UnderHome({".claude", "settings.json"}); }
Result<std::string> UserClaudeMCPJSONPath() { return UnderHome({".claude", ".mcp.json"}); }

Error ValidateWorkspace(const std::string& dir) {
  if (dir.empty()) return Error::New("empty path");
  // Markers are tested in order, so a directory lacking both reports nuv.yaml.
  if (!fs::Stat(path::Join({dir, "nuv.yaml"}))) return Error::New(dir + ": missing nuv.yaml");
  auto wiki = fs::Stat(path::Join({dir, "nuv-mcp", "wiki"}));
  if (!wiki || !wiki->is_dir) return Error::New(dir + ": missing nuv-mcp/wiki/");
  return Error();
}

std::string expandHome(const std::string& p, const std::string& home) {
  if (p == "~") return home;
  // Drops the two characters "~/": "~/a/b" with home "/h" joins "/h" and "a/b".
  if (text::HasPrefix(p, "~/")) return path::Join({home, p.substr(2)});
  return p;
}

}  // namespace nuv::workspace
