#include "install/doctor.h"

#include "install/doctor_internal.h"
#include "install/seams.h"

namespace nuv::install {

bool DoctorReport::RepairFailed() const {
  if (!repairs) return false;
  for (const DoctorRepair& r : *repairs) {
    if (r.err) return true;
  }
  return false;
}

DoctorReport Diagnose(const DoctorOptions& opts) {
  const std::string version = ActiveSeams().currentVersion();
  DoctorReport report;
  if (opts.fix) report.repairs = RepairInstallation(LoadInstallation(version));
  report.checks = RunDoctorChecks(LoadInstallation(version));
  report.ok = AllPassed(report.checks);
  return report;
}

}  // namespace nuv::install
