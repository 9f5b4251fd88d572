// The doctor's checks one by one, and the executable test the hook checks and
// their repairs share: for doctor.cpp, doctor_fix.cpp and their tests.
#pragma once

#include <string>
#include <vector>

#include "install/doctor.h"
#include "registrar/hooks.h"

namespace nuv::install {

// ~/.claude.json is a JSON object whose mcpServers object has the member.
bool HasMcpServer(const Installation& inst, const char* name);
// The retired PreToolUse commands still registered: go-rules first, then go-lint.
std::vector<std::string> RetiredHookCommands(const Installation& inst);

DoctorCheck checkRepoExists(const Installation& inst);
DoctorCheck checkRepoRemote(const Installation& inst);
DoctorCheck checkSkillSymlinks(const Installation& inst);
DoctorCheck checkMCPRegistration(const Installation& inst);
DoctorCheck checkConfigValid(const Installation& inst);
DoctorCheck checkEditGuard(const Installation& inst);
DoctorCheck checkStaleGoHooks(const Installation& inst);
// "<first entry's hook>-hook": the name of a registration's check and repairs.
std::string HookCheckName(const registrar::HookRegistration& reg);
// What a registered hook's check adds after its entries: its state, and the
// problems that leave it inert.
struct HookState {
  std::string status;
  std::vector<std::string> problems;
};
// The check of one register command's hooks, named "<first hook>-hook": its
// first entry, the entries that come with it, then the state, when given.
DoctorCheck CheckHookRegistration(const Installation& inst, const registrar::HookRegistration& reg,
                                  HookState (*state)(const Installation& inst) = nullptr);
// The doctor's check of the registration: its own check below when it has
// one, else CheckHookRegistration alone.
DoctorCheck CheckHooks(const Installation& inst, const registrar::HookRegistration& reg);
DoctorCheck checkGoLintPostHook(const Installation& inst);   // with the fix signal's state
DoctorCheck checkSpecContextHook(const Installation& inst);  // with the project directory and spec-hooks.json
DoctorCheck checkGoRulesFile(const Installation& inst);
DoctorCheck checkOrvaneTest(const Installation& inst);

// The host's view (doctor_host.cpp).
void LoadHostView(Installation* inst);
DoctorCheck CheckHostSettings(const Installation& inst);
DoctorCheck CheckManagedSettings(const Installation& inst);
DoctorCheck CheckHostVersion(const Installation& inst);
// An entry of the program's of this kind that the host refuses.
bool HostRefusesOwnEntry(const Installation& inst, const registrar::HookEntry& entry);
// Names each refused part of a settings file that is not the program's own:
// `doctor --fix` leaves those as they are.
void NameForeignRefusals(const Installation& inst, std::vector<DoctorRepair>* out);
// What is wrong with an entry that comes with the first of its registration
// (missing, or its executable broken), or "".
std::string CompanionIssue(const Installation& inst, const registrar::HookRegistration& reg,
                           const registrar::HookEntry& entry);

// What is wrong with the executable a hook command names, or "".
std::string hookBinaryIssue(const std::string& command, const std::string& subcommand);

}  // namespace nuv::install
