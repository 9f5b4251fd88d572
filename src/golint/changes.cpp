#include "golint/changes.h"

#include <re2/re2.h>

#include "base/fs.h"
#include "base/path.h"
#include "base/text.h"
#include "golint/hunks.h"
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
  HunkMap hunks = ParseUnifiedHunks(*diff);
  for (const auto& [file, lines] : hunks) {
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
  Result<bool> inside = workspace::InsideWorkTree(path::Dir(file));
  if (!inside || !*inside) return std::nullopt;
  Result<bool> tracked = workspace::IsTracked(file);
  if (!tracked) return std::nullopt;
  if (!*tracked) return LintDiff(file, "", src, &cfg);
  Result<std::string> diff = workspace::DiffAgainstHead(file);
  if (!diff) return std::nullopt;
  LineSet touched;
  for (const auto& [name, lines] : ParseUnifiedHunks(*diff)) touched.insert(lines.begin(), lines.end());
  return LintWithTouched(file, src, touched, &cfg);
}

}  // namespace nuv::golint
