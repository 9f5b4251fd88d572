#include "golint/hunks.h"

#include <algorithm>
#include <climits>
#include <optional>

#include "base/text.h"
#include "golint/patterns.h"

namespace nuv::golint {

namespace {

constexpr size_t kMaxDiffLine = 4 * 1024 * 1024;

// Unquotes a name git wrote in C style ("b/caf\303\251.go"); nullopt when
// the quoting is malformed.
std::optional<std::string> UnquoteC(std::string_view s) {
  if (s.size() < 2 || s.front() != '"' || s.back() != '"') return std::nullopt;
  std::string out;
  for (size_t i = 1; i + 1 < s.size(); ++i) {
    char c = s[i];
    if (c == '"') return std::nullopt;
    if (c != '\\') {
      out += c;
      continue;
    }
    if (++i + 1 >= s.size()) return std::nullopt;
    c = s[i];
    switch (c) {
      case 'a': out += '\a'; break;
      case 'b': out += '\b'; break;
      case 't': out += '\t'; break;
      case 'n': out += '\n'; break;
      case 'v': out += '\v'; break;
      case 'f': out += '\f'; break;
      case 'r': out += '\r'; break;
      case '"': out += '"'; break;
      case '\\': out += '\\'; break;
      default: {
        if (c < '0' || c > '3' || i + 3 >= s.size()) return std::nullopt;
        int v = 0;
        for (int j = 0; j < 3; ++j, ++i) {
          char d = s[i];
          if (d < '0' || d > '7') return std::nullopt;
          v = v * 8 + (d - '0');
        }
        --i;
        out += static_cast<char>(v);
      }
    }
  }
  return out;
}

// The file a "+++ " header names, or "" for a deleted file.
std::string NewSideName(std::string_view rest) {
  if (!rest.empty() && rest.back() == '\t') rest.remove_suffix(1);
  std::string unquoted;
  if (!rest.empty() && rest.front() == '"') {
    if (auto u = UnquoteC(rest)) {
      unquoted = std::move(*u);
      rest = unquoted;
    }
  }
  if (text::HasPrefix(rest, "b/")) rest.remove_prefix(2);
  if (rest == "/dev/null") return "";
  return std::string(rest);
}

long ParseCount(std::string_view digits) {
  long v = 0;
  for (char c : digits) {
    v = v * 10 + (c - '0');
    if (v > INT_MAX) return INT_MAX;
  }
  return v;
}

// The old-side line count of a hunk header already matched by hunkHeaderRe.
long OldCount(std::string_view line) {
  size_t i = 4;  // after "@@ -"
  while (i < line.size() && line[i] >= '0' && line[i] <= '9') ++i;
  if (i >= line.size() || line[i] != ',') return 1;
  size_t start = ++i;
  while (i < line.size() && line[i] >= '0' && line[i] <= '9') ++i;
  return ParseCount(line.substr(start, i - start));
}

// The new side of the names in "Binary files <old> and <new> differ"; "" for
// a deleted file. A quoted new name is the last quoted token; otherwise an
// unrenamed file splits into equal halves "a/<p> and b/<p>".
std::string BinaryNewSide(std::string_view names) {
  constexpr std::string_view kAnd = " and ";
  size_t at = std::string_view::npos;
  if (!names.empty() && names.back() == '"') {
    at = names.rfind(" and \"");
  } else if (const size_t n = names.size(); n > kAnd.size() && (n - kAnd.size()) % 2 == 0 &&
                                            names.substr((n - kAnd.size()) / 2, kAnd.size()) == kAnd) {
    at = (n - kAnd.size()) / 2;
  } else {
    at = names.rfind(kAnd);
  }
  if (at == std::string_view::npos) return "";
  return NewSideName(names.substr(at + kAnd.size()));
}

}  // namespace

HunkMap ParseUnifiedHunks(std::string_view diff) { return ParseDiff(diff).hunks; }

DiffFiles ParseDiff(std::string_view diff) {
  DiffFiles files;
  HunkMap& hunks = files.hunks;
  std::optional<std::string> current;
  long old_left = 0, new_left = 0;  // body lines of the current hunk still to come
  // A hunk's new-side lines all stand in the diff after its header, so no
  // header can touch more lines than remain: a lying count stays cheap.
  long lines_left = static_cast<long>(std::count(diff.begin(), diff.end(), '\n'));
  if (!diff.empty() && diff.back() != '\n') ++lines_left;
  size_t pos = 0;
  while (pos < diff.size()) {
    --lines_left;
    size_t nl = diff.find('\n', pos);
    size_t end = nl == std::string_view::npos ? diff.size() : nl;
    std::string_view line = diff.substr(pos, end - pos);
    if (line.size() >= kMaxDiffLine) break;
    pos = nl == std::string_view::npos ? diff.size() : nl + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

    if (old_left > 0 || new_left > 0) {
      char c = line.empty() ? ' ' : line.front();
      if (c == '+' && new_left > 0) {
        --new_left;
        continue;
      }
      if (c == '-' && old_left > 0) {
        --old_left;
        continue;
      }
      if (c == ' ' && old_left > 0 && new_left > 0) {
        --old_left;
        --new_left;
        continue;
      }
      if (c == '\\') continue;  // "\ No newline at end of file"
      old_left = new_left = 0;  // the counts were wrong: read the line as a header
    }

    if (text::HasPrefix(line, "+++ ")) {
      std::string name = NewSideName(line.substr(4));
      if (name.empty()) {
        current.reset();
      } else {
        current = std::move(name);
      }
      continue;
    }
    constexpr std::string_view kBinary = "Binary files ", kDiffer = " differ";
    if (line.size() >= kBinary.size() + kDiffer.size() && text::HasPrefix(line, kBinary) &&
        text::HasSuffix(line, kDiffer)) {
      current.reset();
      std::string name = BinaryNewSide(line.substr(kBinary.size(), line.size() - kBinary.size() - kDiffer.size()));
      if (!name.empty()) files.textless.push_back(std::move(name));
      continue;
    }
    if (!current) continue;
    re2::StringPiece start_text, count_text;  // count_text has no data when absent
    if (!RE2::PartialMatch(re2::StringPiece(line.data(), line.size()), hunkHeaderRe(), &start_text, &count_text)) {
      continue;
    }
    long start = ParseCount(std::string_view(start_text.data(), start_text.size()));
    long count = count_text.data() == nullptr ? 1 : ParseCount(std::string_view(count_text.data(), count_text.size()));
    old_left = OldCount(line);
    new_left = count;
    if (count == 0) continue;
    LineSet& set = hunks[*current];
    for (long i = 0; i < std::min(count, lines_left) && start + i <= INT_MAX; ++i) {
      set.insert(set.end(), static_cast<int>(start + i));
    }
  }
  return files;
}

}  // namespace nuv::golint
