// The CLI upgrade through npm: `nuv upgrade` and the CLI step of `nuv update`.
// The registry lookup, the npm command and its lookup go through seams().
#pragma once

#include <chrono>
#include <string>

#include "base/error.h"
#include "install/progress.h"

namespace nuv::install {

// The registry lookup limit of upgrade and update.
inline constexpr std::chrono::seconds kUpgradeLookupLimit{5};

struct UpgradeStatus {
  std::string current;
  std::string latest;
  bool upgrade_available = false;  // latest strictly newer than current
};

// The running and the newest version. Errors: the lookup's own, or
// "npm registry returned empty version".
Result<UpgradeStatus> checkUpgradeStatus(std::chrono::milliseconds limit);

// Runs the npm install ("npm upgrade failed: ..."). With npm's output on the
// terminal the command line is announced first.
Error installNpmUpgrade(const Progress& p, ChildOutput npm_output);

struct UpgradeOptions {
  bool check_only = false;
  ChildOutput npm_output = ChildOutput::kTerminal;
};
struct UpgradeResult {
  UpgradeStatus status;
  bool upgraded = false;
};
// `nuv upgrade`: npm must be present unless check_only ("nuv upgrade requires
// npm. Install Node.js and re-run."); the status ("fetch latest release: ...");
// when newer and not check_only, the npm install, then the hooks re-registered
// and existing rules links repaired for the new binary.
Result<UpgradeResult> RunUpgrade(const UpgradeOptions& opts, const Progress& p);

// The "cli" member of the update document.
struct UpdateCLIResult {
  std::string Current;
  std::string Latest;
  bool UpgradeAvailable = false;
  bool Upgraded = false;
  bool Skipped = false;  // an available upgrade was not installed
  std::string Failure;  // JSON "error"
};

struct CLIUpdateStepOptions {
  bool yes = false;    // upgrade without asking
  bool ask = false;    // the upgrade may be asked for (a terminal, no --yes)
  bool check = false;  // report only
  ChildOutput npm_output = ChildOutput::kTerminal;
};
// The CLI step of `nuv update`: fills cli and skipped_reason; returns an
// error only when the update must stop.
nuv::Error runCLIUpdateStep(const CLIUpdateStepOptions& opts, const Progress& p, UpdateCLIResult* cli,
                            std::string* skipped_reason);

}  // namespace nuv::install
