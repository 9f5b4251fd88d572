// The steps of the orvane-test add-on, for its own files and the doctor.
#pragma once

#include <string>

#include "base/error.h"

namespace nuv::install {

// Fails unless the program runs on darwin/arm64.
Error orvaneTestPlatformGate();
// The recorded repo path, validated; fails when nuv is not initialized.
Result<std::string> orvaneTestRepoPath();
// <repo>/orvane-test-mcp/orvane-test-mcp when it exists with an execute bit.
Result<std::string> ResolveOrvaneTestEntryPoint(const std::string& repo);
// Seeds test.yaml from from_file (validated), or scaffolds it from the
// template when it is missing. True when the template was copied.
Result<bool> ensureEnvFile(const std::string& repo, const std::string& from_file);
// Accepts a YAML document whose top-level `systems` is a non-empty mapping.
Error validateTestYaml(const std::string& bytes);
// Writes <repo>/api-test/env/test.yaml with mode 0600.
Error WriteEnvFile(const std::string& repo, const std::string& bytes);
// Overwrites test.yaml with zero bytes of the same length, then removes it;
// only a name whose directory resolves inside the repo is touched ("refusing
// to shred <file>: it resolves to <path>, outside the nuv repo"), and a
// symbolic link there is removed without being followed.
Error shredEnvFile(const std::string& repo);
// <repo>/api-test/env/test.yaml.
std::string EnvFilePath(const std::string& repo);
// The older user-scope MCP file (~/.claude/.mcp.json) when it exists, else "".
std::string LegacyMcpFile();

}  // namespace nuv::install
