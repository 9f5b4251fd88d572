// `nuv upgrade`: the CLI upgrade through npm (the CLI step of `nuv update`
// shares it: upgrade_internal.h). The registry lookup, the npm command and its
// lookup go through ActiveSeams().
#pragma once

#include <chrono>
#include <string>

#include "base/error.h"
#include "install/progress.h"

namespace nuv::install {

struct UpgradeStatus {
  std::string current;
  std::string latest;
  bool upgrade_available = false;  // latest strictly newer than current
};

// The options of `nuv upgrade`, as its flags set them.
struct UpgradeOptions {
  bool check_only = false;
  bool json = false;  // the report is a JSON document: npm's output is discarded
};
struct UpgradeResult {
  UpgradeStatus status;
  bool upgraded = false;
};
// `nuv upgrade`: npm must be present unless check_only ("nuv upgrade requires
// npm. Install Node.js and re-run."); the status ("fetch latest release: ...");
// when newer and not check_only, the npm install, then the hooks re-registered
// and existing rules links repaired for the new binary.
Result<UpgradeResult> Upgrade(const UpgradeOptions& opts, const Progress& p);

}  // namespace nuv::install
