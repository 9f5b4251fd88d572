// `nuv doctor [--fix]`: install::Diagnose (with --fix, the offline repairs
// first, then the installation's checks), rendered as text lines or one
// indented document.
#include <cstdio>

#include "base/json.h"
#include "cli/format.h"
#include "cli/handlers.h"
#include "install/doctor.h"

namespace nuv::cli {

namespace {

void RenderText(std::ostream& out, const install::DoctorReport& report) {
  if (report.repairs) {
    for (const install::DoctorRepair& r : *report.repairs) {
      if (r.err) {
        out << "could not fix " << r.check << ": " << r.err.Text() << "\n";
      } else {
        out << "fixed " << r.check << ": " << r.action << "\n";
      }
    }
    if (report.repairs->empty()) out << "nothing to fix\n";
  }
  for (const install::DoctorCheck& c : report.checks) {
    char line[64];
    std::snprintf(line, sizeof line, "[%s] %-30s ", c.OK ? "OK " : "FAIL", c.Name.c_str());
    out << line << c.Message << "\n";
  }
  out << (report.ok ? "\nAll checks passed.\n" : "\nSome checks failed. See above.\n");
}

Error RenderJson(std::ostream& out, const install::DoctorReport& report) {
  json::Record doc;
  doc["checks"] = json::Record::array();
  for (const install::DoctorCheck& c : report.checks) {
    json::Record r;
    r["name"] = c.Name;
    r["ok"] = c.OK;
    if (!c.Message.empty()) r["message"] = c.Message;
    doc["checks"].push_back(std::move(r));
  }
  if (report.repairs) {
    doc["fixed"] = json::Record::array();
    for (const install::DoctorRepair& f : *report.repairs) {
      json::Record r;
      r["check"] = f.check;
      r["action"] = f.action;
      if (f.err) r["error"] = f.err.Text();
      doc["fixed"].push_back(std::move(r));
    }
  }
  doc["ok"] = report.ok;
  return PrintJSON(out, doc);
}

}  // namespace

Error RunDoctor(const IO& io, const install::DoctorOptions& opts, bool json) {
  const install::DoctorReport report = install::Diagnose(opts);
  if (json) {
    if (Error err = RenderJson(io.out, report)) return err;
  } else {
    RenderText(io.out, report);
  }
  if (!report.ok) return Error::New("doctor: one or more checks failed");
  if (report.RepairFailed()) return Error::New("doctor: one or more repairs could not be made");
  return {};
}

}  // namespace nuv::cli
