#include "install/test_runner.h"

#include "install/test_runner_internal.h"

#include <yaml-cpp/yaml.h>

#include "base/env.h"
#include "base/fs.h"
#include "base/fspath.h"
#include "base/json.h"
#include "base/path.h"
#include "config/config.h"
#include "registrar/claude_paths.h"
#include "registrar/mcp.h"

namespace nuv::install {

namespace {

constexpr const char* kExecutable = "orvane-test-mcp/orvane-test-mcp";
constexpr const char* kEnvFile = "api-test/env/test.yaml";
constexpr const char* kEnvTemplate = "api-test/env/test.yaml.example";

}  // namespace

std::string EnvFilePath(const std::string& repo) { return path::Join({repo, kEnvFile}); }

std::string LegacyMcpFile() {
  auto p = registrar::UserClaudeMCPJSONPath();
  if (!p || !fs::Exists(*p)) return "";
  return *p;
}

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
                                " — run `nuv update` to sync the nuv repo: " + info.error().Text(),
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
  std::string file = EnvFilePath(repo);
  if (Error err = fs::WriteFile(file, bytes, 0600)) return Error::Wrap("write " + file, err);
  if (Error err = fs::Chmod(file, 0600)) return Error::Wrap("chmod " + file, err);
  return {};
}

Result<bool> ensureEnvFile(const std::string& repo, const std::string& from_file) {
  if (!from_file.empty()) {
    auto data = fs::ReadFile(from_file, fs::kConfigFileMax);
    if (!data) return Error::Wrap("read --from-file " + from_file, data.error());
    if (Error err = validateTestYaml(*data)) return Error::Wrap("--from-file " + from_file, err);
    if (Error err = WriteEnvFile(repo, *data)) return err;
    return false;
  }
  if (fs::Exists(EnvFilePath(repo))) return false;
  auto example = fs::ReadFile(path::Join({repo, kEnvTemplate}), fs::kConfigFileMax);
  if (!example) return Error::Wrap("scaffold test.yaml: read example", example.error());
  if (Error err = WriteEnvFile(repo, *example)) return err;
  return true;
}

Error shredEnvFile(const std::string& repo) {
  std::string file = EnvFilePath(repo);
  auto info = fs::Lstat(file);
  if (!info) return info.error().IsNotExist() ? Error() : info.error();
  // Judged where the name really lies: a link at api-test or api-test/env may
  // lead out of the repo, and nothing out there is the kit's to destroy. A
  // link at the file itself lies in the repo: it is removed, never followed.
  const std::string where = path::Join({fspath::resolveExistingPrefix(path::Dir(file)), path::Base(file)});
  if (!fspath::underDir(where, repo)) {
    return Error::New("refusing to shred " + file + ": it resolves to " + where + ", outside the nuv repo");
  }
  // One pass of zeros over the old contents of a regular file, in place, so
  // the bytes are gone from every name the file has; a failure here still
  // lets the removal run.
  if (info->is_regular && info->size > 0) (void)fs::OverwriteWithZeros(file);
  if (Error err = fs::Remove(file)) return Error::Wrap("remove " + file, err);
  return {};
}

Result<std::string> InstallTestRunner(const std::string& from_file) {
  if (Error err = orvaneTestPlatformGate()) return err;
  auto repo = orvaneTestRepoPath();
  if (!repo) return repo.error();
  auto exe = ResolveOrvaneTestEntryPoint(*repo);
  if (!exe) return exe.error();
  auto scaffolded = ensureEnvFile(*repo, from_file);
  if (!scaffolded) return scaffolded.error();
  auto claude_json = registrar::UserClaudeJSONPath();
  if (!claude_json) return claude_json.error();
  if (Error err = registrar::RegisterOrvaneTest(*claude_json, *exe, {{"ORVANE_NUV_ROOT", *repo}})) return err;
  // The entry in the old per-project file is tidied away if it can be; the
  // registration that counts is the one just written.
  if (std::string legacy = LegacyMcpFile(); !legacy.empty()) (void)registrar::UnregisterOrvaneTest(legacy);
  return EnvFilePath(*repo);
}

Result<EnvFileOutcome> UninstallTestRunner(bool keep_env_file) {
  auto repo = orvaneTestRepoPath();
  if (!repo) return repo.error();
  auto claude_json = registrar::UserClaudeJSONPath();
  if (!claude_json) return claude_json.error();

  EnvFileOutcome env_file = EnvFileOutcome::kKept;
  std::vector<Error> errs;
  if (!keep_env_file) {
    env_file = fs::Lstat(EnvFilePath(*repo)) ? EnvFileOutcome::kShredded : EnvFileOutcome::kAbsent;
    errs.push_back(shredEnvFile(*repo));
  }
  errs.push_back(registrar::UnregisterOrvaneTest(*claude_json));
  if (std::string legacy = LegacyMcpFile(); !legacy.empty()) errs.push_back(registrar::UnregisterOrvaneTest(legacy));

  std::string joined;
  for (const Error& e : errs) {
    if (!e) continue;
    if (!joined.empty()) joined += "\n";
    joined += e.Text();
  }
  if (!joined.empty()) return Error::New(joined);
  return env_file;
}

}  // namespace nuv::install
