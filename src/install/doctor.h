// The doctor: eleven read-only checks of an installation, in a fixed order,
// and the offline repairs of `nuv doctor --fix`.
//
//   install::DoctorReport report = install::Diagnose({.fix = false});
//   for (const install::DoctorCheck& c : report.checks) ...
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

// What the checks look at, read once.
struct Installation {
  Result<config::Config> record = Error::New("not loaded");  // config.json, or why it could not be loaded
  std::string repo;                                          // the record's resolved repo path, or the default one
  Result<std::string> home = Error::New("not resolved");
  bool settings_read = false;    // ~/.claude/settings.json exists and holds a JSON object
  json::Value settings;          // that object (null otherwise)
  std::string settings_problem;  // why the existing file cannot be used, or ""
  Result<std::string> claude_json_path = Error::New("not resolved");
  std::optional<std::string> claude_json;  // the text of ~/.claude.json, when readable
  std::string claude_json_lock;            // where Claude Code makes its lock directory for it
  std::string version;                     // the running version, for the spec-hooks gate
};

Installation LoadInstallation(const std::string& version);

// The eleven checks in report order: repo-exists, repo-remote,
// skill-symlinks, mcp-registration, config, edit-guard, stale-go-hooks,
// go-lint-post-hook, spec-context-hook, go-rules-file, orvane-test-mcp.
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
// One failed repair does not stop the others.
std::vector<DoctorRepair> RepairInstallation(const Installation& inst);

// The options of `nuv doctor`, as its flags set them.
struct DoctorOptions {
  bool fix = false;  // repair first, then check
};

// What one `nuv doctor` run found.
struct DoctorReport {
  std::optional<std::vector<DoctorRepair>> repairs;  // with fix: what was repaired, in check order
  std::vector<DoctorCheck> checks;                   // the installation as it is after any repairs
  bool ok = false;                                   // every check passed

  bool RepairFailed() const;
};

// `nuv doctor`: with fix, RepairInstallation; then the checks, each of a
// fresh reading of the installation of the running version.
DoctorReport Diagnose(const DoctorOptions& opts);

}  // namespace nuv::install
