#include "base/text.h"

#include <algorithm>

#include "base/unicode_tables.h"

namespace nuv::text {

namespace {

constexpr char32_t kRuneError = 0xFFFD;
constexpr char kHex[] = "0123456789abcdef";

bool InRanges(const tables::RuneRange* table, size_t n, char32_t r) {
  const tables::RuneRange* end = table + n;
  const tables::RuneRange* it =
      std::lower_bound(table, end, r, [](const tables::RuneRange& rr, char32_t v) { return rr.hi < v; });
  return it != end && it->lo <= r;
}

bool IsASCII(std::string_view s) {
  for (unsigned char c : s) {
    if (c >= 0x80) return false;
  }
  return true;
}

void AppendHex(std::string* out, uint32_t v, int digits) {
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out->push_back(kHex[(v >> shift) & 0xF]);
}

// Go's appendEscapedRune for a double-quoted, non-ASCII-only quote.
void AppendEscapedRune(std::string* out, char32_t r) {
  if (r == '"' || r == '\\') {
    out->push_back('\\');
    out->push_back(static_cast<char>(r));
    return;
  }
  if (IsPrint(r)) {
    AppendRune(out, r);
    return;
  }
  switch (r) {
    case '\a': *out += "\\a"; return;
    case '\b': *out += "\\b"; return;
    case '\f': *out += "\\f"; return;
    case '\n': *out += "\\n"; return;
    case '\r': *out += "\\r"; return;
    case '\t': *out += "\\t"; return;
    case '\v': *out += "\\v"; return;
    default: break;
  }
  if (r < ' ' || r == 0x7F) {
    *out += "\\x";
    AppendHex(out, r, 2);
  } else if (r < 0x10000) {
    *out += "\\u";
    AppendHex(out, r, 4);
  } else {
    *out += "\\U";
    AppendHex(out, r, 8);
  }
}

}  // namespace

char32_t DecodeRune(std::string_view s, size_t i, size_t* size) {
  const size_t n = s.size() - i;
  const auto b = [&](size_t k) { return static_cast<unsigned char>(s[i + k]); };
  *size = 1;
  if (n == 0) return kRuneError;
  const unsigned char c0 = b(0);
  if (c0 < 0x80) return c0;
  const auto cont = [&](size_t k, unsigned char lo = 0x80, unsigned char hi = 0xBF) {
    return k < n && b(k) >= lo && b(k) <= hi;
  };
  if (c0 >= 0xC2 && c0 <= 0xDF) {
    if (!cont(1)) return kRuneError;
    *size = 2;
    return (char32_t(c0 & 0x1F) << 6) | (b(1) & 0x3F);
  }
  if (c0 >= 0xE0 && c0 <= 0xEF) {
    unsigned char lo = 0x80, hi = 0xBF;
    if (c0 == 0xE0) lo = 0xA0;
    if (c0 == 0xED) hi = 0x9F;  // no surrogates
    if (!cont(1, lo, hi) || !cont(2)) return kRuneError;
    *size = 3;
    return (char32_t(c0 & 0x0F) << 12) | (char32_t(b(1) & 0x3F) << 6) | (b(2) & 0x3F);
  }
  if (c0 >= 0xF0 && c0 <= 0xF4) {
    unsigned char lo = 0x80, hi = 0xBF;
    if (c0 == 0xF0) lo = 0x90;
    if (c0 == 0xF4) hi = 0x8F;
    if (!cont(1, lo, hi) || !cont(2) || !cont(3)) return kRuneError;
    *size = 4;
    return (char32_t(c0 & 0x07) << 18) | (char32_t(b(1) & 0x3F) << 12) | (char32_t(b(2) & 0x3F) << 6) | (b(3) & 0x3F);
  }
  return kRuneError;
}

char32_t DecodeLastRune(std::string_view s, size_t* size) {
  *size = 1;
  if (s.empty()) return kRuneError;
  const size_t end = s.size();
  if (static_cast<unsigned char>(s[end - 1]) < 0x80) return static_cast<unsigned char>(s[end - 1]);
  const size_t lim = end >= 4 ? end - 4 : 0;
  size_t start = end - 1;
  while (start > lim && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
  char32_t r = DecodeRune(s, start, size);
  if (start + *size != end) {
    *size = 1;
    return kRuneError;
  }
  return r;
}

void AppendRune(std::string* out, char32_t r) {
  if (r > 0x10FFFF || (r >= 0xD800 && r <= 0xDFFF)) r = kRuneError;
  if (r < 0x80) {
    out->push_back(static_cast<char>(r));
  } else if (r < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (r >> 6)));
    out->push_back(static_cast<char>(0x80 | (r & 0x3F)));
  } else if (r < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (r >> 12)));
    out->push_back(static_cast<char>(0x80 | ((r >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (r & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (r >> 18)));
    out->push_back(static_cast<char>(0x80 | ((r >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((r >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (r & 0x3F)));
  }
}

bool ValidUTF8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      ++i;
      continue;
    }
    size_t size;
    if (DecodeRune(s, i, &size) == kRuneError && size == 1) return false;
    i += size;
  }
  return true;
}

size_t RuneCount(std::string_view s) {
  size_t n = 0;
  for (size_t i = 0; i < s.size(); ++n) {
    size_t size;
    DecodeRune(s, i, &size);
    i += size;
  }
  return n;
}

bool IsSpace(char32_t r) {
  if (r <= 0xFF) return r == ' ' || (r >= '\t' && r <= '\r') || r == 0x85 || r == 0xA0;
  return r == 0x1680 || (r >= 0x2000 && r <= 0x200A) || r == 0x2028 || r == 0x2029 || r == 0x202F || r == 0x205F ||
         r == 0x3000;
}

bool IsPrint(char32_t r) {
  if (r < 0x80) return r >= 0x20 && r < 0x7F;
  return InRanges(tables::kPrint, tables::kPrintSize, r);
}

bool IsLetter(char32_t r) {
  if (r < 0x80) return (r | 0x20) >= 'a' && (r | 0x20) <= 'z';
  return InRanges(tables::kLetter, tables::kLetterSize, r);
}

bool IsDigit(char32_t r) {
  if (r < 0x80) return r >= '0' && r <= '9';
  return InRanges(tables::kDigit, tables::kDigitSize, r);
}

char32_t ToLower(char32_t r) {
  if (r < 0x80) return (r >= 'A' && r <= 'Z') ? r + 32 : r;
  const tables::LowerRun* end = tables::kLower + tables::kLowerSize;
  const tables::LowerRun* it =
      std::lower_bound(tables::kLower, end, r, [](const tables::LowerRun& run, char32_t v) { return run.hi < v; });
  if (it == end || r < it->lo || (r - it->lo) % it->stride != 0) return r;
  return static_cast<char32_t>(static_cast<int64_t>(r) + it->delta);
}

std::string Quote(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 2);
  out.push_back('"');
  for (size_t i = 0; i < s.size();) {
    size_t size = 1;
    char32_t r = static_cast<unsigned char>(s[i]);
    if (r >= 0x80) r = DecodeRune(s, i, &size);
    if (size == 1 && r == kRuneError) {
      out += "\\x";
      AppendHex(&out, static_cast<unsigned char>(s[i]), 2);
    } else {
      AppendEscapedRune(&out, r);
    }
    i += size;
  }
  out.push_back('"');
  return out;
}

namespace {

std::string Escape(std::string_view s, bool keep_lines) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    const auto byte = static_cast<unsigned char>(s[i]);
    if ((byte >= ' ' && byte < 0x7F) || (keep_lines && (byte == '\n' || byte == '\t'))) {
      out.push_back(s[i++]);
      continue;
    }
    size_t size = 1;
    char32_t r = byte < 0x80 ? byte : DecodeRune(s, i, &size);
    if (size == 1 && r == kRuneError) {
      out += "\\x";
      AppendHex(&out, byte, 2);
    } else if (r < ' ' || (r >= 0x7F && r < 0xA0)) {
      AppendEscapedRune(&out, r);
    } else {
      out.append(s.substr(i, size));
    }
    i += size;
  }
  return out;
}

}  // namespace

