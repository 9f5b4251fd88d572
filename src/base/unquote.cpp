// Go literal unquoting (strconv.Unquote).
#include "base/text.h"

namespace nuv::text {

namespace {

int Unhex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool ValidRune(uint32_t r) { return r <= 0x10FFFF && (r < 0xD800 || r > 0xDFFF); }

// Decodes one character of a quoted literal at s[*i] into out (strconv.UnquoteChar).
bool UnquoteChar(std::string_view s, size_t* i, char quote, std::string* out) {
  char c = s[*i];
  if (c == quote) return false;
  if (static_cast<unsigned char>(c) >= 0x80) {
    size_t size = 0;
    AppendRune(out, DecodeRune(s, *i, &size));  // invalid bytes become U+FFFD
    *i += size;
    return true;
  }
  if (c != '\\') {
    out->push_back(c);
    ++*i;
    return true;
  }
  if (*i + 1 >= s.size()) return false;
  c = s[*i + 1];
  *i += 2;
  switch (c) {
    case 'a': out->push_back('\a'); return true;
    case 'b': out->push_back('\b'); return true;
    case 'f': out->push_back('\f'); return true;
    case 'n': out->push_back('\n'); return true;
    case 'r': out->push_back('\r'); return true;
    case 't': out->push_back('\t'); return true;
    case 'v': out->push_back('\v'); return true;
    case '\\': out->push_back('\\'); return true;
    case '\'':
    case '"':
      if (c != quote) return false;
      out->push_back(c);
      return true;
    case 'x':
    case 'u':
    case 'U': {
      size_t n = c == 'x' ? 2 : c == 'u' ? 4 : 8;
      if (s.size() - *i < n) return false;
      uint32_t v = 0;
      for (size_t j = 0; j < n; ++j) {
        int x = Unhex(s[*i + j]);
        if (x < 0) return false;
        v = v << 4 | static_cast<uint32_t>(x);
      }
      *i += n;
      if (c == 'x') {
        out->push_back(static_cast<char>(v));  // a single byte, possibly not UTF-8
        return true;
      }
      if (!ValidRune(v)) return false;
      AppendRune(out, static_cast<char32_t>(v));
      return true;
    }
    default:
      if (c < '0' || c > '7' || s.size() - *i < 2) return false;
      uint32_t v = static_cast<uint32_t>(c - '0');
      for (size_t j = 0; j < 2; ++j) {
        char d = s[*i + j];
        if (d < '0' || d > '7') return false;
        v = v << 3 | static_cast<uint32_t>(d - '0');
      }
      *i += 2;
      if (v > 255) return false;
      out->push_back(static_cast<char>(v));
      return true;
  }
}

}  // namespace

std::optional<std::string> Unquote(std::string_view s) {
  if (s.size() < 2) return std::nullopt;
  const char quote = s.front();
  if (quote != s.back()) return std::nullopt;
  std::string_view body = s.substr(1, s.size() - 2);
  if (quote == '`') {
    if (body.find('`') != std::string_view::npos) return std::nullopt;
    std::string out;
    out.reserve(body.size());
    for (char c : body) {
      if (c != '\r') out.push_back(c);  // carriage returns are dropped from raw strings
    }
    return out;
  }
  if (quote != '"' && quote != '\'') return std::nullopt;
  if (quote == '"' && body.find_first_of("\\\n\"") == std::string_view::npos && ValidUTF8(body)) {
    return std::string(body);
  }
  std::string out;
  size_t i = 0;
  while (i < body.size()) {
    if (body[i] == '\n') return std::nullopt;
    if (!UnquoteChar(body, &i, quote, &out)) return std::nullopt;
    if (quote == '\'') break;  // a rune literal holds one character
  }
  if (i != body.size()) return std::nullopt;
  if (quote == '\'' && out.empty()) return std::nullopt;
  return out;
}

}  // namespace nuv::text
