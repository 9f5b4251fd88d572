// The register commands: register-go-lint, register-spec-context,
// unregister-spec-context and register-mcp. The last recognises the shapes
// this program wrote and refuses to overwrite anything else unless forced.
#include <optional>

#include "base/env.h"
#include "base/fs.h"
#include "base/json.h"
#include "base/path.h"
#include "cli/format.h"
#include "cli/handlers.h"
#include "config/config.h"
#include "install/register.h"
#include "registrar/hooks.h"
#include "workspace/paths.h"
#include "registrar/mcp.h"
#include "registrar/shell_quote.h"

namespace nuv::cli {

using install::effectiveGOOS;
using install::installGoLintHook;
using install::installSpecContextHook;
using install::markMCPRegistered;
using install::registerMCP;

Error RunRegisterGoLint(const IO& io, bool json) {
  Result<std::string> settings = installGoLintHook();
  if (!settings) return emit(io.out, json, "error", settings.error().text(), ErrQuietExit);
  return emit(io.out, json, "registered", "Orvane Go lint post hook registered in " + *settings, Error());
}

Error RunRegisterSpecContext(const IO& io, bool json) {
  Result<std::string> settings = installSpecContextHook();
  if (!settings) return emit(io.out, json, "error", settings.error().text(), ErrQuietExit);
  return emit(io.out, json, "registered", "Orvane spec-context hook registered in " + *settings, Error());
}

Error RunUnregisterSpecContext(const IO& io, bool json) {
  Result<std::string> settings = workspace::UserClaudeSettingsPath();
  if (!settings) return emit(io.out, json, "error", settings.error().text(), ErrQuietExit);
  if (Error err = registrar::RemoveSpecContextHook(*settings)) {
    return emit(io.out, json, "error", err.text(), ErrQuietExit);
  }
  return emit(io.out, json, "unregistered", "Orvane spec-context hook removed from " + *settings, Error());
}

Error RunRegisterMCP(const IO& io, bool json, bool force) {
  auto fail = [&](const std::string& status, const std::string& message) {
    return emit(io.out, json, status, message, ErrQuietExit);
  };
  if (effectiveGOOS() == "windows") return fail("windows", "MCP registration is POSIX-only on this version of nuv-cli.");
  Result<config::Config> cfg = config::Load();
  if (!cfg || cfg->RepoPath.empty()) return fail("error", "nuv not initialized \xE2\x80\x94 run `nuv init` first");
  const std::string repo = cfg->RepoPath;
  if (Error err = registrar::validateRepoPath(repo)) return fail("error", err.text());
  if (!fs::Stat(path::Join({repo, "nuv.yaml"}))) {
    return fail("error", "nuv repo at " + repo + " looks invalid (nuv.yaml missing)");
  }
  Result<std::string> home = env::Home();
  if (!home) return fail("error", "resolve home: " + home.error().text());

  auto write = [&](const std::string& status, const std::string& message) {
    if (Error err = registerMCP(*home, repo)) return fail("error", err.text());
    markMCPRegistered(*cfg);
    return emit(io.out, json, status, message, Error());
  };
  if (force) return write("forced", "Forcibly re-registered MCP entry with new shell-wrapper shape.");

  // The decision reads the member outside the lock; the write re-reads the file under it.
  std::optional<json::Value> entry = registrar::readNUVEntry(path::Join({*home, ".claude.json"}));
  if (!entry) return write("registered", "Registered MCP entry.");
  auto command_it = entry->find("command");
  const std::string command =
      command_it != entry->end() && command_it->is_string() ? command_it->get<std::string>() : "";
  auto args_it = entry->find("args");
  const std::vector<std::string> args =
      args_it != entry->end() ? registrar::stringSlice(*args_it) : std::vector<std::string>{};

  if (registrar::isShellWrapperEntry(command, args)) {
    if (args[1].find("cd " + registrar::shellQuote(repo)) != std::string::npos) {
      return emit(io.out, json, "already-new", "MCP already registered with new shape; nothing to do.", Error());
    }
    return write("already-new-stale-path", "Migrated stale shell-wrapper entry to current repo path.");
  }
  if (!registrar::isLegacyNUVEntry(command, args, repo)) {
    return fail("refused",
                "MCP entry does not match a nuv-cli-generated shape; refusing to overwrite. Inspect ~/.claude.json "
                "manually or re-run with --force.");
  }
  return write("migrated", "Migrated MCP entry to new shell-wrapper shape.");
}

}  // namespace nuv::cli
