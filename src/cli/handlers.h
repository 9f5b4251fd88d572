// One handler per command. Ordinary handlers return an empty Error on
// success; ErrQuietExit means "already reported, exit 1"; any other error is
// reported by the entry. Hook handlers return the process exit status.
//
// A handler takes the record its command's flags are bound to (root.cpp):
// the options record of the domain call, passed on as it is, and beside it
// the switches that only choose how the result is printed.
#pragma once

#include <string>

#include "base/error.h"
#include "cli/io.h"
#include "golint/report.h"
#include "install/doctor.h"
#include "install/init.h"
#include "install/link_skills.h"
#include "install/update.h"
#include "install/upgrade.h"

namespace nuv::cli {

struct GoLintFlags {
  golint::Request lint;  // --diff and the file arguments
  bool json = false;
  std::string format;
  bool exit_code = false;
};

Error RunInit(const IO& io, const install::InitOptions& opts);
Error RunDoctor(const IO& io, const install::DoctorOptions& opts, bool json);
Error RunUpdate(const IO& io, const install::UpdateOptions& opts);
Error RunUpgrade(const IO& io, const install::UpgradeOptions& opts);
Error RunVersions(const IO& io, bool json);
Error RunLinkSkills(const IO& io, const install::LinkSkillsOptions& opts);
Error RunUnlinkSkills(const IO& io, bool json);
Error RunRegisterMCP(const IO& io, bool json, bool force);
Error RunRegisterSpecContext(const IO& io, bool json);
Error RunUnregisterSpecContext(const IO& io, bool json);
Error RunRegisterGoLint(const IO& io, bool json);
Error RunGoLint(const IO& io, const GoLintFlags& flags);
// Checks the kit in dir (empty: the installed one); ErrQuietExit after the
// report when an error was found.
Error RunKitCheck(const IO& io, bool json, const std::string& dir);
Error RunRulesInstall(const IO& io, const std::string& scope);
Error RunRulesRemove(const IO& io);
Error RunOrvaneTestInstall(const IO& io, const std::string& from_file);
Error RunOrvaneTestUninstall(const IO& io, bool keep);

}  // namespace nuv::cli
