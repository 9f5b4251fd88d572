// nuv go-lint: lint whole Go files named on the command line, or only the
// lines a git range touched (--diff), for a person or in a machine format
// (--json, --format), optionally as a CI gate (--exit-code).
#include <ostream>

#include "base/path.h"
#include "cli/format.h"
#include "cli/go_lint_render.h"
#include "cli/handlers.h"
#include "config/config.h"
#include "workspace/git.h"

namespace nuv::cli {

namespace {

// The directories machine formats resolve paths against.
GoLintWhere Where() {
  GoLintWhere w;
  if (Result<std::string> cwd = path::Abs(".")) w.cwd = *cwd;
  w.root = workspace::TopLevel().value_or("");
  return w;
}

}  // namespace

Error RunGoLint(const IO& io, const GoLintFlags& flags) {
  Result<GoLintFormat> form = ParseGoLintFormat(flags.json, flags.format);
  if (!form) return form.error();
  const golint::Report report = golint::LintRequested(flags.lint, config::ResolvedPath());
  PrintGoLintWarnings(io.err, report);
  switch (*form) {
    case GoLintFormat::kText: PrintGoLintText(io.out, report); break;
    case GoLintFormat::kJSON: PrintGoLintJSON(io.out, report); break;
    case GoLintFormat::kSARIF: PrintGoLintSARIF(io.out, report, Where()); break;
    case GoLintFormat::kGitHub: PrintGoLintGitHub(io.out, report, Where()); break;
    case GoLintFormat::kCheckstyle: PrintGoLintCheckstyle(io.out, report, Where()); break;
    case GoLintFormat::kCodeClimate: PrintGoLintCodeClimate(io.out, report, Where()); break;
  }
  // Something asked for that was not linted fails the gate like a block finding.
  if (flags.exit_code && (report.Incomplete() || report.HasBlock())) return ErrQuietExit;
  return {};
}

}  // namespace nuv::cli
