// Registration as install's own commands use it: the hook executable and its
// refusal, the best-effort hook forms of init, update and upgrade, and the
// MCP member written for a given home and repo.
//
// Hook commands name the running executable through
// ActiveSeams().hookExecutable, which is hookExecutablePath in the program.
#pragma once

#include <ostream>
#include <string>

#include "base/error.h"
#include "config/config.h"
#include "install/register.h"

namespace nuv::install {

// The executable to name in hook commands: the running executable's path, or
// for an npm-installed one the hook copy, refreshed first (unless the home
// lies below the temporary directory). Refused when
// refuseHookBinaryReason gives a reason. Errors: "cannot resolve nuv binary
// path: ...", "refusing to register <path> as a hook command: <reason>",
// "copy nuv for the hooks: ...".
Result<std::string> hookExecutablePath();

// "path is not valid UTF-8", "go-test binary", "temp-dir binary will not
// survive cleanup", or "".
std::string refuseHookBinaryReason(const std::string& path);

// True when path lies strictly below dir, compared lexically (no links resolved).
bool isPathUnder(const std::string& path, const std::string& dir);

// Best-effort forms for init, update and upgrade: true when registered; on
// failure one "warn: ..." line on err and false; on windows false silently.
bool registerGoLintHook(std::ostream& err);
bool registerSpecContextHook(std::ostream& err);

// Writes mcpServers.nuv for the repo into <home>/.claude.json. Errors:
// "MCP registration is POSIX-only on this version of nuv-cli",
// "nuv-mcp entry point not found in <repo>", and those of the locked write.
Error registerMCP(const std::string& home, const std::string& repo);

// Sets the MCPRegistered flag of the record as it is now (read under the
// record's lock) and saves it when it was false; a failure is ignored.
void markMCPRegistered();

// Registers the nuv MCP member of <home>/.claude.json for repo, deciding from
// the member found there (read outside the lock; the write re-reads it under
// the lock). Never kUnsupported. Errors, in this order:
// "nuv not initialized — run `nuv init` first" (empty repo), those of
// registrar::validateRepoPath, "nuv repo at <repo> looks invalid (nuv.yaml
// missing)", "resolve home: ...", and those of registerMCP.
Result<MCPOutcome> RegisterMCPForRepo(const std::string& repo, bool force);

}  // namespace nuv::install
