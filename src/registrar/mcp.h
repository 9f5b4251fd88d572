// The nuv MCP server member of ~/.claude.json, mcpServers.nuv: Claude Code
// launches the server of the live repo through /bin/sh:
//
//   {"args": ["-c", "cd '<repo>' && exec '<entry point>' serve --config nuv.yaml"],
//    "command": "/bin/sh", "cwd": "<repo>"}
//
// plus the shape tests register-mcp uses to tell members this program wrote
// (now or in earlier releases) from members somebody else wrote.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/json.h"

namespace nuv::registrar {

struct MCPEntryPoint {
  std::string command;            // "/bin/sh", or empty when nothing was found
  std::vector<std::string> args;  // {"-c", script}
};

// The entry-point candidates, relative to the repo, in the order they are
// tried: three executables, then a script run by node.
inline constexpr const char* kMCPEntryPoints[] = {"nuv-mcp/nuv-mcp", "nuv-mcp/bin/nuv-mcp", "nuv-mcp/bin/nuv",
                                                  "nuv-mcp/index.js"};

// The launcher for the first accepted candidate under the repo:
// nuv-mcp/nuv-mcp, nuv-mcp/bin/nuv-mcp, nuv-mcp/bin/nuv (existing, any execute
// bit set) run directly, else nuv-mcp/index.js (existing) run by node. Empty
// when none is accepted or when the operating system is windows.
MCPEntryPoint ResolveMCPEntryPoint(const std::string& repo);

// One locked mutation: mcpServers.nuv replaced whole by {command, args, cwd};
// refused when mcpServers exists but is not an object.
Error RegisterMCPLiveRepo(const std::string& claude_json_path, const std::string& command,
                          const std::vector<std::string>& args, const std::string& cwd);

// Rejects paths with NUL/LF/CR, symbolic links (last component only),
// non-directories and directories owned by another user.
Error validateRepoPath(const std::string& repo);

// The mcpServers.nuv object of the file, or nothing when the file cannot be
// read or decoded or either level is not an object.
std::optional<json::Value> readNUVEntry(const std::string& claude_json_path);

// The current shape: command "/bin/sh", at least two arguments, the first "-c".
bool IsShellWrapperEntry(const std::string& command, const std::vector<std::string>& args);

// Shapes earlier releases wrote for this repo: a command equal to one of the
// three executable candidates, or "node" whose first argument ends in nuv-mcp/index.js.
bool isLegacyNUVEntry(const std::string& command, const std::vector<std::string>& args, const std::string& repo);

// The list as strings; elements that are not strings become "". Not a list: no elements.
std::vector<std::string> stringSlice(const json::Value& list);

// The orvane-test test-runner entry: mcpServers.orvane-test set to
// {"command": executable, "env": env} (locked mutation). A mcpServers member
// that is not an object is refused: "<file>::mcpServers exists but is not an
// object — refusing to overwrite".
Error RegisterOrvaneTest(const std::string& file, const std::string& executable,
                         const std::map<std::string, std::string>& env);
// Drops mcpServers.orvane-test when present (locked mutation).
Error UnregisterOrvaneTest(const std::string& file);

}  // namespace nuv::registrar