std::string Printable(std::string_view s) { return Escape(s, false); }
std::string PrintableLines(std::string_view s) { return Escape(s, true); }

std::string TrimSpace(std::string_view s) {
  size_t start = 0;
  while (start < s.size()) {
    size_t size;
    char32_t r = DecodeRune(s, start, &size);
    if (!IsSpace(r)) break;
    start += size;
  }
  size_t stop = s.size();
  while (stop > start) {
    size_t size;
    char32_t r = DecodeLastRune(s.substr(0, stop), &size);
    if (!IsSpace(r)) break;
    stop -= size;
  }
  return std::string(s.substr(start, stop - start));
}

std::string ToLower(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  if (IsASCII(s)) {
    for (char c : s) out.push_back((c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c);
    return out;
  }
  // Like Go's strings.Map: invalid bytes come out as U+FFFD.
  for (size_t i = 0; i < s.size();) {
    size_t size;
    char32_t r = DecodeRune(s, i, &size);
    AppendRune(&out, ToLower(r));
    i += size;
  }
  return out;
}

std::string TrimRight(std::string_view s, std::string_view cutset) {
  std::vector<char32_t> runes;
  for (size_t i = 0; i < cutset.size();) {
    size_t size;
    runes.push_back(DecodeRune(cutset, i, &size));
    i += size;
  }
  size_t stop = s.size();
  while (stop > 0) {
    size_t size;
    char32_t r = DecodeLastRune(s.substr(0, stop), &size);
    if (std::find(runes.begin(), runes.end(), r) == runes.end()) break;
    stop -= size;
  }
  return std::string(s.substr(0, stop));
}

std::string TrimLeft(std::string_view s, std::string_view cutset) {
  std::vector<char32_t> runes;
  for (size_t i = 0; i < cutset.size();) {
    size_t size;
    runes.push_back(DecodeRune(cutset, i, &size));
    i += size;
  }
  size_t start = 0;
  while (start < s.size()) {
    size_t size;
    char32_t r = DecodeRune(s, start, &size);
    if (std::find(runes.begin(), runes.end(), r) == runes.end()) break;
    start += size;
  }
  return std::string(s.substr(start));
}

bool HasPrefix(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

bool HasSuffix(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

std::vector<std::string> Split(std::string_view s, std::string_view sep) {
  std::vector<std::string> out;
  if (sep.empty()) {
    // Go splits into UTF-8 sequences.
    for (size_t i = 0; i < s.size();) {
      size_t size;
      DecodeRune(s, i, &size);
      out.emplace_back(s.substr(i, size));
      i += size;
    }
    return out;
  }
  size_t start = 0;
  for (size_t at; (at = s.find(sep, start)) != std::string_view::npos; start = at + sep.size()) {
    out.emplace_back(s.substr(start, at - start));
  }
  out.emplace_back(s.substr(start));
  return out;
}

std::vector<std::string> Fields(std::string_view s) {
  std::vector<std::string> out;
  size_t i = 0;
  size_t field = std::string_view::npos;
  while (i < s.size()) {
    size_t size = 1;
    char32_t r = static_cast<unsigned char>(s[i]);
    if (r >= 0x80) r = DecodeRune(s, i, &size);
    if (IsSpace(r)) {
      if (field != std::string_view::npos) out.emplace_back(s.substr(field, i - field));
      field = std::string_view::npos;
    } else if (field == std::string_view::npos) {
      field = i;
    }
    i += size;
  }
  if (field != std::string_view::npos) out.emplace_back(s.substr(field));
  return out;
}

std::string JoinStrings(const std::vector<std::string>& parts, std::string_view sep) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += sep;
    out += parts[i];
  }
  return out;
}

LineCol LineColumn(std::string_view s, size_t offset) {
  offset = std::min(offset, s.size());
  const std::string_view before = s.substr(0, offset);
  const size_t nl = before.rfind('\n');
  LineCol at;
  at.line = 1 + static_cast<size_t>(std::count(before.begin(), before.end(), '\n'));
  at.col = nl == std::string_view::npos ? offset + 1 : offset - nl;
  return at;
}

}  // namespace nuv::text
