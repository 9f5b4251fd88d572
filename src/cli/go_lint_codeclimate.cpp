// The go-lint report as a Code Climate report, the form GitLab's Code Quality
// reads (artifacts:reports:codequality): one issue per finding, with the
// finding's fingerprint, so an issue keeps its identity across pipelines, and
// one per file that was not linted.
#include "base/json.h"
#include "base/sha256.h"
#include "cli/go_lint_render.h"

namespace nuv::cli {

namespace {

// Code Climate's severities run info, minor, major, critical, blocker: a
// finding that fails the gate is critical, a warning minor.
const char* Severity(golint::Tier t) { return t == golint::Tier::kBlock ? "critical" : "minor"; }

json::Record Issue(const std::string& check, std::string description, const std::string& fingerprint,
                   const char* severity, const std::string& path, int line) {
  json::Record issue;
  issue["type"] = "issue";
  issue["check_name"] = check;
  issue["description"] = std::move(description);
  issue["fingerprint"] = fingerprint;
  issue["severity"] = severity;
  issue["location"]["path"] = path;
  issue["location"]["lines"]["begin"] = line < 1 ? 1 : line;
  return issue;
}

}  // namespace

void PrintGoLintCodeClimate(std::ostream& out, const golint::Report& r, const GoLintWhere& where) {
  json::Record issues = json::Record::array();
  const std::vector<std::string> fingerprints = GoLintFingerprints(r, where);
  for (size_t i = 0; i < r.findings.size(); ++i) {
    const golint::Report::Found& item = r.findings[i];
    const golint::Finding& f = item.finding;
    issues.push_back(Issue(f.rule, f.message + " (" + f.convention + ")", fingerprints[i], Severity(f.tier),
                           ShowPath(f.file, item.origin, where).path, f.line));
  }
  for (const golint::Report::Missed& m : r.missed) {
    if (m.file.empty()) continue;  // a failed --diff range names no file; standard error has it
    const std::string path = ShowPath(m.file, m.origin, where).path;
    std::string key = "not-linted";
    key += '\0';
    key += path;
    issues.push_back(Issue("not-linted", "not linted: " + m.reason, sha256::Hex(key).substr(0, 32),
                           m.fails_gate ? "critical" : "info", path, 1));
  }
  out << json::EncodeIndent(issues) << "\n";
}

}  // namespace nuv::cli
