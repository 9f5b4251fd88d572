// The doctor's checks one by one, and the executable test the hook checks and
// their repairs share: for doctor.cpp, doctor_fix.cpp and their tests.
#pragma once

#include <string>
#include <vector>

#include "install/doctor.h"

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
DoctorCheck checkGoLintPostHook(const Installation& inst);
DoctorCheck checkSpecContextHook(const Installation& inst);
DoctorCheck checkGoRulesFile(const Installation& inst);
DoctorCheck checkOrvaneTest(const Installation& inst);

// What is wrong with the session-start entry that belongs to the spec-context
// hook (missing, or its executable broken), or "".
std::string SessionStartIssue(const Installation& inst);

// What is wrong with the executable a hook command names, or "".
std::string hookBinaryIssue(const std::string& command, const std::string& subcommand);

}  // namespace nuv::install
