// One handler per command. Ordinary handlers return an empty Error on
// success; ErrQuietExit means "already reported, exit 1"; any other error is
// reported by the entry. Hook handlers return the process exit status.
#pragma once

#include <string>
#include <vector>

#include "base/error.h"
#include "cli/io.h"

namespace nuv::cli {

Error RunInit(const IO& io, bool yes, const std::string& path, const std::string& project_parent,
              bool link_skills, bool register_mcp, bool json);
Error RunDoctor(const IO& io, bool json, bool fix);
Error RunUpdate(const IO& io, bool yes, bool check, bool json);
Error RunUpgrade(const IO& io, bool check_only, bool json);
Error RunVersions(const IO& io, bool json);
Error RunLinkSkills(const IO& io, bool json, const std::string& groups);
Error RunUnlinkSkills(const IO& io, bool json);
Error RunRegisterMCP(const IO& io, bool json, bool force);
Error RunRegisterSpecContext(const IO& io, bool json);
Error RunUnregisterSpecContext(const IO& io, bool json);
Error RunRegisterGoLint(const IO& io, bool json);
Error RunGoLint(const IO& io, bool json, const std::string& diff, bool exit_code,
                const std::vector<std::string>& files);
Error RunRulesInstall(const IO& io, const std::string& scope);
Error RunRulesRemove(const IO& io);
Error RunOrvaneTestInstall(const IO& io, const std::string& from_file);
Error RunOrvaneTestUninstall(const IO& io, bool keep);

int RunHookGuard(std::istream& in, std::ostream& err);
int RunHookGoLintPost(std::istream& in, std::ostream& err);
int RunHookSpecContext(std::istream& in, std::ostream& out);

}  // namespace nuv::cli
