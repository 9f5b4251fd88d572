// The CLI upgrade through npm: `nuv upgrade` and the CLI step of `nuv update`.
// The registry lookup, the npm command and its lookup go through seams().
#pragma once

#include <chrono>
#include <ostream>
#include <string>

#include "base/error.h"
#include "base/json.h"
#include "cli/io.h"

namespace nuv::cli {

struct upgradeStatus {
  std::string current;
  std::string latest;
  bool upgrade_available = false;  // latest strictly newer than current
};

// The running and the newest version. Errors: the lookup's own, or
// "npm registry returned empty version".
Result<upgradeStatus> checkUpgradeStatus(std::chrono::milliseconds limit);

// Runs the npm install ("npm upgrade failed: ..."). In JSON mode npm's
// standard output is discarded; otherwise the command line is announced.
Error installNpmUpgrade(const IO& io, bool json);
// installNpmUpgrade, then re-registers the hooks, repairs existing rules
// links and reports the upgrade.
Error runNpmUpgrade(const IO& io, bool json, const std::string& current, const std::string& latest);

// The "cli" member of the update document.
struct updateCLIResult {
  std::string Current;
  std::string Latest;
  bool UpgradeAvailable = false;
  bool Upgraded = false;
  bool Skipped = false;  // an available upgrade was not installed
  std::string Error;
};
json::Record ToJSON(const updateCLIResult& r);

// The CLI step of `nuv update`: fills cli and skipped_reason; returns an
// error only when the update must stop.
Error runCLIUpdateStep(const IO& io, bool yes, bool check, bool json, updateCLIResult* cli,
                       std::string* skipped_reason);

// One value as compact JSON and a line feed; returns the write error.
Error emitJSON(std::ostream& out, const json::Value& v);
Error emitJSON(std::ostream& out, const json::Record& v);

}  // namespace nuv::cli
