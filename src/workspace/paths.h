// Fixed locations of Claude Code's files and the nuv repo layout test.
#pragma once

#include <string>

#include "base/error.h"

namespace nuv::workspace {

// ~/.claude.json, ~/.claude/settings.json, ~/.claude/.mcp.json; the error is
// the home-directory failure.
Result<std::string> UserClaudeJSONPath();
Result<std::string> UserClaudeSettingsPath();
Result<std::string> UserClaudeMCPJSONPath();

// Checks the two markers of a usable nuv repo: dir/nuv.yaml and the
// directory dir/nuv-mcp/wiki/ (both followed through symbolic links).
// Errors: "empty path", "<dir>: missing nuv.yaml", "<dir>: missing nuv-mcp/wiki/".
Error ValidateWorkspace(const std::string& dir);

// "~" gives home, "~/rest" gives home joined with rest (cleaned); any other
// path, "~user/x" included, comes back unchanged.
std::string expandHome(const std::string& path, const std::string& home);

}  // namespace nuv::workspace
