#include "golint/report.h"

#include "base/fs.h"
#include "golint/changes.h"
#include "golint/sources.h"

namespace nuv::golint {

namespace {

using Why = Report::Why;

void LintDiffRange(const std::string& range, const RulesConfig& cfg, Report* out) {
  Result<RangeLint> lint = LintRange(range, cfg);
  if (!lint) {
    out->missed.push_back({"", Origin::kRange, lint.error().Text(), true, Why::kRangeFailed});
    return;
  }
  for (const std::string& file : lint->outside) {
    out->missed.push_back({file, Origin::kRange, "outside the repository", false, Why::kOutsideRepo});
  }
  for (const std::string& file : lint->textless) {
    out->missed.push_back({file, Origin::kRange, "git showed no text diff", true, Why::kNoTextDiff});
  }
  for (LintResult& r : lint->results) out->Add(std::move(r), Origin::kRange);
}

void LintArgument(const std::string& arg, const RulesConfig& cfg, Report* out) {
  Result<std::vector<std::string>> files = SourcesOf(arg);
  if (!files) {
    out->missed.push_back({arg, Origin::kArgument, files.error().Text(), true, Why::kUnreadable});
    return;
  }
  for (const std::string& file : *files) {
    Result<std::string> src = fs::ReadFile(file);
    if (!src) {
      out->missed.push_back({file, Origin::kArgument, src.error().Text(), true, Why::kUnreadable});
      continue;
    }
    out->Add(Lint(file, *src, &cfg), Origin::kArgument);
  }
}

}  // namespace

void Report::Add(LintResult r, Origin origin) {
  for (Finding& f : r.findings) findings.push_back({std::move(f), origin});
  if (r.skipped) skipped.push_back({std::move(*r.skipped), origin});
}

bool Report::HasBlock() const {
  for (const Found& f : findings) {
    if (f.finding.tier == Tier::kBlock) return true;
  }
  return false;
}

bool Report::Incomplete() const {
  for (const Missed& m : missed) {
    if (m.fails_gate) return true;
  }
  return false;
}

Report LintRequested(const Request& req, const std::string& repo) {
  const RulesConfig cfg = LoadRulesConfig(repo);
  Report out;
  if (!req.diff.empty()) LintDiffRange(req.diff, cfg, &out);
  for (const std::string& arg : req.files) LintArgument(arg, cfg, &out);
  return out;
}

}  // namespace nuv::golint
