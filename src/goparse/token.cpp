/*
 * Two stateless lookups over the token enum: one gives the spelling of a token, the other its
 * strength as a binary operator. The name table is indexed by the enumerator's numeric value, so
 * its entries must stand in the same order as the enum.
 */
#include "goparse/token.h"

namespace nuv::goparse {

std::string_view TokenString(Token t) {
  static constexpr std::string_view kNames[] = {
      "ILLEGAL", "EOF",      "COMMENT",   "IDENT", "INT",     "FLOAT",       "IMAG",   "CHAR",   "STRING", "+",
      "-",       "*",        "/",         "%",     "&",       "|",           "^",      "<<",     ">>",     "&^",
      "+=",      "-=",       "*=",        "/=",    "%=",      "&=",          "|=",     "^=",     "<<=",    ">>=",
      "&^=",     "&&",       "||",        "<-",    "++",      "--",          "==",     "<",      ">",      "=",
      "!",       "!=",       "<=",        ">=",    ":=",      "...",         "(",      "[",      "{",      ",",
      ".",       ")",        "]",         "}",     ";",       ":",           "~",      "break",  "case",   "chan",
      "const",   "continue", "default",   "defer", "else",    "fallthrough", "for",    "func",   "go",     "goto",
      "if",      "import",   "interface", "map",   "package", "range",       "return", "select", "struct", "switch",
      "type",    "var",
  };
  // Compares counts only: a token added without a name stops the build, two names in swapped
  // places do not.
  static_assert(sizeof(kNames) / sizeof(kNames[0]) == static_cast<size_t>(Token::kCount));
  auto i = static_cast<size_t>(t);
  // kCount and larger values get "?" instead of reading past the table.
  return i < static_cast<size_t>(Token::kCount) ? kNames[i] : "?";
}

int Precedence(Token t) {
  switch (t) {
    case Token::kLOr: return 1;
    case Token::kLAnd: return 2;
    case Token::kEql:
    case Token::kNeq:
    case Token::kLss:
    case Token::kLeq:
    case Token::kGtr:
    case Token::kGeq: return 3;
    case Token::kAdd:
    case Token::kSub:
    case Token::kOr:
    case Token::kXor: return 4;
    case Token::kMul:
    case Token::kQuo:
    case Token::kRem:
    case Token::kShl:
    case Token::kShr:
    case Token::kAnd:
    case Token::kAndNot: return 5;
    // Assignments, := and the purely unary ! and ~ land here, below the weakest operator, || at 1.
    default: return 0;
  }
}

}  // namespace nuv::goparse
