#include "cli/orvane_test_cmd.h"

#include <fcntl.h>
#include <unistd.h>

#include <yaml-cpp/yaml.h>

#include "base/env.h"
#include "base/fs.h"
#include "base/json.h"
#include "base/path.h"
#include "build_info.h"
#include "cli/handlers.h"
#include "config/config.h"
#include "registrar/mcp.h"
#include "registrar/mutate.h"
#include "workspace/paths.h"

namespace nuv::cli {

namespace {

constexpr const char* kExecutable = "orvane-test-mcp/orvane-test-mcp";
constexpr const char* kEnvFile = "api-test/env/test.yaml";
constexpr const char* kEnvTemplate = "api-test/env/test.yaml.example";
constexpr const char* kServerName = "orvane-test";

std::string envFilePath(const std::string& repo) { return path::Join({repo, kEnvFile}); }

// The older user-scope MCP file, when it can be named and exists.
std::string legacyMCPFile() {
  auto p = workspace::UserClaudeMCPJSONPath();
  if (!p || !fs::Exists(*p)) return "";
  return *p;
}

}  // namespace

Error orvaneTestPlatformGate() {
  if (env::GOOS() == "darwin" && env::GOARCH() == "arm64") return {};
  return Error::New("orvane-test MCP is darwin/arm64 only (yours: " + env::GOOS() + "/" + env::GOARCH() +
                    "); multi-arch is not yet distributed");
}

Result<std::string> orvaneTestRepoPath() {
  auto cfg = config::Load();
  if (!cfg || cfg->RepoPath.empty()) return Error::New("nuv not initialized — run `nuv init` first");
  if (Error err = registrar::validateRepoPath(cfg->RepoPath)) return err;
  return cfg->RepoPath;
}

Result<std::string> ResolveOrvaneTestEntryPoint(const std::string& repo) {
  std::string exe = path::Join({repo, kExecutable});
  auto info = fs::Stat(exe);
  if (!info) {
    return Error::WithCause("orvane-test-mcp binary not found at " + exe +
                                " — run `nuv update` to sync the nuv repo: " + info.error().text(),
                            info.error());
  }
  if ((info->mode & 0111) == 0) {
    return Error::New("orvane-test-mcp binary at " + exe + " is not executable (exec bit stripped) — run `chmod +x " +
                      exe + "`");
  }
  return exe;
}

Error validateTestYaml(const std::string& bytes) {
  YAML::Node systems;
  try {
    YAML::Node doc = YAML::Load(bytes);
    if (doc.IsDefined() && !doc.IsNull()) {
      if (!doc.IsMap()) throw YAML::Exception(doc.Mark(), "cannot unmarshal document into a mapping");
      systems = doc["systems"];
      if (systems.IsDefined() && !systems.IsNull() && !systems.IsMap()) {
        throw YAML::Exception(systems.Mark(), "cannot unmarshal `systems` into a mapping");
      }
    }
  } catch (const YAML::Exception& e) {
    return Error::New(std::string("not valid YAML: ") + e.what());
  }
  if (!systems.IsDefined() || systems.IsNull() || systems.size() == 0) {
    return Error::New("no `systems:` map — this does not look like a test.yaml");
  }
  return {};
}

Error WriteEnvFile(const std::string& repo, const std::string& bytes) {
  std::string dir = path::Join({repo, "api-test/env"});
  if (Error err = fs::MkdirAll(dir, 0755)) return Error::Wrap("create env dir", err);
  std::string file = envFilePath(repo);
  if (Error err = fs::WriteFile(file, bytes, 0600)) return Error::Wrap("write " + file, err);
  if (Error err = fs::Chmod(file, 0600)) return Error::Wrap("chmod " + file, err);
  return {};
}

Result<bool> ensureEnvFile(const std::string& repo, const std::string& from_file) {
  if (!from_file.empty()) {
    auto data = fs::ReadFile(from_file);
    if (!data) return Error::Wrap("read --from-file " + from_file, data.error());
    if (Error err = validateTestYaml(*data)) return Error::Wrap("--from-file " + from_file, err);
    if (Error err = WriteEnvFile(repo, *data)) return err;
    return false;
  }
  if (fs::Exists(envFilePath(repo))) return false;
  auto example = fs::ReadFile(path::Join({repo, kEnvTemplate}));
  if (!example) return Error::Wrap("scaffold test.yaml: read example", example.error());
  if (Error err = WriteEnvFile(repo, *example)) return err;
  return true;
}

Error shredEnvFile(const std::string& repo) {
  std::string file = envFilePath(repo);
  auto info = fs::Stat(file);
  if (!info) return info.error().IsNotExist() ? Error() : info.error();
  if (info->size > 0) {
    // One pass of zeros over the old contents, in place, so the bytes are gone
    // from every name the file has; a failure here still lets the removal run.
    int fd = open(file.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd >= 0) {
      std::string zeros(info->size, '\0');
      size_t done = 0;
      while (done < zeros.size()) {
        ssize_t n = write(fd, zeros.data() + done, zeros.size() - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
      }
      fsync(fd);
      close(fd);
    }
  }
  if (Error err = fs::Remove(file)) return Error::Wrap("remove " + file, err);
  return {};
}

Error registerOrvaneTest(const std::string& file, const std::string& executable,
                         const std::map<std::string, std::string>& env) {
  return registrar::mutateJSONAtomic(file, [&](json::Value& root) -> Error {
    auto it = root.find("mcpServers");
    if (it != root.end() && !it->is_object()) {
      return Error::New(file + "::mcpServers exists but is not an object — refusing to overwrite");
    }
    json::Value servers = registrar::getOrCreateMap(root, "mcpServers");
    json::Value entry = json::Value::object();
    entry["command"] = executable;
    entry["env"] = json::Value::object();
    for (const auto& [k, v] : env) entry["env"][k] = v;
    servers[kServerName] = entry;
    root["mcpServers"] = servers;
    return {};
  });
}

Error unregisterOrvaneTest(const std::string& file) {
  return registrar::mutateJSONAtomic(file, [](json::Value& root) -> Error {
    auto it = root.find("mcpServers");
    if (it != root.end() && it->is_object()) it->erase(kServerName);
    return {};
  });
}

Error RunOrvaneTestInstall(const IO& io, const std::string& from_file) {
  if (Error err = orvaneTestPlatformGate()) return err;
  auto repo = orvaneTestRepoPath();
  if (!repo) return repo.error();
  auto exe = ResolveOrvaneTestEntryPoint(*repo);
  if (!exe) return exe.error();
  auto scaffolded = ensureEnvFile(*repo, from_file);
  if (!scaffolded) return scaffolded.error();
  auto claude_json = workspace::UserClaudeJSONPath();
  if (!claude_json) return claude_json.error();
  if (Error err = registerOrvaneTest(*claude_json, *exe, {{"ORVANE_NUV_ROOT", *repo}})) return err;
  if (std::string legacy = legacyMCPFile(); !legacy.empty()) unregisterOrvaneTest(legacy);

  io.out << "orvane-test MCP registered (user scope) in ~/.claude.json.\n";
  if (from_file.empty()) {
    io.out << "Set the shared QE login in:\n  " << envFilePath(*repo) << "\n"
           << "  → qe_email:    " << build::kQEEmail << "  (the shared QE account)\n"
           << "  → qe_password: ask QE for it via the team chat channel\n"
           << "  → and the systems apiKeys / cookies, if not already set\n"
           << "  (migrating? these map from the old ORVANE_QE_EMAIL / ORVANE_QE_PASSWORD env vars)\n";
  }
  io.out << "Then restart Claude Code to load its tools.\n";
  return {};
}

Error RunOrvaneTestUninstall(const IO& io, bool keep) {
  auto repo = orvaneTestRepoPath();
  if (!repo) return repo.error();
  auto claude_json = workspace::UserClaudeJSONPath();
  if (!claude_json) return claude_json.error();

  std::vector<Error> errs;
  if (!keep) errs.push_back(shredEnvFile(*repo));
  errs.push_back(unregisterOrvaneTest(*claude_json));
  if (std::string legacy = legacyMCPFile(); !legacy.empty()) errs.push_back(unregisterOrvaneTest(legacy));

  std::string joined;
  for (const Error& e : errs) {
    if (!e) continue;
    if (!joined.empty()) joined += "\n";
    joined += e.text();
  }
  if (!joined.empty()) return Error::New(joined);

  io.out << (keep ? "orvane-test MCP removed; test.yaml kept (--keep). Restart Claude Code.\n"
                  : "orvane-test MCP removed; test.yaml shredded. Restart Claude Code.\n");
  return {};
}

}  // namespace nuv::cli
