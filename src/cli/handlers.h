// One handler per command. Ordinary handlers return an empty Error on
// success; ErrQuietExit means "already reported, exit 1"; any other error is
// reported by the entry. Hook handlers return the process exit status.
#pragma once

#include <string>
#include <vector>

#include "base/error.h"
#include "cli/io.h"

namespace nuv::cli {

struct InitFlags {
  std::string path;  // the optional [path] argument
  std::string project_parent;
  bool yes = false;
  bool link_skills = false;
  bool register_mcp = false;
  bool json = false;  // accepted and ignored: init prints text
};
struct UpdateFlags {
  bool yes = false;
  bool check = false;
  bool json = false;
};
struct UpgradeFlags {
  bool check_only = false;
  bool json = false;
};

Error RunInit(const IO& io, const InitFlags& flags);
Error RunDoctor(const IO& io, bool json, bool fix);
Error RunUpdate(const IO& io, const UpdateFlags& flags);
Error RunUpgrade(const IO& io, const UpgradeFlags& flags);
Error RunVersions(const IO& io, bool json);
Error RunLinkSkills(const IO& io, bool json, const std::string& groups);
Error RunUnlinkSkills(const IO& io, bool json);
Error RunRegisterMCP(const IO& io, bool json, bool force);
Error RunRegisterSpecContext(const IO& io, bool json);
Error RunUnregisterSpecContext(const IO& io, bool json);
Error RunRegisterGoLint(const IO& io, bool json);
Error RunGoLint(const IO& io, bool json, const std::string& format, const std::string& diff, bool exit_code,
                const std::vector<std::string>& files);
// Checks the kit in dir (empty: the installed one); ErrQuietExit after the
// report when an error was found.
Error RunKitCheck(const IO& io, bool json, const std::string& dir);
Error RunRulesInstall(const IO& io, const std::string& scope);
Error RunRulesRemove(const IO& io);
Error RunOrvaneTestInstall(const IO& io, const std::string& from_file);
Error RunOrvaneTestUninstall(const IO& io, bool keep);

}  // namespace nuv::cli
