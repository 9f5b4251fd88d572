// Go tokens: the lexical classes the scanner produces and the operators the
// syntax tree records (BinaryExpr::op, AssignStmt::tok, ...).
#pragma once

#include <cstdint>
#include <string_view>

namespace nuv::goparse {

enum class Token : uint8_t {
  Illegal,
  Eof,
  Comment,

  // literals
  Ident,
  Int,
  Float,
  Imag,
  Char,
  String,

  // operators and delimiters
  Add,     // +
  Sub,     // -
  Mul,     // *
  Quo,     // /
  Rem,     // %
  And,     // &
  Or,      // |
  Xor,     // ^
  Shl,     // <<
  Shr,     // >>
  AndNot,  // &^

  AddAssign,     // +=
  SubAssign,     // -=
  MulAssign,     // *=
  QuoAssign,     // /=
  RemAssign,     // %=
  AndAssign,     // &=
  OrAssign,      // |=
  XorAssign,     // ^=
  ShlAssign,     // <<=
  ShrAssign,     // >>=
  AndNotAssign,  // &^=

  LAnd,   // &&
  LOr,    // ||
  Arrow,  // <-
  Inc,    // ++
  Dec,    // --

  Eql,     // ==
  Lss,     // <
  Gtr,     // >
  Assign,  // =
  Not,     // !

  Neq,       // !=
  Leq,       // <=
  Geq,       // >=
  Define,    // :=
  Ellipsis,  // ...

  LParen,     // (
  LBrack,     // [
  LBrace,     // {
  Comma,      // ,
  Period,     // .
  RParen,     // )
  RBrack,     // ]
  RBrace,     // }
  Semicolon,  // ;
  Colon,      // :
  Tilde,      // ~

  // keywords
  Break,
  Case,
  Chan,
  Const,
  Continue,
  Default,
  Defer,
  Else,
  Fallthrough,
  For,
  Func,
  Go,
  Goto,
  If,
  Import,
  Interface,
  Map,
  Package,
  Range,
  Return,
  Select,
  Struct,
  Switch,
  Type,
  Var,

  kCount
};

// The token's source text for operators and keywords ("+", "func"), a class
// name for the others ("IDENT", "EOF").
std::string_view TokenString(Token t);

// Binary operator precedence (5 highest .. 1 lowest), 0 for non-operators.
int Precedence(Token t);

inline bool IsKeyword(Token t) { return t >= Token::Break && t <= Token::Var; }
inline bool IsLiteral(Token t) { return t >= Token::Ident && t <= Token::String; }

}  // namespace nuv::goparse
