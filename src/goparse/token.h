// Go tokens: the lexical classes the scanner produces and the operators the
// syntax tree records (BinaryExpr::op, AssignStmt::tok, ...).
#pragma once

#include <cstdint>
#include <string_view>

namespace nuv::goparse {

enum class Token : uint8_t {
  kIllegal,
  kEof,
  kComment,

  // literals
  kIdent,
  kInt,
  kFloat,
  kImag,
  kChar,
  kString,

  // operators and delimiters
  kAdd,     // +
  kSub,     // -
  kMul,     // *
  kQuo,     // /
  kRem,     // %
  kAnd,     // &
  kOr,      // |
  kXor,     // ^
  kShl,     // <<
  kShr,     // >>
  kAndNot,  // &^

  kAddAssign,     // +=
  kSubAssign,     // -=
  kMulAssign,     // *=
  kQuoAssign,     // /=
  kRemAssign,     // %=
  kAndAssign,     // &=
  kOrAssign,      // |=
  kXorAssign,     // ^=
  kShlAssign,     // <<=
  kShrAssign,     // >>=
  kAndNotAssign,  // &^=

  kLAnd,   // &&
  kLOr,    // ||
  kArrow,  // <-
  kInc,    // ++
  kDec,    // --

  kEql,     // ==
  kLss,     // <
  kGtr,     // >
  kAssign,  // =
  kNot,     // !

  kNeq,       // !=
  kLeq,       // <=
  kGeq,       // >=
  kDefine,    // :=
  kEllipsis,  // ...

  kLParen,     // (
  kLBrack,     // [
  kLBrace,     // {
  kComma,      // ,
  kPeriod,     // .
  kRParen,     // )
  kRBrack,     // ]
  kRBrace,     // }
  kSemicolon,  // ;
  kColon,      // :
  kTilde,      // ~

  // keywords
  kBreak,
  kCase,
  kChan,
  kConst,
  kContinue,
  kDefault,
  kDefer,
  kElse,
  kFallthrough,
  kFor,
  kFunc,
  kGo,
  kGoto,
  kIf,
  kImport,
  kInterface,
  kMap,
  kPackage,
  kRange,
  kReturn,
  kSelect,
  kStruct,
  kSwitch,
  kType,
  kVar,

  kCount
};

// The token's source text for operators and keywords ("+", "func"), a class
// name for the others ("IDENT", "EOF").
std::string_view TokenString(Token t);

// Binary operator precedence (5 highest .. 1 lowest), 0 for non-operators.
int Precedence(Token t);

inline bool IsKeyword(Token t) { return t >= Token::kBreak && t <= Token::kVar; }
inline bool IsLiteral(Token t) { return t >= Token::kIdent && t <= Token::kString; }

}  // namespace nuv::goparse
