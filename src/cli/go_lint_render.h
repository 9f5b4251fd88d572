// The forms a go-lint report is printed in: the human lines, the JSON
// document, a SARIF 2.1.0 log, GitHub Actions workflow commands, checkstyle
// XML and a Code Climate report.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "base/error.h"
#include "golint/report.h"

namespace nuv::cli {

enum class GoLintFormat { kText, kJSON, kSARIF, kGitHub, kCheckstyle, kCodeClimate };

// The format asked for by --json and --format: --format is one of "text",
// "json", "sarif", "github", "checkstyle", "codeclimate" (empty: text); --json means json,
// and giving it with another --format is a usage error.
Result<GoLintFormat> ParseGoLintFormat(bool json, const std::string& format);

// The directories reported paths are resolved against.
struct GoLintWhere {
  std::string cwd;   // absolute
  std::string root;  // top level of the current work tree; "" outside one
};

// A reported path for a machine reader: relative to the work tree's top
// level (with "/" separators) when the file lies inside it, otherwise absolute.
struct ShownPath {
  std::string path;
  bool in_repo = false;
};
ShownPath ShowPath(const std::string& file, golint::Origin origin, const GoLintWhere& where);

// One line on standard error per thing asked for that was not linted.
void PrintGoLintWarnings(std::ostream& err, const golint::Report& r);
// The human form: one line per finding, or "nuv go-lint: clean", or, when
// there are no findings but something was not linted, a line naming it.
void PrintGoLintText(std::ostream& out, const golint::Report& r);
// The JSON document of --json (version, findings, skipped), one line.
void PrintGoLintJSON(std::ostream& out, const golint::Report& r);
// One workflow command per finding and per file that was not linted.
void PrintGoLintGitHub(std::ostream& out, const golint::Report& r, const GoLintWhere& where);
// A checkstyle document, one <file> per file in order of first appearance.
void PrintGoLintCheckstyle(std::ostream& out, const golint::Report& r, const GoLintWhere& where);
// A Code Climate report as GitLab's Code Quality reads it: a JSON array with
// one issue per finding and per file that was not linted, indented.
void PrintGoLintCodeClimate(std::ostream& out, const golint::Report& r, const GoLintWhere& where);
// One SARIF 2.1.0 log, indented.
void PrintGoLintSARIF(std::ostream& out, const golint::Report& r, const GoLintWhere& where);

// The fingerprint that keeps a finding's identity across unrelated edits:
// a hash of the rule, the shown path and the line's text with white space
// collapsed, then ":" and the occurrence of that triple in the report (1, 2, ...).
// The fingerprint of each finding of r, in order.
std::vector<std::string> GoLintFingerprints(const golint::Report& r, const GoLintWhere& where);
std::string GoLintFingerprint(const std::string& rule, const std::string& shown_path, std::string_view line_text,
                              int occurrence);

}  // namespace nuv::cli
