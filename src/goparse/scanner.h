// The Go scanner: turns source text into tokens.
//
// It inserts semicolons at line ends as the language requires, keeps every
// comment, records //line and /*line*/ directives
// and reports the first lexical error through ScanError. Every byte of the
// text is examined: NUL, invalid UTF-8 and a byte order mark anywhere but at
// the very start are errors, also inside comments and literals.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "goparse/ast.h"
#include "goparse/token.h"

namespace nuv::goparse {

// Thrown inside the module only; ParseFile turns it into an Error.
struct ScanError {
  uint32_t offset;
  std::string msg;
};

// A line directive: from `offset` on, positions count from `line` (and
// `column` when non-zero) in `filename`.
struct LineDirective {
  uint32_t offset;
  std::string filename;
  int line;
  int column;
};

class Scanner {
 public:
  // src must stay alive as long as the scanner and the views it returns.
  // dir is the directory of the file (relative directive file names are
  // joined to it); file is the file's name (the filename of a directive that
  // gives a column but no file name before any other directive).
  // Comments, directives and rewritten texts are appended to the given sinks.
  struct Sinks {
    std::vector<Comment>* comments;
    std::vector<LineDirective>* directives;
    std::deque<std::string>* owned;  // texts with carriage returns removed
  };
  Scanner(std::string_view src, std::string_view file, std::string_view dir, Sinks sinks);

  // Advances to the next token (comments go to the sink).
  void Next();

  Token Tok() const { return tok_; }
  uint32_t Offset() const { return tok_off_; }
  Pos TokPos() const { return tok_off_ + 1; }
  // Literal text for identifiers and literals; "\n" for an inserted semicolon.
  std::string_view Lit() const { return lit_; }

  [[noreturn]] void Fail(uint32_t offset, std::string msg) const;

 private:
  bool ScanToken();
  void ScanComment(uint32_t start);
  bool CommentRunsToLineEnd(uint32_t from) const;
  void LineDirectiveAt(uint32_t start, uint32_t end, std::string_view comment, bool line_comment);
  void ScanIdentifier();
  void ScanNumber();
  int ScanQuoted(char quote, Token tok, const char* what);
  void ScanRawString();
  void ScanEscape(char quote);
  bool CheckText(uint32_t from, uint32_t to) const;
  std::string_view WithoutCarriageReturns(std::string_view text);
  char At(uint32_t i) const { return i < src_.size() ? src_[i] : '\0'; }
  char32_t DecodeAt(uint32_t i, uint32_t* size) const;
  void CheckChar(uint32_t i) const;
  uint32_t CheckedMultibyte(uint32_t i) const;

  std::string_view src_;
  std::string file_;
  std::string dir_;
  uint32_t off_ = 0;
  bool insert_semi_ = false;

  Token tok_ = Token::kIllegal;
  uint32_t tok_off_ = 0;
  std::string_view lit_;

  std::vector<Comment>& comments_;
  std::vector<LineDirective>& directives_;
  std::deque<std::string>& owned_;
};

}  // namespace nuv::goparse
