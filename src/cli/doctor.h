// `nuv doctor`: eleven read-only checks of the installation, in a fixed order.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace nuv::cli {

struct DoctorCheck {
  std::string Name;
  bool OK = false;
  std::string Message;  // left out of the JSON when empty
};

DoctorCheck checkRepoExists(const std::string& repo);
DoctorCheck checkRepoRemote(const std::string& repo);
DoctorCheck checkSkillSymlinks(const std::string& repo);
DoctorCheck checkMCPRegistration();
DoctorCheck checkConfigValid();
DoctorCheck checkEditGuard(const std::string& repo);
DoctorCheck checkStaleGoHooks();
DoctorCheck checkGoLintPostHook(const std::string& repo);
DoctorCheck checkSpecContextHook(const std::string& repo);
DoctorCheck checkGoRulesFile(const std::string& repo);
DoctorCheck checkOrvaneTest(const std::string& repo);

void printDoctorHuman(std::ostream& out, const std::vector<DoctorCheck>& checks, bool ok);

// The first command under the event whose text ends with suffix, in document
// order; "" when there is none or the settings do not have the written shape.
std::string findHookCommandIn(const std::string& settings, const std::string& event, const std::string& suffix);
// What is wrong with the executable a hook command names, or "".
std::string hookBinaryIssue(const std::string& command, const std::string& suffix);

}  // namespace nuv::cli
