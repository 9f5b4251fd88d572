#include "speccontext/match_internal.h"

namespace nuv::speccontext {

namespace {

bool IsUpper(char c) { return c >= 'A' && c <= 'Z'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLowerAlnum(char c) { return (c >= 'a' && c <= 'z') || IsDigit(c); }
// \s of RE2 and Go: ASCII blanks only.
bool IsRegexSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

// [A-Z][A-Z0-9]+-[0-9]+ at s[*i]; advances *i past it. No backtracking is
// needed: neither class contains the byte that follows it.
bool IssueKey(std::string_view s, size_t* i) {
  size_t j = *i;
  if (j >= s.size() || !IsUpper(s[j])) return false;
  size_t start = ++j;
  while (j < s.size() && (IsUpper(s[j]) || IsDigit(s[j]))) ++j;
  if (j == start || j >= s.size() || s[j] != '-') return false;
  start = ++j;
  while (j < s.size() && IsDigit(s[j])) ++j;
  if (j == start) return false;
  *i = j;
  return true;
}

}  // namespace

bool IsConformingBranch(std::string_view name) {
  size_t i;
  if (name.starts_with("feature/")) {
    i = 8;
  } else if (name.starts_with("bugfix/") || name.starts_with("hotfix/")) {
    i = 7;
  } else {
    return false;
  }
  if (!IssueKey(name, &i)) return false;
  // (-[a-z0-9]+)+ up to the end.
  if (i >= name.size()) return false;
  while (i < name.size()) {
    if (name[i] != '-') return false;
    size_t start = ++i;
    while (i < name.size() && IsLowerAlnum(name[i])) ++i;
    if (i == start) return false;
  }
  return true;
}

bool HasIssuePrefix(std::string_view message) {
  size_t i = 0;
  return IssueKey(message, &i) && message.substr(i, 2) == ": ";
}

bool IsDataLayerPath(std::string_view path) {
  // ".*" cannot cross a newline: the directory must stand after the last one.
  if (!path.ends_with(".go")) return false;
  size_t nl = path.rfind('\n');
  size_t from = nl == std::string_view::npos ? 0 : nl + 1;
  size_t go = path.size() - 3;
  for (std::string_view dir : {"/core/model/", "/core/dto/", "/infra/repository/"}) {
    size_t at = path.find(dir, from);
    if (at != std::string_view::npos && at + dir.size() <= go) return true;
  }
  return false;
}

std::string RemoveWhySuffix(std::string_view line) {
  // The match ends in ")*" followed only by blanks; the body between "*(why:"
  // and that ")*" holds no newline; before "*(why:" come spaces, one optional
  // em dash and spaces. The leftmost "*(why:" that qualifies gives the
  // leftmost match.
  size_t end = line.size();
  while (end > 0 && IsRegexSpace(line[end - 1])) --end;
  if (end < 2 || line.substr(end - 2, 2) != ")*") return std::string(line);
  size_t close = end - 2;
  size_t nl = line.rfind('\n', close);
  size_t from = nl == std::string_view::npos ? 0 : nl + 1;
  size_t why = line.find("*(why:", from);
  if (why == std::string_view::npos || why + 6 > close) return std::string(line);
  size_t start = why;
  while (start > 0 && line[start - 1] == ' ') --start;
  constexpr std::string_view kDash = "—";
  if (start >= kDash.size() && line.substr(start - kDash.size(), kDash.size()) == kDash) {
    start -= kDash.size();
    while (start > 0 && line[start - 1] == ' ') --start;
  }
  return std::string(line.substr(0, start));
}

}  // namespace nuv::speccontext
