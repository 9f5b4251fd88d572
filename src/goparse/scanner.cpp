/*
 * Turns Go source text into tokens, one per call of Next, which leaves the kind in tok_, the
 * zero-based start in tok_off_ and the text in lit_. Next skips blanks and comments, then
 * ScanToken picks a reader by the first character. The flag ScanToken returns waits in
 * insert_semi_ until the following call, where it decides whether a line end becomes a semicolon.
 * Comments, line directives and texts rewritten without carriage returns go to the caller's lists
 * along the way. The first problem throws a ScanError with its byte offset. Literals are checked
 * but not decoded.
 */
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
// Expects a character that passed IsHex or IsOctal; anything else falls through to the last line
// and gives a meaningless value.
int HexValue(char c) {
  if (IsDecimal(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

struct Keyword {
  std::string_view text;
  Token tok;
};

// The search is linear, so the order is free. A new entry shorter than 2 or longer than 11
// letters, or starting outside 'b' to 'v', would be turned away by the quick test in LookupKeyword
// before this table is read.
constexpr Keyword kKeywords[] = {
    {"break", Token::kBreak},
    {"case", Token::kCase},
    {"chan", Token::kChan},
    {"const", Token::kConst},
    {"continue", Token::kContinue},
    {"default", Token::kDefault},
    {"defer", Token::kDefer},
    {"else", Token::kElse},
    {"fallthrough", Token::kFallthrough},
    {"for", Token::kFor},
    {"func", Token::kFunc},
    {"go", Token::kGo},
    {"goto", Token::kGoto},
    {"if", Token::kIf},
    {"import", Token::kImport},
    {"interface", Token::kInterface},
    {"map", Token::kMap},
    {"package", Token::kPackage},
    {"range", Token::kRange},
    {"return", Token::kReturn},
    {"select", Token::kSelect},
    {"struct", Token::kStruct},
    {"switch", Token::kSwitch},
    {"type", Token::kType},
    {"var", Token::kVar},
};

Token LookupKeyword(std::string_view s) {
  // Keywords are 2 to 11 lower-case letters; compare only candidates of the
  // same length and first letter.
  if (s.size() < 2 || s.size() > 11 || s[0] < 'b' || s[0] > 'v') return Token::kIdent;
  for (const Keyword& k : kKeywords) {
    if (k.text.size() == s.size() && k.text[0] == s[0] && k.text == s) return k.tok;
  }
  return Token::kIdent;
}

bool IsBinary(char c) { return c == '0' || c == '1'; }

// decimal_digits = decimal_digit { [ "_" ] decimal_digit } and its kin for
// the other bases: digits of the base, single underscores only between two
// of them. With leading_underscore, one underscore may also come first
// (after a prefix).
bool WellFormedDigits(std::string_view s, int base, bool leading_underscore) {
  // Any base other than 2, 8 or 10 is treated as 16.
  bool (*is_digit)(char) = base == 2 ? IsBinary : base == 8 ? IsOctal : base == 10 ? IsDecimal : IsHex;
  size_t i = 0;
  if (leading_underscore && i < s.size() && s[i] == '_') i++;
  if (i >= s.size() || !is_digit(s[i])) return false;
  // An underscore must be followed at once by a digit, so "1__0" fails at its second underscore
  // and "1_" fails at the end of the text.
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

// A run of decimal digits (leading zeros allowed); the value saturates.
bool ParseDigits(std::string_view s, int64_t* out) {
  if (s.empty()) return false;
  int64_t v = 0;
  for (char c : s) {
    if (!IsDecimal(c)) return false;
    // Once v exceeds 2^40 it stays put, which keeps the multiplication far from overflow while
    // still leaving a value above kMaxLineNumber. The loop goes on, because a later non-digit must
    // still make the whole text invalid.
    v = v > (int64_t{1} << 40) ? v : v * 10 + (c - '0');
  }
  *out = v;
  return true;
}

// Line and column numbers of a line directive lie in [1, 2^30).
constexpr int64_t kMaxLineNumber = (int64_t{1} << 30) - 1;

}  // namespace

// The sink pointers are dereferenced here and must not be null. Tokens and comments are views into
// src, so its text has to outlive them.
Scanner::Scanner(std::string_view src, std::string_view file, std::string_view dir, Sinks sinks)
    : src_(src),
      file_(file),
      dir_(dir),
      comments_(*sinks.comments),
      directives_(*sinks.directives),
      owned_(*sinks.owned) {
  // One mark is skipped, and offsets still count its three bytes. A second one reaches
  // CheckedMultibyte and is an error.
  if (src_.size() >= 3 && src_.substr(0, 3) == "\xEF\xBB\xBF") off_ = 3;  // byte order mark
}

// Does not return. Callers rely on that: ScanToken, for one, ends its operator switch with a call
// to Fail and no return value.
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
  // The size tells a decoding error from a genuine U+FFFD in the text: the bytes EF BF BD decode
  // to the same rune with size 3 and are accepted.
  if (r == 0xFFFD && size == 1) Fail(i, "illegal UTF-8 encoding");
  if (r == 0xFEFF) Fail(i, "illegal byte order mark");
  return size;
}

// Needs i inside the source. Other readers call it just before raising their own error, so that a
// NUL or broken UTF-8 is reported as such and not as, say, an unknown escape.
void Scanner::CheckChar(uint32_t i) const {
  unsigned char c = static_cast<unsigned char>(src_[i]);
  if (c == 0) Fail(i, "illegal character NUL");
  if (c >= 0x80) CheckedMultibyte(i);
}

void Scanner::Next() {
  const uint32_t n = static_cast<uint32_t>(src_.size());
  for (;;) {
    // Blanks; a line end only when no semicolon is due there.
    while (off_ < n &&
           (src_[off_] == ' ' || src_[off_] == '\t' || src_[off_] == '\r' || (src_[off_] == '\n' && !insert_semi_))) {
      off_++;
    }
    const bool comment = At(off_) == '/' && (At(off_ + 1) == '/' || At(off_ + 1) == '*');
    // The end of the input counts as a line end too, so a last line without a newline still gets
    // its semicolon, and the call after that returns kEof.
    if (insert_semi_ && (off_ >= n || src_[off_] == '\n' || (comment && CommentRunsToLineEnd(off_)))) {
      // The semicolon that ends the line. A comment is read after it.
      insert_semi_ = false;
      tok_ = Token::kSemicolon;
      tok_off_ = off_;
      // This text sets an implied semicolon apart from a written one, whose lit_ is ";".
      lit_ = "\n";
      if (off_ < n && src_[off_] == '\n') off_++;
      return;
    }
    if (comment) {
      ScanComment(off_);
      continue;
    }
    tok_off_ = off_;
    lit_ = {};
    if (off_ >= n) {
      tok_ = Token::kEof;
      return;
    }
    // After ":=" this is false, so a following newline is skipped as a blank; after an identifier
    // it is true, and the newline becomes a semicolon.
    insert_semi_ = ScanToken();
    return;
  }
}

// Reads the token at off_; returns whether a line end after it ends the
// statement.
bool Scanner::ScanToken() {
  const char c = src_[off_];
  if (IsAsciiLetter(c) || static_cast<unsigned char>(c) >= 0x80) {
    // The first character needs a stricter test than the later ones: ScanIdentifier also accepts
    // Unicode digits, which may not start a name.
    if (static_cast<unsigned char>(c) >= 0x80) {
      uint32_t size = CheckedMultibyte(off_);
      char32_t r = DecodeAt(off_, &size);
      if (!text::IsLetter(r) || AssignedAfterUnicode13(r)) {
        Fail(off_, "invalid character " + text::Quote(std::string(src_.substr(off_, size))) + " in identifier");
      }
    }
    ScanIdentifier();
    // Of the keywords, just these four can end a statement. After any other, such as "func", a
    // newline is a plain blank.
    tok_ = LookupKeyword(lit_);
    return tok_ == Token::kIdent || tok_ == Token::kBreak || tok_ == Token::kContinue || tok_ == Token::kFallthrough ||
           tok_ == Token::kReturn;
  }
  // A period starts a number if a digit follows, so ".5" is one literal while ".x" is a period and
  // an identifier.
  if (IsDecimal(c) || (c == '.' && IsDecimal(At(off_ + 1)))) {
    ScanNumber();
    return true;
  }
  switch (c) {
    case '"': ScanQuoted('"', Token::kString, "string literal"); return true;
    case '\'':
      // The count of characters rejects both '' (0) and 'ab' (2). An escape such as '\377' counts
      // as one.
      if (ScanQuoted('\'', Token::kChar, "rune literal") != 1) Fail(tok_off_, "illegal rune literal");
      return true;
    case '`': ScanRawString(); return true;
    default: break;
  }
  // Operators: the longest that matches.
  const char c1 = At(off_ + 1), c2 = At(off_ + 2);
  // The value returned becomes insert_semi_; it is true for ")", "]", "}", "++" and "--".
  auto op = [&](Token t, uint32_t len, bool ends_statement = false) {
    tok_ = t;
    off_ += len;
    return ends_statement;
  };
  // op, op= (the assignment form of a binary operator).
  auto op_assign = [&](Token t, Token assign) { return c1 == '=' ? op(assign, 2) : op(t, 1); };
  // The pairs ":=", "==" and "!=" have the same shape as "+=" and so go through op_assign as well.
  // Apart from ";", operators leave lit_ empty, as Next set it.
  switch (c) {
    case '.': return c1 == '.' && c2 == '.' ? op(Token::kEllipsis, 3) : op(Token::kPeriod, 1);
    case ',': return op(Token::kComma, 1);
    case ';': lit_ = ";"; return op(Token::kSemicolon, 1);
    case '(': return op(Token::kLParen, 1);
    case ')': return op(Token::kRParen, 1, true);
    case '[': return op(Token::kLBrack, 1);
    case ']': return op(Token::kRBrack, 1, true);
    case '{': return op(Token::kLBrace, 1);
    case '}': return op(Token::kRBrace, 1, true);
    case ':': return op_assign(Token::kColon, Token::kDefine);
    case '~': return op(Token::kTilde, 1);
    case '+': return c1 == '+' ? op(Token::kInc, 2, true) : op_assign(Token::kAdd, Token::kAddAssign);
    case '-': return c1 == '-' ? op(Token::kDec, 2, true) : op_assign(Token::kSub, Token::kSubAssign);
    case '*': return op_assign(Token::kMul, Token::kMulAssign);
    case '/': return op_assign(Token::kQuo, Token::kQuoAssign);
    case '%': return op_assign(Token::kRem, Token::kRemAssign);
    case '^': return op_assign(Token::kXor, Token::kXorAssign);
    case '=': return op_assign(Token::kAssign, Token::kEql);
    case '!': return op_assign(Token::kNot, Token::kNeq);
    case '<':
      if (c1 == '-') return op(Token::kArrow, 2);
      // The third character is tested before settling for two, so "<<=" becomes one kShlAssign and
      // not "<<" followed by "=".
      if (c1 == '<') return c2 == '=' ? op(Token::kShlAssign, 3) : op(Token::kShl, 2);
      return op_assign(Token::kLss, Token::kLeq);
    case '>':
      if (c1 == '>') return c2 == '=' ? op(Token::kShrAssign, 3) : op(Token::kShr, 2);
      return op_assign(Token::kGtr, Token::kGeq);
    case '&':
      if (c1 == '^') return c2 == '=' ? op(Token::kAndNotAssign, 3) : op(Token::kAndNot, 2);
      if (c1 == '&') return op(Token::kLAnd, 2);
      return op_assign(Token::kAnd, Token::kAndAssign);
    case '|':
      if (c1 == '|') return op(Token::kLOr, 2);
      return op_assign(Token::kOr, Token::kOrAssign);
    // Bytes from 0x80 up went to the identifier branch, so c is ASCII here and can be quoted
    // alone.
    default: CheckChar(off_); Fail(off_, "illegal character " + text::Quote(std::string(1, c)));
  }
}

bool Scanner::CommentRunsToLineEnd(uint32_t from) const {
  const uint32_t n = static_cast<uint32_t>(src_.size());
  uint32_t i = from;
  for (;;) {
    if (i + 1 < n && src_[i] == '/' && src_[i + 1] == '/') return true;
    if (i + 1 < n && src_[i] == '/' && src_[i + 1] == '*') {
      size_t end = src_.find("*/", i + 2);
      // An unclosed comment yields the semicolon first; the next call reaches ScanComment, which
      // raises the error.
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
  const bool line_comment = src_[start + 1] == '/';
  // A line comment ends before the newline (which Next handles), a block
  // comment after its "*/".
  size_t close = line_comment ? src_.find('\n', start) : src_.find("*/", start + 2);
  uint32_t body_end = close == std::string_view::npos ? n : static_cast<uint32_t>(close);
  const bool has_cr = CheckText(start + 2, body_end);
  if (!line_comment && close == std::string_view::npos) Fail(start, "comment not terminated");
  const uint32_t end = line_comment ? body_end : body_end + 2;
  off_ = end;
  std::string_view raw = src_.substr(start, end - start);
  // Comment positions are one-based, whereas tok_off_ and the offsets given to Fail are
  // zero-based.
  comments_.push_back(Comment{start + 1, has_cr ? WithoutCarriageReturns(raw) : raw});
  if (line_comment) {
    // An indented "//line a.go:0" is an ordinary comment, so its invalid line number is not an
    // error.
    if ((start == 0 || src_[start - 1] == '\n') && raw.substr(0, 7) == "//line ") {
      // The directive reads the raw text; only a carriage return before the
      // line end is dropped.
      if (raw.back() == '\r') raw.remove_suffix(1);
      LineDirectiveAt(start, end, raw, true);
    }
  } else if (raw.substr(0, 7) == "/*line ") {
    LineDirectiveAt(start, end, raw, false);
  }
}

// Checks every character in [from, to) (NUL, UTF-8, byte order marks);
// returns whether a carriage return is among them.
bool Scanner::CheckText(uint32_t from, uint32_t to) const {
  bool has_cr = false;
  for (uint32_t i = from; i < to; i++) {
    unsigned char c = static_cast<unsigned char>(src_[i]);
    if (c == 0) {
      CheckChar(i);
    } else if (c >= 0x80) {
      // One less than the length, because the loop adds the last step itself.
      i += CheckedMultibyte(i) - 1;
    } else if (c == '\r') {
      has_cr = true;
    }
  }
  return has_cr;
}

// Comment and raw string texts drop their carriage returns; the copy lives
// as long as the file.
std::string_view Scanner::WithoutCarriageReturns(std::string_view text) {
  std::string stripped;
  stripped.reserve(text.size());
  for (char c : text) {
    if (c != '\r') stripped += c;
  }
  // The view returned points into the stored string, so the list must not move its elements when
  // it grows.
  owned_.push_back(std::move(stripped));
  return owned_.back();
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
  // A //line comment that ends the input has no newline behind it, so end + 1 would lie past the
  // text.
  if (line_comment && applies_at > src_.size()) applies_at = static_cast<uint32_t>(src_.size());
  size_t i = text.rfind(':');
  // Without a colon, as in "//line a.go", this is a plain comment and no error.
  if (i == std::string_view::npos) return;
  uint32_t text_off = start + 7;
  int64_t n = 0;
  // The last field has to be a number, whether it turns out to be a line or a column.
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
    // A written column of 0 is refused, which lets col == 0 mean "no column given" from here on.
    if (col == 0 || col > kMaxLineNumber) {
      Fail(text_off + static_cast<uint32_t>(i) + 1, "invalid column number: " + std::string(text.substr(i + 1)));
    }
  }
  if (line == 0 || line > kMaxLineNumber) {
    // With a column, i - line_at is the length of the line number. Without one, line_at is i + 1,
    // the difference wraps to -1, and adding the text size gives a length that substr cuts off at
    // the end.
    Fail(text_off + static_cast<uint32_t>(line_at),
         "invalid line number: " + std::string(text.substr(line_at, i - line_at + (col == 0 ? text.size() : 0))));
  }
  std::string filename(name);
  // ":10:3" keeps the file name in force, from the latest directive or else file_. ":10" without a
  // column leaves the name empty.
  if (filename.empty() && col != 0) {
    filename = directives_.empty() ? file_ : directives_.back().filename;
  } else if (!filename.empty()) {
    filename = path::Clean(filename);
    if (filename[0] != '/') filename = path::Join({dir_, filename});
  }
  // A directive with nothing after it is dropped, but only after its numbers have been checked.
  if (applies_at >= src_.size()) return;
  // Keeps the offsets in directives_ strictly rising.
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

// Reads the longest text that looks like a number literal (digits of the
// literal's base and underscores, a fraction, an exponent, an "i"), then
// checks its parts against the literal grammar and picks its kind.
void Scanner::ScanNumber() {
  const uint32_t start = off_;
  int base = 10;
  if (src_[off_] == '0') {
    // Setting bit 0x20 folds upper case to lower, so "0X", "0O" and "0B" work as well.
    switch (At(off_ + 1) | 0x20) {
      case 'x': base = 16; break;
      case 'o': base = 8; break;
      case 'b': base = 2; break;
    }
    if (base != 10) off_ += 2;
  }
  // Binary and octal literals also collect all decimal digits, so "0b12" is rejected as one bad
  // literal instead of splitting into two tokens.
  auto run = [&](bool hex) {
    uint32_t from = off_;
    while (off_ < src_.size() && ((hex ? IsHex(src_[off_]) : IsDecimal(src_[off_])) || src_[off_] == '_')) off_++;
    return src_.substr(from, off_ - from);
  };
  std::string_view whole = src_[off_] == '.' ? std::string_view() : run(base == 16);
  const bool dot = At(off_) == '.';
  std::string_view frac;
  if (dot) {
    off_++;
    frac = run(base == 16);
  }
  // In a hex literal the digit run has already taken any 'e', so "0x1e-2" reads as 0x1e minus 2.
  const char exp_letter = static_cast<char>(At(off_) | 0x20);
  const bool has_exp = exp_letter == 'e' || exp_letter == 'p';
  bool exp_ok = true;
  if (has_exp) {
    off_++;
    if (At(off_) == '+' || At(off_) == '-') off_++;
    // Exponent digits are decimal in every base, and "1e" fails because there are none.
    exp_ok = WellFormedDigits(run(false), 10, false);
  }
  const bool imaginary = At(off_) == 'i';
  if (imaginary) off_++;
  lit_ = src_.substr(start, off_ - start);

  // A mantissa with a fraction: "1.", ".5", "1.5" (and the hex forms).
  auto fraction_ok = [&](int b) {
    // Without digits before the point there must be some after it. "1." passes, so "1..x" reads as
    // "1." followed by ".x".
    if (whole.empty()) return WellFormedDigits(frac, b, false);
    return WellFormedDigits(whole, b, b == 16) && (frac.empty() || WellFormedDigits(frac, b, false));
  };
  bool ok = exp_ok;
  switch (base) {
    case 2:
    case 8: ok = !dot && !has_exp && WellFormedDigits(whole, base, true); break;
    case 16:  // a hex fraction needs a 'p' exponent
      // "0x1p-2" passes; "0x1.0" fails for want of an exponent.
      ok = ok && (!has_exp || exp_letter == 'p') &&
           (dot ? has_exp && fraction_ok(16) : WellFormedDigits(whole, 16, true));
      break;
    default:
      if (has_exp && exp_letter == 'p') {
        ok = false;
      } else if (dot) {
        ok = ok && fraction_ok(10);
      } else if (!has_exp && !imaginary && whole.size() > 1 && whole[0] == '0') {
        // "08" fails because 8 is no octal digit, but "08.5i" took the branch above and is
        // decimal.
        ok = WellFormedDigits(whole.substr(1), 8, true);  // 0755, 0_755
      } else {
        ok = ok && WellFormedDigits(whole, 10, false);
      }
  }
  if (!ok) Fail(start, "invalid number literal " + std::string(lit_));
  // The "i" decides first: "1.5i" is kImag, not kFloat.
  tok_ = imaginary ? Token::kImag : (dot || has_exp) ? Token::kFloat : Token::kInt;
}

// Checks one escape and leaves off_ just behind it. The value is used for range checks and then
// dropped.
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
    case 'a':
    case 'b':
    case 'f':
    case 'n':
    case 'r':
    case 't':
    case 'v':
    case '\\': off_++; return;
    case '0':
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case '6':
    // off_ stays on the first octal digit, whereas the cases below step over their letter. Three
    // digits reach 511, hence the limit: '\377' is 255 and passes, '\400' is 256 and fails.
    case '7': digits = 3, base = 8, max = 255; break;
    case 'x':
    case 'u':
    case 'U':
      off_++;
      digits = c == 'x' ? 2 : c == 'u' ? 4 : 8;
      base = 16;
      max = c == 'x' ? 255 : 0x10FFFF;
      break;
    default:
      // Just the enclosing quote may be escaped, so \' is an error in a string and \" in a rune
      // literal.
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
    // Eight hex digits fill the 32 bits exactly, so v cannot overflow before the check against
    // max.
    v = v * static_cast<uint32_t>(base) + static_cast<uint32_t>(HexValue(d));
    off_++;
  }
  if (v > max || (v >= 0xD800 && v < 0xE000)) {
    Fail(start, "escape sequence is invalid Unicode code point");
  }
}

// A string or rune literal: characters and escapes up to the closing
// quote on the same line. Returns how many characters it holds.
int Scanner::ScanQuoted(char quote, Token tok, const char* what) {
  const uint32_t n = static_cast<uint32_t>(src_.size());
  const uint32_t start = off_++;
  int count = 0;
  // The break at the closing quote skips the increment, so the quote is not counted.
  for (;; count++) {
    // The error points at the opening quote, not at the place where the line ends.
    if (off_ >= n || src_[off_] == '\n') Fail(start, std::string(what) + " not terminated");
    unsigned char c = static_cast<unsigned char>(src_[off_]);
    if (c == static_cast<unsigned char>(quote)) {
      off_++;
      break;
    }
    if (c == '\\') {
      ScanEscape(quote);
    } else if (c == 0) {
      CheckChar(off_);
    } else if (c >= 0x80) {
      off_ += CheckedMultibyte(off_);
    } else {
      off_++;
    }
  }
  tok_ = tok;
  // The text includes both quotes, with escapes as written.
  lit_ = src_.substr(start, off_ - start);
  return count;
}

void Scanner::ScanRawString() {
  const uint32_t start = off_;
  size_t close = src_.find('`', start + 1);
  uint32_t body_end =
      close == std::string_view::npos ? static_cast<uint32_t>(src_.size()) : static_cast<uint32_t>(close);
  const bool has_cr = CheckText(start + 1, body_end);
  if (close == std::string_view::npos) Fail(start, "raw string literal not terminated");
  // Must come from the source offset: once carriage returns are dropped, lit_ is shorter than the
  // literal in the text, and tok_off_ plus its size is not the end of the token.
  off_ = body_end + 1;
  tok_ = Token::kString;
  lit_ = src_.substr(start, off_ - start);
  if (has_cr) lit_ = WithoutCarriageReturns(lit_);
}

}  // namespace nuv::goparse
