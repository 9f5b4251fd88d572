#include "goparse/scanner.h"

#include <cstring>

#include "base/path.h"
#include "base/text.h"
#include "goparse/unicode13.h"

namespace nuv::goparse {

namespace {

bool IsDecimal(char c) { return c >= '0' && c <= '9'; }
bool IsOctal(char c) { return c >= '0' && c <= '7'; }
bool IsHex(char c) { return IsDecimal(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
int HexValue(char c) {
  if (IsDecimal(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

struct Keyword {
  std::string_view text;
  Token tok;
};

constexpr Keyword kKeywords[] = {
    {"break", Token::Break},   {"case", Token::Case},         {"chan", Token::Chan},
    {"const", Token::Const},   {"continue", Token::Continue}, {"default", Token::Default},
    {"defer", Token::Defer},   {"else", Token::Else},         {"fallthrough", Token::Fallthrough},
    {"for", Token::For},       {"func", Token::Func},         {"go", Token::Go},
    {"goto", Token::Goto},     {"if", Token::If},             {"import", Token::Import},
    {"interface", Token::Interface}, {"map", Token::Map},     {"package", Token::Package},
    {"range", Token::Range},   {"return", Token::Return},     {"select", Token::Select},
    {"struct", Token::Struct}, {"switch", Token::Switch},     {"type", Token::Type},
    {"var", Token::Var},
};

Token LookupKeyword(std::string_view s) {
  // Keywords are 2 to 11 lower-case letters; compare only candidates of the
  // same length and first letter.
  if (s.size() < 2 || s.size() > 11 || s[0] < 'b' || s[0] > 'v') return Token::Ident;
  for (const Keyword& k : kKeywords) {
    if (k.text.size() == s.size() && k.text[0] == s[0] && k.text == s) return k.tok;
  }
  return Token::Ident;
}

// decimal_digits = decimal_digit { [ "_" ] decimal_digit } and its kin:
// digits of the class, single underscores only between two of them. With
// leading_underscore, one underscore may also come first (after a prefix).
bool MatchDigits(std::string_view s, bool (*is_digit)(char), bool leading_underscore) {
  size_t i = 0;
  if (leading_underscore && i < s.size() && s[i] == '_') i++;
  if (i >= s.size() || !is_digit(s[i])) return false;
  for (i++; i < s.size(); i++) {
    if (s[i] == '_') {
      i++;
      if (i >= s.size() || !is_digit(s[i])) return false;
    } else if (!is_digit(s[i])) {
      return false;
    }
  }
  return true;
}

bool IsBinaryDigit(char c) { return c == '0' || c == '1'; }

// exponent = ( "e" | "E" | "p" | "P" ) [ "+" | "-" ] decimal_digits, the
// letter already removed.
bool MatchExponent(std::string_view s) {
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) s.remove_prefix(1);
  return MatchDigits(s, IsDecimal, false);
}

// Checks a number literal against the language's literal grammar.
bool ValidNumber(std::string_view s) {
  bool imaginary = false;
  if (!s.empty() && s.back() == 'i') {
    imaginary = true;
    s.remove_suffix(1);
  }
  if (s.size() >= 2 && s[0] == '0') {
    char p = static_cast<char>(s[1] | 0x20);
    if (p == 'b' || p == 'o') {
      return MatchDigits(s.substr(2), p == 'b' ? IsBinaryDigit : IsOctal, true);
    }
    if (p == 'x') {
      std::string_view m = s.substr(2);
      size_t e = m.find_first_of("pP");
      std::string_view exp;
      if (e != std::string_view::npos) {
        exp = m.substr(e + 1);
        m = m.substr(0, e);
        if (!MatchExponent(exp)) return false;
      }
      size_t dot = m.find('.');
      if (dot == std::string_view::npos) return MatchDigits(m, IsHex, true);
      if (e == std::string_view::npos) return false;  // a hex mantissa needs a 'p' exponent
      std::string_view whole = m.substr(0, dot);
      std::string_view frac = m.substr(dot + 1);
      if (whole.empty()) return MatchDigits(frac, IsHex, false);
      return MatchDigits(whole, IsHex, true) && (frac.empty() || MatchDigits(frac, IsHex, false));
    }
  }
  // Decimal forms.
  size_t e = s.find_first_of("eEpP");
  if (e != std::string_view::npos) {
    if ((s[e] | 0x20) == 'p') return false;
    if (!MatchExponent(s.substr(e + 1))) return false;
  }
  std::string_view m = s.substr(0, e);
  size_t dot = m.find('.');
  if (dot != std::string_view::npos) {
    std::string_view whole = m.substr(0, dot);
    std::string_view frac = m.substr(dot + 1);
    if (whole.empty()) return MatchDigits(frac, IsDecimal, false);
    return MatchDigits(whole, IsDecimal, false) && (frac.empty() || MatchDigits(frac, IsDecimal, false));
  }
  if (e != std::string_view::npos || imaginary) return MatchDigits(m, IsDecimal, false);
  if (m.size() > 1 && m[0] == '0') return MatchDigits(m.substr(1), IsOctal, true);
  return MatchDigits(m, IsDecimal, false);
}

// A run of decimal digits (leading zeros allowed); the value saturates.
bool ParseDigits(std::string_view s, int64_t* out) {
  if (s.empty()) return false;
  int64_t v = 0;
  for (char c : s) {
    if (!IsDecimal(c)) return false;
    v = v > (int64_t{1} << 40) ? v : v * 10 + (c - '0');
  }
  *out = v;
  return true;
}

// Line and column numbers of a line directive lie in [1, 2^30).
constexpr int64_t kMaxLineNumber = (int64_t{1} << 30) - 1;

}  // namespace

Scanner::Scanner(std::string_view src, std::string_view file, std::string_view dir, Sinks sinks)
    : src_(src),
      file_(file),
      dir_(dir),
      comments_(*sinks.comments),
      directives_(*sinks.directives),
      owned_(*sinks.owned) {
  if (src_.size() >= 3 && src_.substr(0, 3) == "\xEF\xBB\xBF") off_ = 3;  // byte order mark
}

void Scanner::Fail(uint32_t offset, std::string msg) const { throw ScanError{offset, std::move(msg)}; }

char32_t Scanner::DecodeAt(uint32_t i, uint32_t* size) const {
  size_t sz = 1;
  char32_t r = text::DecodeRune(src_, i, &sz);
  *size = static_cast<uint32_t>(sz);
  return r;
}

// Validates the multi-byte character at i and returns its length.
uint32_t Scanner::CheckedMultibyte(uint32_t i) const {
  uint32_t size = 1;
  char32_t r = DecodeAt(i, &size);
  if (r == 0xFFFD && size == 1) Fail(i, "illegal UTF-8 encoding");
  if (r == 0xFEFF) Fail(i, "illegal byte order mark");
  return size;
}

void Scanner::CheckChar(uint32_t i) const {
  unsigned char c = static_cast<unsigned char>(src_[i]);
  if (c == 0) Fail(i, "illegal character NUL");
  if (c >= 0x80) CheckedMultibyte(i);
}

void Scanner::Next() {
  const uint32_t n = static_cast<uint32_t>(src_.size());
  const char* s = src_.data();
  for (;;) {
    while (off_ < n) {
      char c = s[off_];
      if (c == ' ' || c == '\t' || c == '\r') {
        off_++;
      } else if (c == '\n') {
        if (insert_semi_) {
          insert_semi_ = false;
          tok_ = Token::Semicolon;
          tok_off_ = off_;
          lit_ = "\n";
          off_++;
          return;
        }
        off_++;
      } else {
        break;
      }
    }
    if (off_ >= n) {
      tok_off_ = n;
      if (insert_semi_) {
        insert_semi_ = false;
        tok_ = Token::Semicolon;
        lit_ = "\n";
        return;
      }
      tok_ = Token::Eof;
      lit_ = {};
      return;
    }
    const uint32_t start = off_;
    const char c = s[off_];
    if (c == '/' && off_ + 1 < n && (s[off_ + 1] == '/' || s[off_ + 1] == '*')) {
      if (insert_semi_ && CommentRunsToLineEnd(start)) {
        insert_semi_ = false;
        tok_ = Token::Semicolon;
        tok_off_ = start;
        lit_ = "\n";
        return;
      }
      ScanComment(start);
      continue;
    }
    tok_off_ = start;
    lit_ = {};
    bool semi = false;
    auto op = [&](Token t, uint32_t len) {
      tok_ = t;
      off_ += len;
    };
    auto at = [&](uint32_t k) -> char { return off_ + k < n ? s[off_ + k] : '\0'; };
    if (IsAsciiLetter(c) || static_cast<unsigned char>(c) >= 0x80) {
      if (static_cast<unsigned char>(c) >= 0x80) {
        uint32_t size = CheckedMultibyte(off_);
        char32_t r = DecodeAt(off_, &size);
        if (!text::IsLetter(r) || AssignedAfterUnicode13(r)) {
          Fail(off_, "invalid character " + text::Quote(std::string(src_.substr(off_, size))) +
                         " in identifier");
        }
      }
      ScanIdentifier();
      tok_ = LookupKeyword(lit_);
      semi = tok_ == Token::Ident || tok_ == Token::Break || tok_ == Token::Continue ||
             tok_ == Token::Fallthrough || tok_ == Token::Return;
    } else if (IsDecimal(c) || (c == '.' && IsDecimal(at(1)))) {
      ScanNumber();
      semi = true;
    } else {
      switch (c) {
        case '"':
          ScanString();
          semi = true;
          break;
        case '`':
          ScanRawString();
          semi = true;
          break;
        case '\'':
          ScanRune();
          semi = true;
          break;
        case '.':
          if (at(1) == '.' && at(2) == '.') {
            op(Token::Ellipsis, 3);
          } else {
            op(Token::Period, 1);
          }
          break;
        case ',': op(Token::Comma, 1); break;
        case ';':
          op(Token::Semicolon, 1);
          lit_ = ";";
          break;
        case '(': op(Token::LParen, 1); break;
        case ')': op(Token::RParen, 1); semi = true; break;
        case '[': op(Token::LBrack, 1); break;
        case ']': op(Token::RBrack, 1); semi = true; break;
        case '{': op(Token::LBrace, 1); break;
        case '}': op(Token::RBrace, 1); semi = true; break;
        case ':':
          if (at(1) == '=') op(Token::Define, 2); else op(Token::Colon, 1);
          break;
        case '~': op(Token::Tilde, 1); break;
        case '+':
          if (at(1) == '+') {
            op(Token::Inc, 2);
            semi = true;
          } else if (at(1) == '=') {
            op(Token::AddAssign, 2);
          } else {
            op(Token::Add, 1);
          }
          break;
        case '-':
          if (at(1) == '-') {
            op(Token::Dec, 2);
            semi = true;
          } else if (at(1) == '=') {
            op(Token::SubAssign, 2);
          } else {
            op(Token::Sub, 1);
          }
          break;
        case '*': if (at(1) == '=') op(Token::MulAssign, 2); else op(Token::Mul, 1); break;
        case '/': if (at(1) == '=') op(Token::QuoAssign, 2); else op(Token::Quo, 1); break;
        case '%': if (at(1) == '=') op(Token::RemAssign, 2); else op(Token::Rem, 1); break;
        case '^': if (at(1) == '=') op(Token::XorAssign, 2); else op(Token::Xor, 1); break;
        case '<':
          if (at(1) == '-') {
            op(Token::Arrow, 2);
          } else if (at(1) == '<') {
            if (at(2) == '=') op(Token::ShlAssign, 3); else op(Token::Shl, 2);
          } else if (at(1) == '=') {
            op(Token::Leq, 2);
          } else {
            op(Token::Lss, 1);
          }
          break;
        case '>':
          if (at(1) == '>') {
            if (at(2) == '=') op(Token::ShrAssign, 3); else op(Token::Shr, 2);
          } else if (at(1) == '=') {
            op(Token::Geq, 2);
          } else {
            op(Token::Gtr, 1);
          }
          break;
        case '=': if (at(1) == '=') op(Token::Eql, 2); else op(Token::Assign, 1); break;
        case '!': if (at(1) == '=') op(Token::Neq, 2); else op(Token::Not, 1); break;
        case '&':
          if (at(1) == '^') {
            if (at(2) == '=') op(Token::AndNotAssign, 3); else op(Token::AndNot, 2);
          } else if (at(1) == '=') {
            op(Token::AndAssign, 2);
          } else if (at(1) == '&') {
            op(Token::LAnd, 2);
          } else {
            op(Token::And, 1);
          }
          break;
        case '|':
          if (at(1) == '|') op(Token::LOr, 2); else if (at(1) == '=') op(Token::OrAssign, 2); else op(Token::Or, 1);
          break;
        default:
          CheckChar(off_);
          Fail(off_, "illegal character " + text::Quote(std::string(1, c)));
      }
    }
    insert_semi_ = semi;
    return;
  }
}

bool Scanner::CommentRunsToLineEnd(uint32_t from) const {
  const uint32_t n = static_cast<uint32_t>(src_.size());
  uint32_t i = from;
  for (;;) {
    if (i + 1 < n && src_[i] == '/' && src_[i + 1] == '/') return true;
    if (i + 1 < n && src_[i] == '/' && src_[i + 1] == '*') {
      size_t end = src_.find("*/", i + 2);
      if (end == std::string_view::npos) return true;
      if (src_.substr(i, end - i).find('\n') != std::string_view::npos) return true;
      i = static_cast<uint32_t>(end + 2);
      while (i < n && (src_[i] == ' ' || src_[i] == '\t' || src_[i] == '\r')) i++;
      if (i >= n || src_[i] == '\n') return true;
      continue;
    }
    return false;
  }
}

void Scanner::ScanComment(uint32_t start) {
  const uint32_t n = static_cast<uint32_t>(src_.size());
  const char* s = src_.data();
  uint32_t end;
  bool has_cr = false;
  bool line_comment = s[start + 1] == '/';
  if (line_comment) {
    const void* nl = std::memchr(s + start, '\n', n - start);
    end = nl ? static_cast<uint32_t>(static_cast<const char*>(nl) - s) : n;
    for (uint32_t i = start + 2; i < end; i++) {
      unsigned char c = static_cast<unsigned char>(s[i]);
      if (c == 0) {
        CheckChar(i);
      } else if (c >= 0x80) {
        i += CheckedMultibyte(i) - 1;
      } else if (c == '\r') {
        has_cr = true;
      }
    }
    off_ = end;  // the newline is handled by Next
  } else {
    size_t close = src_.find("*/", start + 2);
    uint32_t limit = close == std::string_view::npos ? n : static_cast<uint32_t>(close);
    for (uint32_t i = start + 2; i < limit; i++) {
      unsigned char c = static_cast<unsigned char>(s[i]);
      if (c == 0) {
        CheckChar(i);
      } else if (c >= 0x80) {
        i += CheckedMultibyte(i) - 1;
      } else if (c == '\r') {
        has_cr = true;
      }
    }
    if (close == std::string_view::npos) Fail(start, "comment not terminated");
    end = limit + 2;
    off_ = end;
  }
  std::string_view text = src_.substr(start, end - start);
  if (has_cr) {
    std::string stripped;
    stripped.reserve(text.size());
    for (char c : text) {
      if (c != '\r') stripped += c;
    }
    owned_.push_back(std::move(stripped));
    text = owned_.back();
  }
  comments_.push_back(Comment{start + 1, text});
  if (line_comment) {
    if ((start == 0 || s[start - 1] == '\n') && src_.substr(start, 7) == "//line ") {
      // The directive reads the raw text; only a carriage return before the
      // line end is dropped.
      std::string_view raw = src_.substr(start, end - start);
      if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
      LineDirectiveAt(start, end, raw, true);
    }
  } else if (src_.substr(start, 7) == "/*line ") {
    LineDirectiveAt(start, end, src_.substr(start, end - start), false);
  }
}

// A line directive is "//line " at the start of a line or "/*line "
// anywhere, followed by [filename:]line[:column]. Once the comment holds a
// colon, the numbers must be valid.
void Scanner::LineDirectiveAt(uint32_t start, uint32_t end, std::string_view comment, bool line_comment) {
  // The directive governs the text from the next line (//line) or from just
  // after the comment (/*line*/).
  uint32_t applies_at = line_comment ? end + 1 : end;
  std::string_view text = comment.substr(7);
  if (!line_comment) text.remove_suffix(2);
  if (line_comment && applies_at > src_.size()) applies_at = static_cast<uint32_t>(src_.size());
  size_t i = text.rfind(':');
  if (i == std::string_view::npos) return;
  uint32_t text_off = start + 7;
  int64_t n = 0;
  if (!ParseDigits(text.substr(i + 1), &n)) {
    Fail(text_off + static_cast<uint32_t>(i) + 1, "invalid line number: " + std::string(text.substr(i + 1)));
  }
  std::string_view name = text.substr(0, i);
  int64_t line = n, col = 0;
  size_t line_at = i + 1;
  size_t j = name.rfind(':');
  int64_t m = 0;
  if (j != std::string_view::npos && ParseDigits(name.substr(j + 1), &m)) {
    line = m;
    col = n;
    line_at = j + 1;
    name = name.substr(0, j);
    if (col == 0 || col > kMaxLineNumber) {
      Fail(text_off + static_cast<uint32_t>(i) + 1, "invalid column number: " + std::string(text.substr(i + 1)));
    }
  }
  if (line == 0 || line > kMaxLineNumber) {
    Fail(text_off + static_cast<uint32_t>(line_at), "invalid line number: " + std::string(text.substr(line_at, i - line_at + (col == 0 ? text.size() : 0))));
  }
  std::string filename(name);
  if (filename.empty() && col != 0) {
    filename = directives_.empty() ? file_ : directives_.back().filename;
  } else if (!filename.empty()) {
    filename = path::Clean(filename);
    if (filename[0] != '/') filename = path::Join({dir_, filename});
  }
  if (applies_at >= src_.size()) return;
  if (!directives_.empty() && applies_at <= directives_.back().offset) return;
  directives_.push_back(LineDirective{applies_at, std::move(filename), static_cast<int>(line), static_cast<int>(col)});
}

void Scanner::ScanIdentifier() {
  const uint32_t n = static_cast<uint32_t>(src_.size());
  const char* s = src_.data();
  uint32_t start = off_;
  while (off_ < n) {
    char c = s[off_];
    if (IsAsciiLetter(c) || IsDecimal(c)) {
      off_++;
    } else if (static_cast<unsigned char>(c) >= 0x80) {
      uint32_t size = CheckedMultibyte(off_);
      char32_t r = DecodeAt(off_, &size);
      if ((!text::IsLetter(r) && !text::IsDigit(r)) || AssignedAfterUnicode13(r)) break;
      off_ += size;
    } else {
      break;
    }
  }
  lit_ = src_.substr(start, off_ - start);
}

void Scanner::ScanNumber() {
  const uint32_t n = static_cast<uint32_t>(src_.size());
  const char* s = src_.data();
  uint32_t start = off_;
  auto at = [&](uint32_t i) -> char { return i < n ? s[i] : '\0'; };
  bool hex = false;
  if (s[off_] != '.') {
    if (s[off_] == '0') {
      char p = static_cast<char>(at(off_ + 1) | 0x20);
      if (p == 'x' || p == 'o' || p == 'b') {
        hex = p == 'x';
        off_ += 2;
      }
    }
    while (off_ < n && ((hex ? IsHex(s[off_]) : IsDecimal(s[off_])) || s[off_] == '_')) off_++;
  }
  if (at(off_) == '.') {
    off_++;
    while (off_ < n && ((hex ? IsHex(s[off_]) : IsDecimal(s[off_])) || s[off_] == '_')) off_++;
  }
  char e = static_cast<char>(at(off_) | 0x20);
  if (e == 'e' || e == 'p') {
    off_++;
    if (at(off_) == '+' || at(off_) == '-') off_++;
    while (off_ < n && (IsDecimal(s[off_]) || s[off_] == '_')) off_++;
  }
  if (at(off_) == 'i') off_++;
  lit_ = src_.substr(start, off_ - start);
  if (!ValidNumber(lit_)) Fail(start, "invalid number literal " + std::string(lit_));
  tok_ = lit_.back() == 'i' ? Token::Imag
         : (lit_.find('.') != std::string_view::npos ||
            (!hex && lit_.find_first_of("eE") != std::string_view::npos) ||
            lit_.find_first_of("pP") != std::string_view::npos)
             ? Token::Float
             : Token::Int;
}

void Scanner::ScanEscape(char quote) {
  // off_ is at the backslash.
  const uint32_t n = static_cast<uint32_t>(src_.size());
  const char* s = src_.data();
  uint32_t start = off_;
  off_++;
  if (off_ >= n) Fail(start, "escape sequence not terminated");
  char c = s[off_];
  int digits = 0, base = 0;
  uint32_t max = 0;
  switch (c) {
    case 'a': case 'b': case 'f': case 'n': case 'r': case 't': case 'v': case '\\':
      off_++;
      return;
    case '0': case '1': case '2': case '3': case '4': case '5': case '6': case '7':
      digits = 3, base = 8, max = 255;
      break;
    case 'x':
      off_++;
      digits = 2, base = 16, max = 255;
      break;
    case 'u':
      off_++;
      digits = 4, base = 16, max = 0x10FFFF;
      break;
    case 'U':
      off_++;
      digits = 8, base = 16, max = 0x10FFFF;
      break;
    default:
      if (c == quote) {
        off_++;
        return;
      }
      CheckChar(off_);
      Fail(start, c == '\n' ? "escape sequence not terminated" : "unknown escape sequence");
  }
  uint32_t v = 0;
  for (int k = 0; k < digits; k++) {
    if (off_ >= n) Fail(start, "escape sequence not terminated");
    char d = s[off_];
    bool ok = base == 8 ? IsOctal(d) : IsHex(d);
    if (!ok) {
      CheckChar(off_);
      Fail(off_, "illegal character in escape sequence");
    }
    v = v * static_cast<uint32_t>(base) + static_cast<uint32_t>(HexValue(d));
    off_++;
  }
  if (v > max || (v >= 0xD800 && v < 0xE000)) {
    Fail(start, "escape sequence is invalid Unicode code point");
  }
}

void Scanner::ScanString() {
  const uint32_t n = static_cast<uint32_t>(src_.size());
  const char* s = src_.data();
  uint32_t start = off_++;
  for (;;) {
    if (off_ >= n) Fail(start, "string literal not terminated");
    unsigned char c = static_cast<unsigned char>(s[off_]);
    if (c == '"') {
      off_++;
      break;
    }
    if (c == '\n') Fail(start, "string literal not terminated");
    if (c == '\\') {
      ScanEscape('"');
    } else if (c == 0) {
      CheckChar(off_);
    } else if (c >= 0x80) {
      off_ += CheckedMultibyte(off_);
    } else {
      off_++;
    }
  }
  tok_ = Token::String;
  lit_ = src_.substr(start, off_ - start);
}

void Scanner::ScanRawString() {
  const uint32_t n = static_cast<uint32_t>(src_.size());
  const char* s = src_.data();
  uint32_t start = off_++;
  bool has_cr = false;
  for (;;) {
    if (off_ >= n) Fail(start, "raw string literal not terminated");
    unsigned char c = static_cast<unsigned char>(s[off_]);
    if (c == '`') {
      off_++;
      break;
    }
    if (c == 0) CheckChar(off_);
    if (c >= 0x80) {
      off_ += CheckedMultibyte(off_);
      continue;
    }
    if (c == '\r') has_cr = true;
    off_++;
  }
  tok_ = Token::String;
  lit_ = src_.substr(start, off_ - start);
  if (has_cr) {
    std::string stripped;
    stripped.reserve(lit_.size());
    for (char c : lit_) {
      if (c != '\r') stripped += c;
    }
    owned_.push_back(std::move(stripped));
    lit_ = owned_.back();
  }
}

void Scanner::ScanRune() {
  const uint32_t n = static_cast<uint32_t>(src_.size());
  const char* s = src_.data();
  uint32_t start = off_++;
  int count = 0;
  for (;;) {
    if (off_ >= n) Fail(start, "rune literal not terminated");
    unsigned char c = static_cast<unsigned char>(s[off_]);
    if (c == '\'') {
      off_++;
      break;
    }
    if (c == '\n') Fail(start, "rune literal not terminated");
    if (c == '\\') {
      ScanEscape('\'');
    } else if (c == 0) {
      CheckChar(off_);
    } else if (c >= 0x80) {
      off_ += CheckedMultibyte(off_);
    } else {
      off_++;
    }
    count++;
  }
  if (count != 1) Fail(start, "illegal rune literal");
  tok_ = Token::Char;
  lit_ = src_.substr(start, off_ - start);
}

}  // namespace nuv::goparse
