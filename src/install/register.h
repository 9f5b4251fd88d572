// Registration of the program in Claude Code's files: the register commands'
// operations. init, update, upgrade and doctor use the forms in
// install/register_internal.h.
//
// Hook commands name the running executable, or its per-user copy when npm
// installed it (install/hook_copy_internal.h); an executable that will not
// survive (a test build, anything under the temporary directory) is refused.
// The entry point and shape tests of the nuv MCP member live in registrar/mcp.h.
#pragma once

#include <string>

#include "base/error.h"

namespace nuv::install {

// Register the hooks in ~/.claude/settings.json, each in one mutation;
// return the settings path. installGoLintHook also removes the retired
// go-lint and go-rules entries.
Result<std::string> installGoLintHook();
Result<std::string> installSpecContextHook();
// Remove the spec-context hook from ~/.claude/settings.json (on every
// platform); return the settings path.
Result<std::string> UninstallSpecContextHook();

// What registering the MCP member found in mcpServers.nuv and did about it.
enum class MCPOutcome {
  kUnsupported,     // the platform has no MCP registration; nothing written
  kRegistered,      // no member: written
  kForced,          // forced: rewritten whatever the member held
  kAlreadyCurrent,  // the current shape for this repo: nothing written
  kRepointed,       // the current shape for another repo path: rewritten
  kMigrated,        // a shape an earlier release wrote for this repo: rewritten
  kRefused,         // a shape this program never wrote: nothing written
};

// register-mcp: kUnsupported on windows, else registers the member for the
// record's repo (a record that cannot be loaded counts as an empty repo);
// marks the record after a write.
Result<MCPOutcome> RegisterMCPServer(bool force);

}  // namespace nuv::install
