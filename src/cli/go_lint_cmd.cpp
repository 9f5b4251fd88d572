// nuv go-lint: lint whole Go files named on the command line, or only the
// lines a git range touched (--diff), for a person or in a machine format
// (--json, --format), optionally as a CI gate (--exit-code).
#include <ostream>

#include "base/fs.h"
#include "base/path.h"
#include "base/text.h"
#include "cli/format.h"
#include "cli/go_lint_report.h"
#include "cli/handlers.h"
#include "config/config.h"
#include "golint/changes.h"
#include "golint/golint.h"
#include "golint/sources.h"
#include "workspace/git.h"

namespace nuv::cli {

namespace {

Error lintDiffRange(const IO& io, const std::string& range, const golint::RulesConfig& cfg, GoLintReport* out) {
  Result<golint::RangeLint> lint = golint::LintRange(range, cfg);
  if (!lint) return lint.error();
  for (const std::string& file : lint->outside) {
    io.err << "nuv go-lint: skipping path outside repo: " << text::Printable(file) << "\n";
    out->missed.push_back({file, GoLintOrigin::kRange, "outside the repository", false});
  }
  for (const std::string& file : lint->textless) {
    io.err << "nuv go-lint: git showed no text diff for " << text::Printable(file) << " — not linted\n";
    out->missed.push_back({file, GoLintOrigin::kRange, "git showed no text diff", true});
  }
  for (golint::LintResult& r : lint->results) out->Add(std::move(r), GoLintOrigin::kRange);
  return {};
}

// The directories machine formats resolve paths against.
GoLintWhere Where() {
  GoLintWhere w;
  if (Result<std::string> cwd = path::Abs(".")) w.cwd = *cwd;
  w.root = workspace::TopLevel().value_or("");
  return w;
}

}  // namespace

Error RunGoLint(const IO& io, bool json, const std::string& format, const std::string& diff, bool exit_code,
                const std::vector<std::string>& args) {
  Result<GoLintFormat> form = ParseGoLintFormat(json, format);
  if (!form) return form.error();
  const golint::RulesConfig cfg = golint::LoadRulesConfig(config::ResolvedPath());
  GoLintReport out;
  if (!diff.empty()) {
    if (Error err = lintDiffRange(io, diff, cfg, &out)) {
      io.err << "nuv go-lint: " << err.Text() << "\n";
      out.missed.push_back({"", GoLintOrigin::kRange, err.Text(), true});
    }
  }
  for (const std::string& arg : args) {
    Result<std::vector<std::string>> files = golint::SourcesOf(arg);
    if (!files) {
      io.err << "nuv go-lint: read " << arg << ": " << files.error().Text() << "\n";
      out.missed.push_back({arg, GoLintOrigin::kArgument, files.error().Text(), true});
      continue;
    }
    for (const std::string& file : *files) {
      Result<std::string> src = fs::ReadFile(file);
      if (!src) {
        io.err << "nuv go-lint: read " << file << ": " << src.error().Text() << "\n";
        out.missed.push_back({file, GoLintOrigin::kArgument, src.error().Text(), true});
        continue;
      }
      out.Add(golint::Lint(file, *src, &cfg), GoLintOrigin::kArgument);
    }
  }

  switch (*form) {
    case GoLintFormat::kText: PrintGoLintText(io.out, out); break;
    case GoLintFormat::kJSON: PrintGoLintJSON(io.out, out); break;
    case GoLintFormat::kSARIF: PrintGoLintSARIF(io.out, out, Where()); break;
    case GoLintFormat::kGitHub: PrintGoLintGitHub(io.out, out, Where()); break;
    case GoLintFormat::kCheckstyle: PrintGoLintCheckstyle(io.out, out, Where()); break;
    case GoLintFormat::kCodeClimate: PrintGoLintCodeClimate(io.out, out, Where()); break;
  }
  // Something asked for that was not linted fails the gate like a block finding.
  if (exit_code && (out.Incomplete() || out.HasBlock())) return ErrQuietExit;
  return {};
}

}  // namespace nuv::cli
