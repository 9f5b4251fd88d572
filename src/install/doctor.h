// The doctor: eleven read-only checks of an installation, in a fixed order,
// then three of the host's view of it, and the offline repairs of
// `nuv doctor --fix`.
//
//   install::DoctorReport report = install::Diagnose({.fix = false});
//   for (const install::DoctorCheck& c : report.checks) ...
//
// No check fails: every problem is a check that did not pass, with its
// message. Nothing here prints. The checks and repairs one by one are in
// doctor_internal.h.
//
// Repairs put back what the program itself registered or linked, the way
// the register commands and `update` put it there, and only when something
// is missing or broken: run twice, the second run writes nothing.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/error.h"

namespace nuv::install {

struct DoctorCheck {
  std::string Name;
  bool OK = false;
  std::string Message;  // left out of the JSON when empty
};

// One repair of `doctor --fix`: the check it mends, what was done (or, when
// err is set, what was tried), and why it failed.
struct DoctorRepair {
  std::string check;
  std::string action;
  Error err;
};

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

// `nuv doctor`: with fix, the offline repairs; then the checks. Each looks
// at its own reading of the installation of the running version, so the
// checks see what the repairs did.
DoctorReport Diagnose(const DoctorOptions& opts);

}  // namespace nuv::install
