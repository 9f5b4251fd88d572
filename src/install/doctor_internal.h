// The doctor's checks one by one, and the executable test the hook checks and
// their repairs share: for doctor.cpp, doctor_fix.cpp and their tests.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/json.h"
#include "config/config.h"
#include "install/doctor.h"
#include "registrar/hooks.h"

namespace nuv::install {

// A settings file of Claude Code as read: its JSON document, or why it
// cannot be used.
struct SettingsFile {
  std::string path;
  json::Value doc;      // null when it cannot be used
  std::string problem;  // why, or ""
};

// What the checks look at, read once (the record, the repo path, the home
// directory, Claude Code's settings and ~/.claude.json); every check looks
// at that one reading.
struct Installation {
  Result<config::Config> record = Error::New("not loaded");  // config.json, or why it could not be loaded
  std::string repo;                                          // the record's resolved repo path, or the default one
  Result<std::string> home = Error::New("not resolved");
  bool settings_read = false;    // ~/.claude/settings.json exists and holds a JSON object
  json::Value settings;          // that object (null otherwise)
  std::string settings_problem;  // why the existing file cannot be used, or ""
  Result<std::string> claude_json_path = Error::New("not resolved");
  // ~/.claude.json, read and parsed once for every check: nullopt when it
  // cannot be read (over fs::kClaudeFileMax included), null when it is not a
  // JSON object, else that object.
  std::optional<json::Value> claude_json;
  std::string claude_json_lock;                // where Claude Code makes its lock directory for it
  std::string version;                         // the running version, for the spec-hooks gate
  std::vector<SettingsFile> host_settings;     // the user's and the current project's settings files that exist
  std::vector<SettingsFile> managed_settings;  // the managed settings files that exist
};

Installation LoadInstallation(const std::string& version);

// The checks in report order: repo-exists, repo-remote, skill-symlinks,
// mcp-registration, config, edit-guard, stale-go-hooks, go-lint-post-hook,
// spec-context-hook, go-rules-file, orvane-test-mcp; then host-settings,
// managed-settings and host-version (install/host_view.h).
std::vector<DoctorCheck> RunDoctorChecks(const Installation& inst);
bool AllPassed(const std::vector<DoctorCheck>& checks);

// Repairs what can be repaired offline, in check order, and returns what was
// done; empty when nothing needed doing. Apart from removing the lock file
// earlier versions left beside ~/.claude.json, needs a loaded record and a
// valid repo; repo, remote, record and edit-guard problems are left alone.
// One failed repair does not stop the others. A settings entry Claude Code
// refuses that is not the program's own is never edited: it is named, as a
// repair that could not be made.
std::vector<DoctorRepair> RepairInstallation(const Installation& inst);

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
