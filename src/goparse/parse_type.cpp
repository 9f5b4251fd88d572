// Types, parameter lists and type parameters.
#include "goparse/parser_impl.h"

#include <vector>

namespace nuv::goparse::detail {

namespace {

// Type elements that only a constraint can hold: type literals, ~T, and
// unions or parentheses containing them.
bool IsTypeElem(const Expr* x) {
  if (IsTypeLiteral(x->kind)) return true;
  switch (x->kind) {
    case Kind::kBinaryExpr: {
      auto* b = static_cast<const BinaryExpr*>(x);
      return IsTypeElem(b->x) || IsTypeElem(b->y);
    }
    case Kind::kUnaryExpr: return static_cast<const UnaryExpr*>(x)->op == Token::kTilde;
    case Kind::kParenExpr: return IsTypeElem(static_cast<const ParenExpr*>(x)->x);
    default: return false;
  }
}

}  // namespace

// After a name and "[": "a []T" or "a [N]T" (a name with an array type) or
// "T[A, ...]" (a generic type without a name). Returns the name (or null)
// and sets *type.
const Ident* Parser::ParseArrayFieldOrTypeInstance(const Ident* id, const Expr** type) {
  Pos lbrack = Expect(Token::kLBrack);
  FlagGuard lg(no_lit_, false);
  if (Tok() == Token::kRBrack) {
    Next();
    *type = ParseArrayType(lbrack, nullptr);
    return id;
  }
  const Expr* x = ParseExpr();
  const bool more = Tok() == Token::kComma;
  // More arguments read like the first, as expressions that may be types.
  List<const Expr> args = ParseCommaList<Expr>(x, [this] { return ParseExpr(); });
  Pos rbrack = Expect(Token::kRBrack);
  if (!more && StartsType(Tok())) {
    *type = ParseArrayType(lbrack, x);
    return id;
  }
  *type = NewIndex(id, lbrack, args, rbrack);
  return nullptr;
}

// Splits "P", "P *C", "P *C | D" or "P (C)" into the parameter name and its
// constraint when the rest can only be a constraint (or force is set).
const Ident* Parser::ExtractName(const Expr* x, bool force, const Expr** type) {
  *type = nullptr;
  switch (x->kind) {
    case Kind::kIdent: return static_cast<const Ident*>(x);
    case Kind::kBinaryExpr: {
      auto* b = static_cast<const BinaryExpr*>(x);
      if (b->op == Token::kMul) {
        const Ident* name = As<Ident>(b->x);
        if (name != nullptr && (force || IsTypeElem(b->y))) {
          auto* star = New<StarExpr>(b->op_pos);
          star->x = b->y;
          *type = star;
          return name;
        }
      } else if (b->op == Token::kOr) {
        const Expr* lhs = nullptr;
        const Ident* name = ExtractName(b->x, force || IsTypeElem(b->y), &lhs);
        if (name != nullptr && lhs != nullptr) {
          auto* nb = New<BinaryExpr>(lhs->pos);
          *nb = *b;
          nb->pos = lhs->pos;
          nb->x = lhs;
          *type = nb;
          return name;
        }
      }
      return nullptr;
    }
    case Kind::kCallExpr: {
      auto* c = static_cast<const CallExpr*>(x);
      const Ident* name = As<Ident>(c->fun);
      if (name != nullptr && c->args.size() == 1 && c->ellipsis == kNoPos && (force || IsTypeElem(c->args[0]))) {
        *type = c->args[0];
        return name;
      }
      return nullptr;
    }
    default: return nullptr;
  }
}

// One entry of a parameter list before grouping: a name, a type, or both.
// A lone identifier is kept as the type; grouping decides what it is.
struct Parser::ParamEntry {
  const Ident* name;
  const Expr* type;
};

Parser::ParamEntry Parser::ParseParamEntry(bool type_params, const Ident* id, Token closing) {
  ParamEntry e{nullptr, nullptr};
  if (id == nullptr && Tok() == Token::kIdent) id = ParseIdent();
  if (id != nullptr) {
    switch (Tok()) {
      case Token::kPeriod: {
        Next();
        const Expr* s = ParseSelector(id);
        e.type = Tok() == Token::kLBrack ? ParseTypeInstance(s) : s;
        break;
      }
      case Token::kLBrack:
        e.name = ParseArrayFieldOrTypeInstance(id, &e.type);
        if (type_params && e.name != nullptr) e.type = ParseUnionRest(e.type);
        break;
      case Token::kEllipsis:
        e.name = id;
        e.type = ParseVariadicType();
        break;
      default:
        if (Tok() == Token::kComma || Tok() == closing) {
          e.type = id;
        } else if (type_params) {
          e.name = id;
          e.type = ParseTypeElem();
        } else if (StartsType(Tok())) {
          e.name = id;
          e.type = ParseType();
        } else {
          e.type = id;
        }
    }
    return e;
  }
  if (Tok() == Token::kEllipsis) {
    e.type = ParseVariadicType();
    return e;
  }
  if (type_params) {
    e.type = ParseTypeElem();
  } else {
    e.type = TryType();
    if (e.type == nullptr) ErrorExpected("')'");
  }
  return e;
}

// "...T" of a final parameter.
const Expr* Parser::ParseVariadicType() {
  auto* el = New<Ellipsis>(Expect(Token::kEllipsis));
  el->elt = ParseType();
  return el;
}

// A parameter list: "(" ... ")" for parameters, or the part after "[" for
// type parameters (first and first_type may hold an entry the caller
// already parsed).
const FieldList* Parser::ParseParameterList(Pos lbrack, bool type_params, const Ident* first, const Expr* first_type) {
  Token closing = type_params ? Token::kRBrack : Token::kRParen;
  auto* fl = New<FieldList>(kNoPos);
  if (type_params) {
    fl->opening = lbrack;
  } else {
    fl->opening = Expect(Token::kLParen);
  }
  fl->pos = fl->opening;
  FlagGuard lg(no_lit_, false);
  const char* context = type_params ? "type parameter list" : "parameter list";
  std::vector<ParamEntry> entries;
  bool named = false;
  for (;;) {
    ParamEntry e{first, first_type};
    if (first_type == nullptr) {
      if (first == nullptr && (Tok() == closing || Tok() == Token::kEof)) break;
      e = ParseParamEntry(type_params, first, closing);
    }
    first = nullptr;
    first_type = nullptr;
    if (e.name != nullptr) named = true;
    entries.push_back(e);
    if (!AtComma(context, closing)) break;
    Next();
  }
  fl->closing = ExpectClosing(closing, context);
  if (type_params && entries.empty()) ErrorAt(fl->opening, "empty type parameter list");
  size_t m = Mark();
  if (!named) {
    if (type_params) ErrorAt(fl->opening, "all type parameters must be named");
    for (const ParamEntry& e : entries) {
      auto* f = New<Field>(e.type->pos);
      f->type = e.type;
      Push(f);
    }
  } else {
    // Names without a type share the next entry's type.
    const char* mixed = type_params ? "all type parameters must be named" : "mixed named and unnamed parameters";
    size_t start = 0;
    for (size_t i = 0; i < entries.size(); i++) {
      if (entries[i].name == nullptr) {
        if (As<Ident>(entries[i].type) == nullptr) ErrorAt(entries[i].type->pos, mixed);
        continue;
      }
      auto* f = New<Field>(kNoPos);
      size_t nm = Mark();
      for (size_t k = start; k < i; k++) Push(entries[k].type);
      Push(entries[i].name);
      f->names = Take<Ident>(nm);
      f->pos = f->names[0]->pos;
      f->type = entries[i].type;
      Push(f);
      start = i + 1;
    }
    if (start != entries.size()) ErrorAt(entries[start].type->pos, mixed);
  }
  fl->list = Take<Field>(m);
  return fl;
}

// ---- types ----------------------------------------------------------------

bool Parser::StartsType(Token t) const {
  switch (t) {
    case Token::kIdent:
    case Token::kLBrack:
    case Token::kStruct:
    case Token::kMul:
    case Token::kFunc:
    case Token::kInterface:
    case Token::kMap:
    case Token::kChan:
    case Token::kLParen:
    case Token::kArrow: return true;
    default: return false;
  }
}

const Expr* Parser::ParseType() {
  const Expr* t = TryType();
  if (t == nullptr) ErrorExpected("type");
  return t;
}

const Expr* Parser::TryType() {
  DepthGuard dg(this);
  switch (Tok()) {
    case Token::kIdent: {
      const Expr* x = ParseTypeName();
      if (Tok() == Token::kLBrack) x = ParseTypeInstance(x);
      return x;
    }
    case Token::kLBrack: return ParseArrayOrSliceType();
    case Token::kStruct: return ParseStructType();
    case Token::kMul: return ParsePointerType();
    case Token::kFunc: {
      Pos p = TokPos();
      Next();
      ScopeGuard sg(this, p);
      return ParseFuncType(p, false);
    }
    case Token::kInterface: return ParseInterfaceType();
    case Token::kMap: return ParseMapType();
    case Token::kChan:
    case Token::kArrow: return ParseChanType();
    case Token::kLParen: {
      auto* p = New<ParenExpr>(TokPos());
      Next();
      p->x = ParseType();
      p->rparen = Expect(Token::kRParen);
      return p;
    }
    default: return nullptr;
  }
}

const Expr* Parser::ParseTypeName() { return ParseQualified(ParseIdent()); }

// name or pkg.name, the first identifier already read.
const Expr* Parser::ParseQualified(const Ident* name) {
  if (Tok() != Token::kPeriod) return name;
  Next();
  return ParseSelector(name);
}

// x[T1, T2, ...] after a type name. With first_expr the first argument reads
// as an expression that may be a type (an interface's embedded "N[A]").
const Expr* Parser::ParseTypeInstance(const Expr* x, bool first_expr) {
  FlagGuard lg(no_lit_, false);
  Pos lbrack = Expect(Token::kLBrack);
  size_t m = Mark();
  if (first_expr) {
    {
      FlagGuard ellipsis(ellipsis_ok_, true);  // [...]T may stand here without a literal value
      Push(ParseBinaryExpr(1));
    }
    if (AtComma("type argument list", Token::kRBrack)) Next();
  } else if (Tok() == Token::kRBrack) {
    ErrorExpected("type argument list");
  }
  while (Tok() != Token::kRBrack && Tok() != Token::kEof) {
    Push(ParseType());
    if (!AtComma("type argument list", Token::kRBrack)) break;
    Next();
  }
  Pos rbrack = ExpectClosing(Token::kRBrack, "type argument list");
  return NewIndex(x, lbrack, Take<Expr>(m), rbrack);
}

const Expr* Parser::ParseArrayType(Pos lbrack, const Expr* len) {
  auto* t = New<ArrayType>(lbrack);
  t->len = len;
  t->elt = ParseType();
  return t;
}

const Expr* Parser::ParseArrayOrSliceType() {
  Pos lbrack = Expect(Token::kLBrack);
  return ParseArrayType(lbrack, ParseArrayLen());
}

// The length of an array type after "[" (null for a slice), up to and
// including "]".
const Expr* Parser::ParseArrayLen() {
  FlagGuard lg(no_lit_, false);
  const Expr* len = nullptr;
  if (Tok() == Token::kEllipsis) {
    len = New<Ellipsis>(TokPos());
    Next();
  } else if (Tok() != Token::kRBrack) {
    len = ParseRhs();
  }
  Expect(Token::kRBrack);
  return len;
}

// "{" members "}" of a struct or interface type: member() reads one member
// with its ";", or returns null where the members end.
template <typename F>
const FieldList* Parser::ParseMemberBlock(F member) {
  auto* fl = New<FieldList>(TokPos());
  fl->opening = Expect(Token::kLBrace);
  FlagGuard lg(no_lit_, false);
  size_t m = Mark();
  while (const Field* f = member()) Push(f);
  fl->list = Take<Field>(m);
  fl->closing = Expect(Token::kRBrace);
  return fl;
}

const StructType* Parser::ParseStructType() {
  auto* st = New<StructType>(Expect(Token::kStruct));
  ScopeGuard sg(this, st->pos);
  st->fields = ParseMemberBlock([this]() -> const Field* {
    bool field = Tok() == Token::kIdent || Tok() == Token::kMul || Tok() == Token::kLParen;
    return field ? ParseFieldDecl() : nullptr;
  });
  return st;
}

const Field* Parser::ParseFieldDecl() {
  auto* f = New<Field>(TokPos());
  if (Tok() == Token::kIdent) {
    const Ident* name = ParseIdent();
    if (Tok() == Token::kPeriod || Tok() == Token::kString || Tok() == Token::kSemicolon || Tok() == Token::kRBrace) {
      // Embedded type: T, pkg.T, pkg.T[A].
      const Expr* t = ParseQualified(name);
      if (t != name && Tok() == Token::kLBrack) t = ParseTypeInstance(t);
      f->type = t;
    } else if (Tok() == Token::kLBrack) {
      const Expr* t = nullptr;
      if (const Ident* n = ParseArrayFieldOrTypeInstance(name, &t)) f->names = ListOf(n);
      f->type = t;
    } else {
      f->names = ParseCommaList<Ident>(name, [this] { return ParseIdent(); });
      f->type = ParseType();
    }
  } else if (Tok() == Token::kMul) {
    auto* star = New<StarExpr>(TokPos());
    Next();
    star->x = ParseType();
    f->type = star;
  } else {
    f->type = ParseType();  // a parenthesized embedded type
  }
  if (Tok() == Token::kString) {
    auto* lit = New<BasicLit>(TokPos());
    lit->tok = Token::kString;
    lit->value = sc_.Lit();
    f->tag = lit;
    Next();
  }
  ExpectSemi();
  return f;
}

const Expr* Parser::ParsePointerType() {
  auto* s = New<StarExpr>(Expect(Token::kMul));
  s->x = ParseType();
  return s;
}

const FuncType* Parser::ParseFuncType(Pos func_pos, bool allow_type_params) {
  auto* t = New<FuncType>(func_pos);
  if (Tok() == Token::kLBrack) {
    Pos lbrack = TokPos();
    Next();
    t->type_params = ParseParameterList(lbrack, true, nullptr, nullptr);
    if (!allow_type_params) ErrorAt(t->type_params->pos, "function type must have no type parameters");
  }
  t->params = ParseParameters();
  t->results = ParseResults();
  return t;
}

const FieldList* Parser::ParseResults() {
  if (Tok() == Token::kLParen) return ParseParameters();
  const Expr* t = TryType();
  if (t == nullptr) return nullptr;
  auto* f = New<Field>(t->pos);
  f->type = t;
  auto* fl = New<FieldList>(t->pos);
  fl->list = ListOf<Field>(f);
  return fl;
}

const Expr* Parser::ParseTypeElem() { return ParseUnionRest(ParseTypeTerm()); }

// More terms of a union whose first term is x.
const Expr* Parser::ParseUnionRest(const Expr* x) {
  while (Tok() == Token::kOr) {
    auto* b = New<BinaryExpr>(x->pos);
    b->x = x;
    b->op = Token::kOr;
    b->op_pos = TokPos();
    Next();
    b->y = ParseTypeTerm();
    x = b;
  }
  return x;
}

const Expr* Parser::ParseTypeTerm() {
  if (Tok() == Token::kTilde) {
    auto* u = New<UnaryExpr>(TokPos());
    u->op = Token::kTilde;
    Next();
    u->x = ParseType();
    return u;
  }
  return ParseType();
}

const InterfaceType* Parser::ParseInterfaceType() {
  auto* it = New<InterfaceType>(Expect(Token::kInterface));
  ScopeGuard sg(this, it->pos);
  it->methods = ParseMemberBlock([this] { return ParseInterfaceElem(); });
  return it;
}

// A method, an embedded type or a union of an interface, with its ";"; null
// where the members end.
const Field* Parser::ParseInterfaceElem() {
  Field* f = nullptr;
  if (Tok() == Token::kIdent) {
    const Ident* name = ParseIdent();
    f = New<Field>(name->pos);
    if (Tok() == Token::kLParen) {
      f->names = ListOf(name);
      auto* ft = New<FuncType>(kNoPos);
      ScopeGuard sg(this, TokPos());
      ft->params = ParseParameters();
      ft->pos = ft->params->pos;
      ft->results = ParseResults();
      f->type = ft;
    } else {
      const Expr* t = ParseQualified(name);
      if (Tok() == Token::kLBrack) t = ParseTypeInstance(t, t == name);
      f->type = ParseUnionRest(t);
    }
  } else if (Tok() == Token::kTilde || (StartsType(Tok()) && Tok() != Token::kIdent)) {
    const Expr* t = ParseTypeElem();
    f = New<Field>(t->pos);
    f->type = t;
  } else {
    return nullptr;
  }
  ExpectSemi();
  return f;
}

const Expr* Parser::ParseMapType() {
  auto* t = New<MapType>(Expect(Token::kMap));
  Expect(Token::kLBrack);
  {
    FlagGuard lg(no_lit_, false);
    t->key = ParseType();
  }
  Expect(Token::kRBrack);
  t->value = ParseType();
  return t;
}

const Expr* Parser::ParseChanType() {
  auto* t = New<ChanType>(TokPos());
  if (Tok() == Token::kChan) {
    Next();
    if (Tok() == Token::kArrow) {
      t->arrow = TokPos();
      Next();
      t->dir = kSend;
    } else {
      t->dir = kSend | kRecv;
    }
  } else {
    t->arrow = Expect(Token::kArrow);
    Expect(Token::kChan);
    t->dir = kRecv;
  }
  t->value = ParseType();
  return t;
}

}  // namespace nuv::goparse::detail
