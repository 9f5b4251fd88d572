// The program's entries in Claude Code's files: which executable may be
// written into the hook entries, the hook installs and the nuv MCP member.
#include "install/register.h"

#include <optional>
#include <ostream>
#include <vector>

#include "base/env.h"
#include "base/fs.h"
#include "base/fspath.h"
#include "base/json.h"
#include "base/path.h"
#include "base/text.h"
#include "install/hook_copy_internal.h"
#include "install/record_lock_internal.h"
#include "install/register_internal.h"
#include "install/seams.h"
#include "registrar/claude_paths.h"
#include "registrar/hooks.h"
#include "registrar/mcp.h"
#include "registrar/shell_quote.h"

namespace nuv::install {

bool isPathUnder(const std::string& p, const std::string& dir) {
  const std::string cp = path::Clean(p), cd = path::Clean(dir);
  return cp != cd && fspath::underDir(cp, cd, fspath::DirForm::kAsGiven);
}

std::string refuseHookBinaryReason(const std::string& p) {
  // settings.json is JSON text: other bytes would be written as U+FFFD and
  // name a file that does not exist.
  if (!text::ValidUTF8(p)) return "path is not valid UTF-8";
  if (text::HasSuffix(p, ".test")) return "go-test binary";
  std::string tmp = env::GetOr("TMPDIR");
  if (tmp.empty()) tmp = "/tmp";
  constexpr const char* kTempDir = "temp-dir binary will not survive cleanup";
  for (const std::string& dir : {tmp, std::string("/tmp")}) {
    // The executable's path is resolved, so the directory is compared
    // resolved too (on macOS /tmp leads to /private/tmp).
    if (isPathUnder(p, dir)) return kTempDir;
    if (auto real = fs::EvalSymlinks(path::Clean(dir)); real && isPathUnder(p, *real)) return kTempDir;
  }
  return "";
}

Result<std::string> hookExecutablePath() {
  // The seam gives the operating system's answer; tests replace it.
  Result<std::string> exe = ActiveSeams().hookExecutable();
  if (!exe) return Error::Wrap("cannot resolve nuv binary path", exe.error());
  if (exe->empty()) return Error::New("cannot resolve nuv binary path: empty path");
  if (std::string reason = refuseHookBinaryReason(*exe); !reason.empty()) {
    return Error::New("refusing to register " + *exe + " as a hook command: " + reason);
  }
  if (!InstalledByNpm(*exe)) return *exe;
  // npm's own file is replaced under running hooks during every upgrade: the
  // hooks name the per-user copy, refreshed here.
  // A home that would not keep the copy (below the temporary directory)
  // leaves the package's own file named.
  auto copy = HookCopyPath();
  if (!copy || !refuseHookBinaryReason(*copy).empty()) return *exe;
  if (Error err = RefreshHookCopy(*exe, *copy)) return err;
  return *copy;
}

Result<std::string> installGoLintHook() {
  if (env::GOOS() == "windows") return Error::New("go-lint hook is POSIX-only on this version of nuv-cli");
  Result<std::string> exe = hookExecutablePath();
  if (!exe) return exe.error();
  Result<std::string> settings = registrar::UserClaudeSettingsPath();
  if (!settings) return settings.error();
  // Three separate locked mutations: the retired entries go first.
  if (Error err = registrar::RemoveGoRulesHook(*settings)) return err;
  if (Error err = registrar::RemoveGoLintHook(*settings)) return err;
  if (Error err = registrar::InjectGoLintPostHook(*settings, *exe)) return err;
  return settings;
}

Result<std::string> installSpecContextHook() {
  if (env::GOOS() == "windows") return Error::New("spec-context hook is POSIX-only on this version of nuv-cli");
  Result<std::string> exe = hookExecutablePath();
  if (!exe) return exe.error();
  Result<std::string> settings = registrar::UserClaudeSettingsPath();
  if (!settings) return settings.error();
  if (Error err = registrar::InjectSpecContextHook(*settings, *exe)) return err;
  return settings;
}

namespace {

// A best-effort install: silent false on windows, a warning line on failure.
bool BestEffort(std::ostream& err, const char* hook, Result<std::string> (*install)()) {
  if (env::GOOS() == "windows") return false;
  Result<std::string> r = install();
  if (!r) {
    err << "warn: " << hook << " hook registration failed: " << r.error().Text() << "\n";
    return false;
  }
  return true;
}

}  // namespace

bool registerGoLintHook(std::ostream& err) { return BestEffort(err, "go-lint", installGoLintHook); }

bool registerSpecContextHook(std::ostream& err) { return BestEffort(err, "spec-context", installSpecContextHook); }

Error registerMCP(const std::string& home, const std::string& repo) {
  if (env::GOOS() == "windows") return Error::New("MCP registration is POSIX-only on this version of nuv-cli");
  const std::string target = path::Join({home, ".claude.json"});
  registrar::MCPEntryPoint entry = registrar::ResolveMCPEntryPoint(repo);
  if (entry.command.empty()) return Error::New("nuv-mcp entry point not found in " + repo);
  return registrar::RegisterMCPLiveRepo(target, entry.command, entry.args, repo);
}

void markMCPRegistered() {
  // The member is written; a record that cannot be locked, read or saved is
  // not worth failing over.
  auto lock = LockRecord();
  if (!lock) return;
  Result<config::Config> cfg = config::Load();
  if (!cfg || cfg->MCPRegistered) return;
  cfg->MCPRegistered = true;
  (void)cfg->Save();
}

namespace {

// The outcome for the member as it stands, before any write.
MCPOutcome DecideMcp(const std::string& claude_json, const std::string& repo, bool force) {
  if (force) return MCPOutcome::kForced;
  std::optional<json::Value> entry = registrar::readNUVEntry(claude_json);
  if (!entry) return MCPOutcome::kRegistered;
  auto command_it = entry->find("command");
  const std::string command =
      command_it != entry->end() && command_it->is_string() ? command_it->get<std::string>() : "";
  auto args_it = entry->find("args");
  const std::vector<std::string> args =
      args_it != entry->end() ? registrar::stringSlice(*args_it) : std::vector<std::string>{};
  if (registrar::IsShellWrapperEntry(command, args)) {
    if (args[1].find("cd " + registrar::shellQuote(repo)) != std::string::npos) return MCPOutcome::kAlreadyCurrent;
    return MCPOutcome::kRepointed;
  }
  if (!registrar::isLegacyNUVEntry(command, args, repo)) return MCPOutcome::kRefused;
  return MCPOutcome::kMigrated;
}

bool WritesMcp(MCPOutcome outcome) {
  return outcome != MCPOutcome::kAlreadyCurrent && outcome != MCPOutcome::kRefused &&
         outcome != MCPOutcome::kUnsupported;
}

}  // namespace

Result<MCPOutcome> RegisterMCPForRepo(const std::string& repo, bool force) {
  if (repo.empty()) return Error::New("nuv not initialized \xE2\x80\x94 run `nuv init` first");
  if (Error err = registrar::validateRepoPath(repo)) return err;
  if (!fs::Stat(path::Join({repo, "nuv.yaml"}))) {
    return Error::New("nuv repo at " + repo + " looks invalid (nuv.yaml missing)");
  }
  Result<std::string> home = env::Home();
  if (!home) return Error::Wrap("resolve home", home.error());
  const MCPOutcome outcome = DecideMcp(path::Join({*home, ".claude.json"}), repo, force);
  if (!WritesMcp(outcome)) return outcome;
  if (Error err = registerMCP(*home, repo)) return err;
  return outcome;
}

Result<MCPOutcome> RunRegisterMCP(bool force) {
  if (env::GOOS() == "windows") return MCPOutcome::kUnsupported;
  Result<config::Config> record = config::Load();
  const std::string repo = record ? record->RepoPath : "";
  Result<MCPOutcome> outcome = RegisterMCPForRepo(repo, force);
  if (outcome && WritesMcp(*outcome)) markMCPRegistered();
  return outcome;
}

}  // namespace nuv::install
