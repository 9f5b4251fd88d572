// `nuv init`: clone the nuv repo, migrate a v1 install, link skills, register
// the MCP server and the hooks, link the rules document, save the record.
#pragma once

#include <string>

#include "base/error.h"
#include "cli/io.h"

namespace nuv::cli {

// The two remote URLs of the nuv repo on the organisation's Git server.
std::string sshRepoURL();
std::string httpsRepoURL();

// Clones the repo into path, over SSH first and HTTPS second; returns "ssh"
// or "https". git's own output goes to the terminal.
Result<std::string> cloneRepo(const IO& io, const std::string& path);

}  // namespace nuv::cli
