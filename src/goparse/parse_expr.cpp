// Expressions.
#include "goparse/parser_impl.h"

namespace nuv::goparse::detail {

namespace {

// A type name (possibly qualified or instantiated): in the header of if,
// for and switch statements "{" after it opens the block.
bool IsTypeName(const Expr* x) {
  return x->kind == Kind::kIdent || x->kind == Kind::kSelectorExpr || x->kind == Kind::kIndexExpr ||
         x->kind == Kind::kIndexListExpr;
}

}  // namespace

// ---- expressions ----------------------------------------------------------

// A nested expression is checked even inside the unchecked start of a
// generic type declaration (see ParseTypeSpec).
const Expr* Parser::ParseExpr() {
  FlagGuard checked(check_, true);
  FlagGuard no_ellipsis(ellipsis_ok_, false);
  return ParseBinaryExpr(1);
}

// Types may stand where the grammar has expressions (conversions, make,
// new); a few places need a value and reject a bare type literal there.
const Expr* Parser::Check(const Expr* x) {
  const Expr* u = x;
  while (u->kind == Kind::kParenExpr) u = static_cast<const ParenExpr*>(u)->x;
  if (IsTypeLiteral(u->kind)) ErrorAt(u->pos, "expected expression");
  return x;
}

List<const Expr> Parser::ParseRhsList() {
  return ParseCommaList<Expr>(ParseRhs(), [this] { return ParseRhs(); });
}

const Expr* Parser::ParseBinaryExpr(int prec, const Ident* first) {
  const Expr* x = first != nullptr ? ParsePrimaryExpr(first) : ParseUnaryExpr();
  for (;;) {
    int p = Precedence(Tok());
    if (p < prec) return x;
    if (check_) Check(x);
    auto* b = New<BinaryExpr>(x->pos);
    b->x = x;
    b->op = Tok();
    b->op_pos = TokPos();
    Next();
    b->y = ParseBinaryExpr(p + 1);
    if (check_) Check(b->y);
    x = b;
  }
}

const Expr* Parser::ParseUnaryExpr() {
  DepthGuard dg(this);
  switch (Tok()) {
    case Token::kAdd:
    case Token::kSub:
    case Token::kNot:
    case Token::kXor:
    case Token::kAnd:
    case Token::kTilde: {
      auto* u = New<UnaryExpr>(TokPos());
      u->op = Tok();
      Next();
      u->x = ParseUnaryExpr();
      Check(u->x);
      return u;
    }
    case Token::kArrow: {
      Pos arrow = TokPos();
      Next();
      const Expr* x = ParseUnaryExpr();
      if (As<ChanType>(x) != nullptr) return ReceiveChanType(arrow, x);
      Check(x);
      auto* u = New<UnaryExpr>(arrow);
      u->op = Token::kArrow;
      u->x = x;
      return u;
    }
    case Token::kMul: {
      auto* s = New<StarExpr>(TokPos());
      Next();
      s->x = ParseUnaryExpr();
      return s;
    }
    default: return ParsePrimaryExpr(nullptr);
  }
}

// "<-" followed by a channel type: the arrow binds to the leftmost chan.
const Expr* Parser::ReceiveChanType(Pos arrow, const Expr* x) {
  CheckStack();
  const ChanType* t = As<ChanType>(x);
  if (t == nullptr) ErrorAt(x->pos, "expected 'chan'");
  if (t->dir == kRecv) ErrorAt(t->arrow, "expected 'chan'");
  auto* r = New<ChanType>(arrow);
  r->arrow = arrow;
  r->dir = kRecv;
  r->value = t->dir == kSend ? ReceiveChanType(t->arrow, t->value) : t->value;
  return r;
}

const Expr* Parser::ParseOperand() {
  if (Tok() == Token::kIdent) return ParseIdent();
  if (IsLiteral(Tok())) {  // numbers, runes and strings
    auto* lit = New<BasicLit>(TokPos());
    lit->tok = Tok();
    lit->value = sc_.Lit();
    Next();
    return lit;
  }
  switch (Tok()) {
    case Token::kLParen: {
      auto* p = New<ParenExpr>(TokPos());
      Next();
      FlagGuard lg(no_lit_, false);
      p->x = ParseExpr();
      p->rparen = Expect(Token::kRParen);
      return p;
    }
    case Token::kFunc: return ParseFuncTypeOrLit();
    case Token::kLBrack: {
      const Expr* t = TryType();
      auto* at = static_cast<const ArrayType*>(t);
      if (check_ && !ellipsis_ok_ && at->len != nullptr && at->len->kind == Kind::kEllipsis &&
          Tok() != Token::kLBrace) {
        ErrorAt(at->len->pos, "expected array length, found '...'");
      }
      return t;
    }
    case Token::kStruct:
    case Token::kMap:
    case Token::kChan:
    case Token::kInterface: return TryType();
    default: ErrorExpected("expression");
  }
}

const Expr* Parser::ParseFuncTypeOrLit() {
  Pos p = Expect(Token::kFunc);
  ScopeGuard sg(this, p);
  const FuncType* t = ParseFuncType(p, false);
  if (Tok() != Token::kLBrace) return t;
  auto* f = New<FuncLit>(p);
  f->type = t;
  FlagGuard lg(no_lit_, false);
  f->body = ParseBlock(false);
  return f;
}

// Expressions that a literal value "{...}" may follow as its type.
bool Parser::IsLiteralType(const Expr* x) const {
  return IsTypeName(x) || x->kind == Kind::kArrayType || x->kind == Kind::kStructType || x->kind == Kind::kMapType;
}

// Each step of the chain after the operand (selector, type assertion,
// index, call, literal value), and the look at the token that ends it, is a
// level of nesting held until the whole expression is read.
const Expr* Parser::ParsePrimaryExpr(const Expr* x) {
  if (x == nullptr) x = ParseOperand();
  for (DepthGuard levels(this);; levels.Deeper()) {
    switch (Tok()) {
      case Token::kPeriod: {
        Next();
        if (Tok() == Token::kIdent) {
          x = ParseSelector(x);
        } else if (Tok() == Token::kLParen) {
          Check(x);  // only a value has a dynamic type
          auto* ta = New<TypeAssertExpr>(x->pos);
          ta->x = x;
          ta->lparen = TokPos();
          Next();
          if (Tok() == Token::kType) {
            Next();
          } else {
            FlagGuard lg(no_lit_, false);
            ta->type = ParseType();
          }
          ta->rparen = Expect(Token::kRParen);
          x = ta;
        } else {
          ErrorExpected("selector or type assertion");
        }
        break;
      }
      case Token::kLBrack: x = ParseIndexOrSlice(x); break;
      case Token::kLParen: x = ParseCall(x); break;
      case Token::kLBrace: {
        const Expr* t = x;
        while (t->kind == Kind::kParenExpr) t = static_cast<const ParenExpr*>(t)->x;
        if (!IsLiteralType(t) || (no_lit_ && IsTypeName(t))) return x;
        if (t != x) ErrorAt(t->pos, "cannot parenthesize type in composite literal");
        x = ParseLiteralValue(x);
        break;
      }
      default: return x;
    }
  }
}

const Expr* Parser::ParseIndexOrSlice(const Expr* x) {
  Check(x);  // a type literal cannot be indexed, sliced or instantiated
  Pos lbrack = Expect(Token::kLBrack);
  FlagGuard lg(no_lit_, false);
  if (Tok() == Token::kRBrack) ErrorExpected("operand");
  const Expr* idx[3] = {nullptr, nullptr, nullptr};
  Pos colons[2] = {kNoPos, kNoPos};
  int ncolons = 0;
  if (Tok() != Token::kColon) idx[0] = ParseExpr();
  if (Tok() == Token::kColon) {
    while (Tok() == Token::kColon && ncolons < 2) {
      colons[ncolons++] = TokPos();
      Next();
      if (Tok() != Token::kColon && Tok() != Token::kRBrack && Tok() != Token::kEof) {
        idx[ncolons] = ParseRhs();
      }
    }
    Pos rbrack = Expect(Token::kRBrack);
    auto* s = New<SliceExpr>(x->pos);
    s->x = x;
    s->lbrack = lbrack;
    s->low = idx[0];
    s->high = idx[1];
    s->max = idx[2];
    s->slice3 = ncolons == 2;
    s->rbrack = rbrack;
    if (s->slice3) {
      if (idx[1] == nullptr) ErrorAt(colons[1], "middle index required in 3-index slice");
      if (idx[2] == nullptr) ErrorAt(rbrack, "final index required in 3-index slice");
    }
    return s;
  }
  // An index, or the arguments of a generic instance.
  const bool list = Tok() == Token::kComma;
  size_t m = Mark();
  Push(idx[0]);
  while (Tok() == Token::kComma) {
    Next();
    if (Tok() == Token::kRBrack) break;
    Push(ParseType());
  }
  Pos rbrack = list ? ExpectClosing(Token::kRBrack, "type argument list") : Expect(Token::kRBrack);
  return NewIndex(x, lbrack, Take<Expr>(m), rbrack);
}

const Expr* Parser::NewIndex(const Expr* x, Pos lbrack, List<const Expr> indices, Pos rbrack) {
  if (indices.size() == 1) {
    auto* ix = New<IndexExpr>(x->pos);
    ix->x = x;
    ix->lbrack = lbrack;
    ix->index = indices[0];
    ix->rbrack = rbrack;
    return ix;
  }
  auto* ix = New<IndexListExpr>(x->pos);
  ix->x = x;
  ix->lbrack = lbrack;
  ix->indices = indices;
  ix->rbrack = rbrack;
  return ix;
}

const Expr* Parser::ParseSelector(const Expr* x) {
  auto* s = New<SelectorExpr>(x->pos);
  s->x = x;
  s->sel = ParseIdent();
  return s;
}

const Expr* Parser::ParseCall(const Expr* fun) {
  auto* c = New<CallExpr>(fun->pos);
  c->fun = fun;
  c->lparen = Expect(Token::kLParen);
  FlagGuard lg(no_lit_, false);
  size_t m = Mark();
  while (Tok() != Token::kRParen && Tok() != Token::kEof) {
    Push(ParseExpr());
    if (Tok() == Token::kEllipsis) {
      c->ellipsis = TokPos();
      Next();
    }
    if (!AtComma("argument list", Token::kRParen)) break;
    Next();
    if (c->ellipsis != kNoPos) break;
  }
  c->rparen = ExpectClosing(Token::kRParen, "argument list");
  c->args = Take<Expr>(m);
  return c;
}

const Expr* Parser::ParseLiteralValue(const Expr* type) {
  auto* c = New<CompositeLit>(type != nullptr ? type->pos : TokPos());
  c->type = type;
  c->lbrace = Expect(Token::kLBrace);
  FlagGuard lg(no_lit_, false);
  size_t m = Mark();
  while (Tok() != Token::kRBrace && Tok() != Token::kEof) {
    Push(ParseElement());
    if (!AtComma("composite literal", Token::kRBrace)) break;
    Next();
  }
  c->rbrace = ExpectClosing(Token::kRBrace, "composite literal");
  c->elts = Take<Expr>(m);
  return c;
}

const Expr* Parser::ParseElement() {
  const Expr* x = ParseElementValue();
  if (Tok() == Token::kColon) {
    auto* kv = New<KeyValueExpr>(x->pos);
    kv->key = x;
    kv->colon = TokPos();
    Next();
    kv->value = ParseElementValue();
    return kv;
  }
  return x;
}

// A key or value of an element: an expression, or a literal value with its
// type elided (those are counted on their own, see kMaxElidedLitDepth).
const Expr* Parser::ParseElementValue() {
  if (Tok() != Token::kLBrace) return ParseRhs();
  DepthGuard dg(this, elided_lit_depth_, kMaxElidedLitDepth);
  return ParseLiteralValue(nullptr);
}

}  // namespace nuv::goparse::detail
