// The register commands: register-go-lint, register-spec-context,
// unregister-spec-context and register-mcp. The last recognises the shapes
// this program wrote and refuses to overwrite anything else unless forced.
#include "cli/format.h"
#include "cli/handlers.h"
#include "install/register.h"

namespace nuv::cli {

using install::installGoLintHook;
using install::installSpecContextHook;

Error RunRegisterGoLint(const IO& io, bool json) {
  Result<std::string> settings = installGoLintHook();
  if (!settings) return emit(io.out, json, "error", settings.error().Text(), ErrQuietExit);
  return emit(io.out, json, "registered", "Orvane Go lint post hook registered in " + *settings, Error());
}

Error RunRegisterSpecContext(const IO& io, bool json) {
  Result<std::string> settings = installSpecContextHook();
  if (!settings) return emit(io.out, json, "error", settings.error().Text(), ErrQuietExit);
  return emit(io.out, json, "registered", "Orvane spec-context hook registered in " + *settings, Error());
}

Error RunUnregisterSpecContext(const IO& io, bool json) {
  Result<std::string> settings = install::UninstallSpecContextHook();
  if (!settings) return emit(io.out, json, "error", settings.error().Text(), ErrQuietExit);
  return emit(io.out, json, "unregistered", "Orvane spec-context hook removed from " + *settings, Error());
}

Error RunRegisterMCP(const IO& io, bool json, bool force) {
  Result<install::MCPOutcome> outcome = install::RegisterMCPServer(force);
  if (!outcome) return emit(io.out, json, "error", outcome.error().Text(), ErrQuietExit);
  using install::MCPOutcome;
  switch (*outcome) {
    case MCPOutcome::kUnsupported:
      return emit(io.out, json, "windows", "MCP registration is POSIX-only on this version of nuv-cli.", ErrQuietExit);
    case MCPOutcome::kRefused:
      return emit(io.out, json, "refused",
                  "MCP entry does not match a nuv-cli-generated shape; refusing to overwrite. Inspect ~/.claude.json "
                  "manually or re-run with --force.",
                  ErrQuietExit);
    case MCPOutcome::kForced:
      return emit(io.out, json, "forced", "Forcibly re-registered MCP entry with new shell-wrapper shape.", Error());
    case MCPOutcome::kRegistered: return emit(io.out, json, "registered", "Registered MCP entry.", Error());
    case MCPOutcome::kAlreadyCurrent:
      return emit(io.out, json, "already-new", "MCP already registered with new shape; nothing to do.", Error());
    case MCPOutcome::kRepointed:
      return emit(io.out, json, "already-new-stale-path", "Migrated stale shell-wrapper entry to current repo path.",
                  Error());
    case MCPOutcome::kMigrated:
      return emit(io.out, json, "migrated", "Migrated MCP entry to new shell-wrapper shape.", Error());
  }
  return Error();
}

}  // namespace nuv::cli
