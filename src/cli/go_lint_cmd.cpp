// nuv go-lint: lint whole Go files named on the command line, or only the
// lines a git range touched (--diff), for a person or as JSON, optionally as
// a CI gate (--exit-code).
#include <re2/re2.h>

#include <ostream>

#include "base/fs.h"
#include "base/path.h"
#include "base/text.h"
#include "cli/format.h"
#include "cli/handlers.h"
#include "config/config.h"
#include "golint/golint.h"
#include "golint/hunks.h"
#include "workspace/git.h"

namespace nuv::cli {

namespace {

// A range is letters, digits and . _ / ~ ^ - and never begins with a hyphen,
// so git can never take it for an option.
const RE2& diffRangeRe() {
  static const RE2 re(R"(^[A-Za-z0-9._/~^][A-Za-z0-9._/~^-]*(\.\.\.?[A-Za-z0-9._/~^-]+)?$)");
  return re;
}

struct GoLintOutput {
  std::vector<golint::Finding> findings;
  std::vector<golint::Skip> skipped;
};

void add(GoLintOutput* out, golint::LintResult r) {
  for (golint::Finding& f : r.findings) out->findings.push_back(std::move(f));
  if (r.skipped) out->skipped.push_back(std::move(*r.skipped));
}

// Runs git in the current directory; its standard output, or the failure.
Result<std::string> git(std::vector<std::string> args) {
  return workspace::Git(args);
}

// The revision whose contents are linted: what follows the first ".." (all
// dots dropped), or "" for the working tree.
std::string rangeHead(const std::string& range) {
  size_t dots = range.find("..");
  if (dots == std::string::npos) return "";
  return text::TrimLeft(std::string_view(range).substr(dots), ".");
}

Result<std::string> readAtRef(const std::string& head, const std::string& rel, const std::string& abs) {
  if (head.empty()) return fs::ReadFile(abs);
  return git({"show", head + ":" + rel});
}

Error lintDiffRange(const IO& io, const std::string& range, const golint::RulesConfig& cfg, GoLintOutput* out) {
  if (!RE2::FullMatch(range, diffRangeRe())) return Error::New("invalid diff range " + text::Quote(range));
  Result<std::string> top = git({"rev-parse", "--show-toplevel"});
  if (!top) return Error::Wrap("not in a git repository", top.error());
  const std::string root = text::TrimSpace(*top);
  const std::string head = rangeHead(range);
  Result<std::string> diff = git({"diff", "-U0", range, "--"});
  if (!diff) return Error::Wrap("git diff " + range, diff.error());

  for (const auto& [file, touched] : golint::ParseUnifiedHunks(*diff)) {
    if (!text::HasSuffix(file, ".go")) continue;
    std::string abs = path::Join({root, file});
    if (!text::HasPrefix(abs, root + "/")) {
      io.err << "nuv go-lint: skipping path outside repo: " << file << "\n";
      continue;
    }
    Result<std::string> src = readAtRef(head, file, abs);
    if (!src) continue;
    add(out, golint::LintWithTouched(file, *src, touched, &cfg));
  }
  return {};
}

void printHuman(std::ostream& out, const GoLintOutput& o) {
  if (o.findings.empty()) {
    out << "nuv go-lint: clean\n";
    return;
  }
  for (const golint::Finding& f : o.findings) {
    out << f.file << ":" << f.line << ":" << f.col << " [" << f.rule << "/" << golint::TierText(f.tier) << "] "
        << f.message << " (" << f.convention << ")\n";
  }
}

json::Record toJSON(const GoLintOutput& o) {
  json::Record doc;
  doc["version"] = 1;
  doc["findings"] = json::Record::array();
  for (const golint::Finding& f : o.findings) doc["findings"].push_back(golint::ToJSON(f));
  doc["skipped"] = json::Record::array();
  for (const golint::Skip& s : o.skipped) doc["skipped"].push_back(golint::ToJSON(s));
  return doc;
}

}  // namespace

Error RunGoLint(const IO& io, bool json, const std::string& diff, bool exit_code,
                const std::vector<std::string>& files) {
  const golint::RulesConfig cfg = golint::LoadRulesConfig(config::ResolvedPath());
  GoLintOutput out;
  // Something asked for was not linted: a CI gate (--exit-code) must not pass.
  bool incomplete = false;
  if (!diff.empty()) {
    if (Error err = lintDiffRange(io, diff, cfg, &out)) {
      io.err << "nuv go-lint: " << err.text() << "\n";
      incomplete = true;
    }
  }
  for (const std::string& file : files) {
    Result<std::string> src = fs::ReadFile(file);
    if (!src) {
      io.err << "nuv go-lint: read " << file << ": " << src.error().text() << "\n";
      incomplete = true;
      continue;
    }
    add(&out, golint::Lint(file, *src, &cfg));
  }

  if (json) {
    io.out << json::Encode(toJSON(out)) << "\n";
  } else {
    printHuman(io.out, out);
  }
  if (exit_code) {
    if (incomplete) return ErrQuietExit;
    for (const golint::Finding& f : out.findings) {
      if (f.tier == golint::Tier::kBlock) return ErrQuietExit;
    }
  }
  return {};
}

}  // namespace nuv::cli
