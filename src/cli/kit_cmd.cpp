// `nuv kit check [DIR]`: flags → install::CheckKit → one line per finding
// (path:line:col: severity: message) or one indented document; exit 1 when
// an error was found.

#include "base/path.h"
#include "base/text.h"
#include "cli/format.h"
#include "cli/handlers.h"
#include "config/config.h"
#include "install/kit_check.h"
#include "install/seams.h"

namespace nuv::cli {

namespace {

const char* SeverityName(install::Severity s) { return s == install::Severity::kError ? "error" : "warning"; }

// "<path>:<line>:<col>" with what is known: a finding about a whole file has
// no position, as a compiler names a file without a line.
std::string Place(const std::string& dir, const install::KitFinding& f) {
  std::string place = path::Join({dir, f.path});
  if (text::HasSuffix(f.path, "/")) place += "/";
  if (f.line != 0) place += ":" + std::to_string(f.line) + ":" + std::to_string(f.col);
  return place;
}

std::string Plural(size_t n, const char* word) { return std::to_string(n) + " " + word + (n == 1 ? "" : "s"); }

}  // namespace

Error RunKitCheck(const IO& io, bool json, const std::string& dir_arg) {
  const std::string dir = dir_arg.empty() ? config::ResolvedPath() : dir_arg;
  const install::KitReport report = install::CheckKit(dir, install::ActiveSeams().currentVersion());
  const size_t errors = report.Count(install::Severity::kError);
  const size_t warnings = report.Count(install::Severity::kWarning);
  if (json) {
    json::Record doc;
    doc["kit"] = dir;
    doc["findings"] = json::Record::array();
    for (const install::KitFinding& f : report.findings) {
      json::Record r;
      r["path"] = path::Join({dir, f.path}) + (text::HasSuffix(f.path, "/") ? "/" : "");
      r["line"] = f.line;
      r["col"] = f.col;
      r["severity"] = SeverityName(f.severity);
      r["message"] = f.message;
      doc["findings"].push_back(std::move(r));
    }
    doc["errors"] = errors;
    doc["warnings"] = warnings;
    doc["ok"] = errors == 0;
    if (Error err = PrintJSON(io.out, doc)) return err;
  } else {
    for (const install::KitFinding& f : report.findings) {
      io.out << text::Printable(Place(dir, f) + ": " + SeverityName(f.severity) + ": " + f.message) << "\n";
    }
    io.out << text::Printable("checked " + dir + ": " + Plural(errors, "error") + ", " + Plural(warnings, "warning"))
           << "\n";
  }
  return errors == 0 ? Error() : ErrQuietExit;
}

}  // namespace nuv::cli
