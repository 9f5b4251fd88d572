// `nuv doctor [--fix]`: the installation's checks (and, with --fix, its
// offline repairs first), rendered as text lines or one indented document.
#include <cstdio>
#include <optional>

#include "base/json.h"
#include "cli/format.h"
#include "cli/handlers.h"
#include "install/doctor.h"
#include "install/seams.h"

namespace nuv::cli {

namespace {

using Repairs = std::vector<install::DoctorRepair>;

void RenderText(std::ostream& out, const std::vector<install::DoctorCheck>& checks, const std::optional<Repairs>& fixed,
                bool ok) {
  if (fixed) {
    for (const install::DoctorRepair& r : *fixed) {
      if (r.err) {
        out << "could not fix " << r.check << ": " << r.err.Text() << "\n";
      } else {
        out << "fixed " << r.check << ": " << r.action << "\n";
      }
    }
    if (fixed->empty()) out << "nothing to fix\n";
  }
  for (const install::DoctorCheck& c : checks) {
    char line[64];
    std::snprintf(line, sizeof line, "[%s] %-30s ", c.OK ? "OK " : "FAIL", c.Name.c_str());
    out << line << c.Message << "\n";
  }
  out << (ok ? "\nAll checks passed.\n" : "\nSome checks failed. See above.\n");
}

Error RenderJson(std::ostream& out, const std::vector<install::DoctorCheck>& checks,
                 const std::optional<Repairs>& fixed, bool ok) {
  json::Record report;
  report["checks"] = json::Record::array();
  for (const install::DoctorCheck& c : checks) {
    json::Record r;
    r["name"] = c.Name;
    r["ok"] = c.OK;
    if (!c.Message.empty()) r["message"] = c.Message;
    report["checks"].push_back(std::move(r));
  }
  if (fixed) {
    report["fixed"] = json::Record::array();
    for (const install::DoctorRepair& f : *fixed) {
      json::Record r;
      r["check"] = f.check;
      r["action"] = f.action;
      if (f.err) r["error"] = f.err.Text();
      report["fixed"].push_back(std::move(r));
    }
  }
  report["ok"] = ok;
  return PrintJSON(out, report);
}

}  // namespace

Error RunDoctor(const IO& io, bool json, bool fix) {
  const std::string version = install::ActiveSeams().currentVersion();
  std::optional<Repairs> fixed;
  if (fix) fixed = install::RepairInstallation(install::LoadInstallation(version));
  const std::vector<install::DoctorCheck> checks = install::RunDoctorChecks(install::LoadInstallation(version));
  const bool ok = install::AllPassed(checks);
  if (json) {
    if (Error err = RenderJson(io.out, checks, fixed, ok)) return err;
  } else {
    RenderText(io.out, checks, fixed, ok);
  }
  if (!ok) return Error::New("doctor: one or more checks failed");
  if (fixed) {
    for (const install::DoctorRepair& r : *fixed) {
      if (r.err) return Error::New("doctor: one or more repairs could not be made");
    }
  }
  return {};
}

}  // namespace nuv::cli
