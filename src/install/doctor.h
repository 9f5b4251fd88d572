// The doctor: eleven read-only checks of an installation, in a fixed order,
// then three of the host's view of it, and the offline repairs of
// `nuv doctor --fix`.
//
//   install::Installation inst = install::LoadInstallation(version);
//   std::vector<install::DoctorCheck> checks = install::RunDoctorChecks(inst);
//
// An Installation is read once (the record, the repo path, the home
// directory, Claude Code's settings and ~/.claude.json) and every check
// looks at that one reading. No check fails: every problem is a check that
// did not pass, with its message. Nothing here prints.
//
// Repairs put back what the program itself registered or linked, the way
// the register commands and `update` put it there, and only when something
// is missing or broken: run twice, the second run writes nothing.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/json.h"
#include "config/config.h"

namespace nuv::install {

struct DoctorCheck {
  std::string Name;
  bool OK = false;
  std::string Message;  // left out of the JSON when empty
};

// A settings file of Claude Code as read: its JSON document, or why it
// cannot be used.
struct SettingsFile {
  std::string path;
  json::Value doc;      // null when it cannot be used
  std::string problem;  // why, or ""
};

// What the checks look at, read once.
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

// One repair of `doctor --fix`: the check it mends, what was done (or, when
// err is set, what was tried), and why it failed.
struct DoctorRepair {
  std::string check;
  std::string action;
  Error err;
};

// Repairs what can be repaired offline, in check order, and returns what was
// done; empty when nothing needed doing. Apart from removing the lock file
// earlier versions left beside ~/.claude.json, needs a loaded record and a
// valid repo; repo, remote, record and edit-guard problems are left alone.
// One failed repair does not stop the others. A settings entry Claude Code
// refuses that is not the program's own is never edited: it is named, as a
// repair that could not be made.
std::vector<DoctorRepair> RepairInstallation(const Installation& inst);

}  // namespace nuv::install
