#include "registrar/mcp.h"

#include <unistd.h>

#include "base/env.h"
#include "base/fs.h"
#include "base/path.h"
#include "base/text.h"
#include "registrar/mutate.h"
#include "registrar/shell_quote.h"

namespace nuv::registrar {

namespace {
constexpr const char* kOrvaneTestServer = "orvane-test";
}  // namespace

namespace {

// The executable candidates, in the order they are tried.
std::vector<std::string> ExecutableCandidates(const std::string& repo) {
  return {path::Join({repo, kMCPEntryPoints[0]}), path::Join({repo, kMCPEntryPoints[1]}),
          path::Join({repo, kMCPEntryPoints[2]})};
}

std::string WrapperScript(const std::string& repo, const std::string& launch) {
  return "cd " + shellQuote(repo) + " && exec " + launch + " serve --config nuv.yaml";
}

}  // namespace

MCPEntryPoint ResolveMCPEntryPoint(const std::string& repo) {
  if (env::GOOS() == "windows") return {};
  for (const std::string& candidate : ExecutableCandidates(repo)) {
    Result<fs::FileInfo> st = fs::Stat(candidate);
    if (st && (st->mode & 0111) != 0) return {"/bin/sh", {"-c", WrapperScript(repo, shellQuote(candidate))}};
  }
  std::string script = path::Join({repo, kMCPEntryPoints[3]});
  if (fs::Exists(script)) return {"/bin/sh", {"-c", WrapperScript(repo, "node " + shellQuote(script))}};
  return {};
}

Error RegisterMCPLiveRepo(const std::string& claude_json_path, const std::string& command,
                          const std::vector<std::string>& args, const std::string& cwd) {
  return mutateJSONAtomic(claude_json_path, [&](json::Value& root) -> Error {
    if (auto it = root.find("mcpServers"); it != root.end() && !it->is_object()) {
      return Error::New("~/.claude.json::mcpServers exists but is not an object \xE2\x80\x94 refusing to overwrite");
    }
    json::Value servers = getOrCreateMap(root, "mcpServers");
    servers["nuv"] = json::Value{{"command", command}, {"args", args}, {"cwd", cwd}};
    root["mcpServers"] = std::move(servers);
    return {};
  });
}

Error validateRepoPath(const std::string& repo) {
  if (repo.find_first_of(std::string("\0\n\r", 3)) != std::string::npos) {
    return Error::New("repo path contains illegal characters");
  }
  Result<fs::FileInfo> st = fs::Lstat(repo);
  if (!st) return Error::Wrap("repo path not accessible", st.error());
  if (st->is_symlink) return Error::New("repo path not a regular directory (symlinks rejected)");
  if (!st->is_dir) return Error::New("repo path is not a directory");
  if (st->uid != getuid()) return Error::New("repo path not owned by current user");
  return {};
}

std::optional<json::Value> readNUVEntry(const std::string& claude_json_path) {
  Result<std::string> data = fs::ReadFile(claude_json_path, fs::kClaudeFileMax);
  if (!data) return std::nullopt;
  Result<json::Value> root = json::Parse(*data);
  if (!root || !root->is_object()) return std::nullopt;
  auto servers = root->find("mcpServers");
  if (servers == root->end() || !servers->is_object()) return std::nullopt;
  auto nuv = servers->find("nuv");
  if (nuv == servers->end() || !nuv->is_object()) return std::nullopt;
  return *nuv;
}

bool IsShellWrapperEntry(const std::string& command, const std::vector<std::string>& args) {
  return command == "/bin/sh" && args.size() >= 2 && args[0] == "-c";
}

bool isLegacyNUVEntry(const std::string& command, const std::vector<std::string>& args, const std::string& repo) {
  for (const std::string& candidate : ExecutableCandidates(repo)) {
    if (command == candidate) return true;
  }
  return command == "node" && !args.empty() && text::HasSuffix(args[0], "nuv-mcp/index.js");
}

std::vector<std::string> stringSlice(const json::Value& list) {
  std::vector<std::string> out;
  if (!list.is_array()) return out;
  for (const json::Value& v : list) out.push_back(v.is_string() ? v.get<std::string>() : "");
  return out;
}

Error RegisterOrvaneTest(const std::string& file, const std::string& executable,
                         const std::map<std::string, std::string>& env) {
  return mutateJSONAtomic(file, [&](json::Value& root) -> Error {
    auto it = root.find("mcpServers");
    if (it != root.end() && !it->is_object()) {
      return Error::New(file + "::mcpServers exists but is not an object — refusing to overwrite");
    }
    json::Value servers = getOrCreateMap(root, "mcpServers");
    json::Value entry = json::Value::object();
    entry["command"] = executable;
    entry["env"] = json::Value::object();
    for (const auto& [k, v] : env) entry["env"][k] = v;
    servers[kOrvaneTestServer] = entry;
    root["mcpServers"] = servers;
    return {};
  });
}

Error UnregisterOrvaneTest(const std::string& file) {
  return mutateJSONAtomic(file, [](json::Value& root) -> Error {
    auto it = root.find("mcpServers");
    if (it != root.end() && it->is_object()) it->erase(kOrvaneTestServer);
    return {};
  });
}

}  // namespace nuv::registrar
