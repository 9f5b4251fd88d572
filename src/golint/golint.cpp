// The lint engine: generated-file detection, one parse, the rules in table
// order, then the touched-line and configuration demotions.
#include "golint/golint.h"

#include "base/text.h"
#include "golint/patterns.h"
#include "golint/rules.h"
#include "golint/touched.h"
#include "goparse/parser.h"

namespace nuv::golint {

namespace {

constexpr size_t kMaxHeaderLine = 1024 * 1024;

void demoteUntouched(std::vector<Finding>* findings, const LineSet* touched, bool touched_known) {
  for (Finding& f : *findings) {
    if (f.tier != Tier::kBlock) continue;
    if (!touched_known || (touched != nullptr && !touched->contains(f.line))) f.tier = Tier::kWarn;
  }
}

LintResult Skipped(std::string_view path, const char* reason) {
  LintResult r;
  r.skipped = Skip{std::string(path), reason};
  return r;
}

}  // namespace

const char* TierText(Tier t) { return t == Tier::kBlock ? "block" : "warn"; }

bool LintResult::HasBlock() const {
  for (const Finding& f : findings) {
    if (f.tier == Tier::kBlock) return true;
  }
  return false;
}

json::Record ToJSON(const Finding& f) {
  json::Record r;
  r["rule"] = f.rule;
  r["file"] = f.file;
  r["line"] = f.line;
  r["col"] = f.col;
  r["tier"] = TierText(f.tier);
  r["message"] = f.message;
  r["convention"] = f.convention;
  return r;
}

json::Record ToJSON(const Skip& s) {
  json::Record r;
  r["file"] = s.file;
  r["reason"] = s.reason;
  return r;
}

bool IsGenerated(std::string_view path, std::string_view src) {
  size_t slash = path.rfind('/');
  std::string_view base = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (text::HasSuffix(base, ".pb.go") || text::HasSuffix(base, "_mock.go")) return true;
  if (path.find("/mocks/") != std::string_view::npos || text::HasPrefix(path, "mocks/")) return true;
  size_t pos = 0;
  while (pos < src.size()) {
    size_t nl = src.find('\n', pos);
    size_t end = nl == std::string_view::npos ? src.size() : nl;
    std::string_view line = src.substr(pos, end - pos);
    if (line.size() >= kMaxHeaderLine) return false;
    pos = nl == std::string_view::npos ? src.size() : nl + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (text::HasPrefix(line, "package ")) return false;
    if (RE2::PartialMatch(re2::StringPiece(line.data(), line.size()), generatedHeaderRe())) return true;
  }
  return false;
}

namespace {

// Fills each finding's line_text from src (lines split at line feeds).
void AttachLines(std::vector<Finding>* findings, std::string_view src) {
  if (findings->empty()) return;
  std::vector<std::string_view> lines;
  for (size_t pos = 0; pos <= src.size();) {
    size_t nl = src.find('\n', pos);
    if (nl == std::string_view::npos) nl = src.size();
    lines.push_back(src.substr(pos, nl - pos));
    pos = nl + 1;
  }
  for (Finding& f : *findings) {
    if (f.line >= 1 && static_cast<size_t>(f.line) <= lines.size()) f.line_text = lines[f.line - 1];
  }
}

}  // namespace

LintResult lint(std::string_view path, std::string_view src, const LineSet* touched, bool touched_known,
                const RulesConfig* cfg) {
  if (IsGenerated(path, src)) return Skipped(path, "generated");
  nuv::Result<goparse::File> file = goparse::ParseFile(path, src);
  if (!file) return Skipped(path, "parse-error");
  FileContext ctx = FileContext::From(path, *file);

  LintResult r;
  for (const Rule& row : rules()) {
    for (Finding& f : row.Check(ctx)) {
      f.rule = row.ID;
      f.tier = row.tier;
      f.convention = row.Convention;
      f.file = std::string(path);
      r.findings.push_back(std::move(f));
    }
  }
  AttachLines(&r.findings, src);
  demoteUntouched(&r.findings, touched, touched_known);
  applyConfig(&r.findings, cfg);
  return r;
}

LintResult Lint(std::string_view path, std::string_view src, const RulesConfig* cfg) {
  return lint(path, src, nullptr, true, cfg);
}

LintResult LintWithTouched(std::string_view path, std::string_view src, const LineSet& touched,
                           const RulesConfig* cfg) {
  return lint(path, src, &touched, true, cfg);
}

LintResult LintDiff(std::string_view path, std::string_view old_src, std::string_view new_src, const RulesConfig* cfg) {
  Touched t = touchedLines(old_src, new_src);
  return lint(path, new_src, t.known ? &t.lines : nullptr, t.known, cfg);
}

}  // namespace nuv::golint
