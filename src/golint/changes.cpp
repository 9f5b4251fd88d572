#include "golint/changes.h"

#include <re2/re2.h>

#include "base/fs.h"
#include "base/path.h"
#include "base/text.h"
#include "golint/hunks.h"
#include "golint/touched.h"
#include "workspace/git.h"

namespace nuv::golint {

namespace {

// A range is letters, digits and . _ / ~ ^ - and never begins with a hyphen,
// so git can never take it for an option.
const RE2& diffRangeRe() {
  static const RE2 kPattern(R"(^[A-Za-z0-9._/~^][A-Za-z0-9._/~^-]*(\.\.\.?[A-Za-z0-9._/~^-]+)?$)");
  return kPattern;
}

// The revision whose contents are linted: what follows the first ".." (all
// dots dropped), or "" for the working tree.
std::string rangeHead(const std::string& range) {
  size_t dots = range.find("..");
  if (dots == std::string::npos) return "";
  return text::TrimLeft(std::string_view(range).substr(dots), ".");
}

}  // namespace

Result<RangeLint> LintRange(const std::string& range, const RulesConfig& cfg) {
  if (!RE2::FullMatch(range, diffRangeRe())) return Error::New("invalid diff range " + text::Quote(range));
  Result<std::string> top = workspace::TopLevel();
  if (!top) return Error::Wrap("not in a git repository", top.error());
  const std::string& root = *top;
  Result<std::string> diff = workspace::DiffRange(range);
  if (!diff) {
    Error err = Error::Wrap("git diff " + range, diff.error());
    if (!workspace::IsShallow().value_or(false)) return err;
    return Error::WithCause(err.Text() +
                                " — the clone is shallow: fetch its whole history "
                                "(actions/checkout: fetch-depth: 0; GitLab CI: GIT_DEPTH: 0)",
                            err);
  }

  RangeLint out;
  std::vector<std::string> files;
  std::vector<const LineSet*> touched;
  DiffFiles parsed = ParseDiff(*diff);
  for (std::string& file : parsed.textless) {
    if (text::HasSuffix(file, ".go")) out.textless.push_back(std::move(file));
  }
  for (const auto& [file, lines] : parsed.hunks) {
    if (!text::HasSuffix(file, ".go")) continue;
    if (!text::HasPrefix(path::Join({root, file}), root + "/")) {
      out.outside.push_back(file);
      continue;
    }
    files.push_back(file);
    touched.push_back(&lines);
  }

  const std::string head = rangeHead(range);
  if (head.empty()) {
    for (size_t i = 0; i < files.size(); ++i) {
      Result<std::string> src = fs::ReadFile(path::Join({root, files[i]}));
      if (src) out.results.push_back(LintWithTouched(files[i], *src, *touched[i], &cfg));
    }
    return out;
  }
  auto blobs = workspace::ReadBlobs(root, head, files);
  if (!blobs) return Error::Wrap("read blobs at " + head, blobs.error());
  for (size_t i = 0; i < files.size(); ++i) {
    std::optional<std::string>& src = (*blobs)[i];
    if (src) out.results.push_back(LintWithTouched(files[i], *src, *touched[i], &cfg));
    src.reset();
  }
  return out;
}

std::optional<LintResult> LintEditedFile(const std::string& file, std::string_view src, const RulesConfig& cfg) {
  std::optional<workspace::WorkTree> tree = workspace::FindWorkTree(path::Dir(file));
  if (!tree) return std::nullopt;
  Result<bool> tracked = workspace::IsTracked(*tree, file);
  if (!tracked) return std::nullopt;
  if (!*tracked) return LintDiff(file, "", src, &cfg);
  // The committed bytes against the bytes on disk: git converts nothing and
  // runs no filter or driver on the way.
  Result<std::optional<std::string>> committed = workspace::HeadBlob(*tree, file);
  if (!committed) return std::nullopt;
  return LintWithTouched(file, src, ChangedLines(committed->value_or(""), src), &cfg);
}

}  // namespace nuv::golint
