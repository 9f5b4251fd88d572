// Statements.
#include "goparse/parser_impl.h"

#include <optional>

namespace nuv::goparse::detail {

namespace {

bool IsTypeSwitchGuard(const Stmt* s) {
  if (const ExprStmt* e = As<ExprStmt>(s)) {
    const TypeAssertExpr* t = As<TypeAssertExpr>(e->x);
    return t != nullptr && t->type == nullptr;
  }
  if (const AssignStmt* a = As<AssignStmt>(s)) {
    if (a->lhs.size() != 1 || a->rhs.size() != 1) return false;
    const TypeAssertExpr* t = As<TypeAssertExpr>(a->rhs[0]);
    return t != nullptr && t->type == nullptr && a->tok == Token::Define;
  }
  return false;
}

}  // namespace

// ---- statements -----------------------------------------------------------

const BlockStmt* Parser::ParseBlock(bool scope) {
  auto* b = New<BlockStmt>(Expect(Token::LBrace));
  std::optional<ScopeGuard> sg;
  if (scope) sg.emplace(this, b->pos);
  size_t m = Mark();
  while (tok() != Token::Case && tok() != Token::Default && tok() != Token::RBrace &&
         tok() != Token::Eof) {
    Push(ParseStmt());
  }
  b->list = Take<Stmt>(m);
  b->rbrace = Expect(Token::RBrace);
  return b;
}

void Parser::ParseStmtList() {
  while (tok() != Token::Case && tok() != Token::Default && tok() != Token::RBrace &&
         tok() != Token::Eof) {
    Push(ParseStmt());
  }
}

const Stmt* Parser::ParseStmt() {
  DepthGuard dg(this);
  switch (tok()) {
    case Token::Const:
    case Token::Type:
    case Token::Var: {
      auto* d = New<DeclStmt>(pos());
      d->decl = ParseGenDecl(tok());
      return d;
    }
    case Token::Ident:
    case Token::Int:
    case Token::Float:
    case Token::Imag:
    case Token::Char:
    case Token::String:
    case Token::Func:
    case Token::LParen:
    case Token::LBrack:
    case Token::Struct:
    case Token::Map:
    case Token::Chan:
    case Token::Interface:
    case Token::Add:
    case Token::Sub:
    case Token::Mul:
    case Token::And:
    case Token::Xor:
    case Token::Arrow:
    case Token::Not: {  // not '~': a statement cannot begin with it
      const Stmt* s = ParseSimpleStmt(SimpleMode::kLabelOk);
      if (s->kind != Kind::LabeledStmt) ExpectSemi();
      return s;
    }
    case Token::Go:
    case Token::Defer:
      return ParseGoDefer(tok());
    case Token::Return:
      return ParseReturn();
    case Token::Break:
    case Token::Continue:
    case Token::Goto:
    case Token::Fallthrough:
      return ParseBranch(tok());
    case Token::LBrace: {
      const Stmt* s = ParseBlock();
      ExpectSemi();
      return s;
    }
    case Token::If: {
      const Stmt* s = ParseIf();
      ExpectSemi();
      return s;
    }
    case Token::Switch: {
      const Stmt* s = ParseSwitch();
      ExpectSemi();
      return s;
    }
    case Token::Select: {
      const Stmt* s = ParseSelect();
      ExpectSemi();
      return s;
    }
    case Token::For: {
      const Stmt* s = ParseFor();
      ExpectSemi();
      return s;
    }
    case Token::Semicolon: {
      auto* e = New<EmptyStmt>(pos());
      e->implicit = sc_.lit() == "\n";
      Next();
      return e;
    }
    case Token::RBrace: {
      auto* e = New<EmptyStmt>(pos());
      e->implicit = true;
      return e;
    }
    default:
      ErrorExpected("statement");
  }
}

const Stmt* Parser::ParseSimpleStmt(SimpleMode mode) {
  Pos start = pos();
  List<const Expr> lhs = ParseRhsList();
  switch (tok()) {
    case Token::Define:
    case Token::Assign:
    case Token::AddAssign:
    case Token::SubAssign:
    case Token::MulAssign:
    case Token::QuoAssign:
    case Token::RemAssign:
    case Token::AndAssign:
    case Token::OrAssign:
    case Token::XorAssign:
    case Token::ShlAssign:
    case Token::ShrAssign:
    case Token::AndNotAssign: {
      Token t = tok();
      Pos tp = pos();
      Next();
      if (t == Token::Define) {
        for (const Expr* e : lhs) {
          if (e->kind != Kind::Ident) ErrorAt(e->pos, "non-name on left side of :=");
        }
      }
      if (mode == SimpleMode::kRangeOk && tok() == Token::Range &&
          (t == Token::Define || t == Token::Assign)) {
        auto* r = New<RangeStmt>(start);
        r->range = pos();
        Next();
        r->x = ParseRhs();
        if (lhs.size() > 2) ErrorAt(lhs[2]->pos, "expected at most 2 expressions");
        r->key = lhs[0];
        r->value = lhs.size() > 1 ? lhs[1] : nullptr;
        r->tok = t;
        r->tok_pos = tp;
        return r;
      }
      auto* a = New<AssignStmt>(start);
      a->lhs = lhs;
      a->tok = t;
      a->tok_pos = tp;
      a->rhs = ParseRhsList();
      return a;
    }
    default:
      break;
  }
  if (lhs.size() > 1) ErrorExpected("1 expression");
  const Expr* x = lhs[0];
  switch (tok()) {
    case Token::Colon:
      if (mode == SimpleMode::kLabelOk && x->kind == Kind::Ident) {
        Next();
        auto* l = New<LabeledStmt>(x->pos);
        l->label = static_cast<const Ident*>(x);
        l->stmt = ParseStmt();
        return l;
      }
      break;
    case Token::Arrow: {
      auto* s = New<SendStmt>(start);
      s->chan = x;
      s->arrow = pos();
      Next();
      s->value = ParseRhs();
      return s;
    }
    case Token::Inc:
    case Token::Dec: {
      auto* s = New<IncDecStmt>(start);
      s->x = x;
      s->tok = tok();
      Next();
      return s;
    }
    default:
      break;
  }
  auto* e = New<ExprStmt>(start);
  e->x = x;
  return e;
}

const Stmt* Parser::ParseGoDefer(Token t) {
  Pos p = pos();
  Next();
  const Expr* x = ParseExpr();
  const CallExpr* call = As<CallExpr>(x);
  if (call == nullptr) {
    ErrorAt(x->pos, std::string("expression in ") + std::string(TokenString(t)) + " must be function call");
  }
  ExpectSemi();
  if (t == Token::Go) {
    auto* s = New<GoStmt>(p);
    s->call = call;
    return s;
  }
  auto* s = New<DeferStmt>(p);
  s->call = call;
  return s;
}

const Stmt* Parser::ParseReturn() {
  auto* r = New<ReturnStmt>(Expect(Token::Return));
  if (tok() != Token::Semicolon && tok() != Token::RBrace) r->results = ParseRhsList();
  ExpectSemi();
  return r;
}

const Stmt* Parser::ParseBranch(Token t) {
  auto* b = New<BranchStmt>(pos());
  b->tok = t;
  Next();
  if (t != Token::Fallthrough && tok() == Token::Ident) b->label = ParseIdent();
  ExpectSemi();
  return b;
}

const Expr* Parser::ExprOf(const Stmt* s, const char* what) {
  if (s == nullptr) return nullptr;
  if (const ExprStmt* e = As<ExprStmt>(s)) return e->x;
  ErrorAt(s->pos, std::string("cannot use ") + what + " as value");
}

const Stmt* Parser::ParseIf() {
  DepthGuard dg(this);
  auto* s = New<IfStmt>(Expect(Token::If));
  ScopeGuard sg(this, s->pos);
  {
    FlagGuard lg(no_lit_, true);
    if (tok() == Token::LBrace) ErrorAt(pos(), "missing condition in if statement");
    const Stmt* init = nullptr;
    const Stmt* cond = nullptr;
    if (tok() != Token::Semicolon) init = ParseSimpleStmt(SimpleMode::kBasic);
    if (tok() == Token::Semicolon) {
      Next();
      if (tok() == Token::LBrace) ErrorAt(pos(), "missing condition in if statement");
      cond = ParseSimpleStmt(SimpleMode::kBasic);
    } else {
      cond = init;
      init = nullptr;
    }
    s->init = init;
    s->cond = ExprOf(cond, "assignment");
  }
  s->body = ParseBlock();
  if (tok() == Token::Else) {
    Next();
    if (tok() == Token::If) {
      s->else_ = ParseIf();
    } else if (tok() == Token::LBrace) {
      s->else_ = ParseBlock();
    } else {
      ErrorExpected("if statement or block");
    }
  }
  return s;
}

const Stmt* Parser::ParseSwitch() {
  Pos p = Expect(Token::Switch);
  ScopeGuard sg(this, p);
  const Stmt* s1 = nullptr;
  const Stmt* s2 = nullptr;
  {
    FlagGuard lg(no_lit_, true);
    if (tok() != Token::LBrace) {
      if (tok() != Token::Semicolon) s2 = ParseSimpleStmt(SimpleMode::kBasic);
      if (tok() == Token::Semicolon) {
        Next();
        s1 = s2;
        s2 = nullptr;
        if (tok() != Token::LBrace) s2 = ParseSimpleStmt(SimpleMode::kBasic);
      }
    }
  }
  bool type_switch = IsTypeSwitchGuard(s2);
  auto* body = New<BlockStmt>(Expect(Token::LBrace));
  size_t m = Mark();
  while (tok() == Token::Case || tok() == Token::Default) Push(ParseCaseClause(type_switch));
  body->list = Take<Stmt>(m);
  body->rbrace = Expect(Token::RBrace);
  if (type_switch) {
    auto* t = New<TypeSwitchStmt>(p);
    t->init = s1;
    t->assign = s2;
    t->body = body;
    return t;
  }
  auto* sw = New<SwitchStmt>(p);
  sw->init = s1;
  sw->tag = ExprOf(s2, "switch expression");
  sw->body = body;
  return sw;
}

const Stmt* Parser::ParseCaseClause(bool type_switch) {
  auto* c = New<CaseClause>(pos());
  ScopeGuard sg(this, c->pos);
  if (tok() == Token::Case) {
    Next();
    if (type_switch) {
      size_t m = Mark();
      Push(ParseType());
      while (tok() == Token::Comma) {
        Next();
        Push(ParseType());
      }
      c->list = Take<Expr>(m);
    } else {
      c->list = ParseRhsList();
    }
  } else {
    Expect(Token::Default);
    c->is_default = true;
  }
  c->colon = Expect(Token::Colon);
  size_t m = Mark();
  ParseStmtList();
  c->body = Take<Stmt>(m);
  return c;
}

const Stmt* Parser::ParseSelect() {
  auto* s = New<SelectStmt>(Expect(Token::Select));
  auto* body = New<BlockStmt>(Expect(Token::LBrace));
  size_t m = Mark();
  while (tok() == Token::Case || tok() == Token::Default) Push(ParseCommClause());
  body->list = Take<Stmt>(m);
  body->rbrace = Expect(Token::RBrace);
  s->body = body;
  return s;
}

const Stmt* Parser::ParseCommClause() {
  auto* c = New<CommClause>(pos());
  ScopeGuard sg(this, c->pos);
  if (tok() == Token::Case) {
    Next();
    Pos start = pos();
    List<const Expr> lhs = ParseRhsList();
    if (tok() == Token::Arrow) {
      if (lhs.size() > 1) ErrorExpected("1 expression");
      auto* s = New<SendStmt>(start);
      s->chan = lhs[0];
      s->arrow = pos();
      Next();
      s->value = ParseRhs();
      c->comm = s;
    } else if (tok() == Token::Assign || tok() == Token::Define) {
      if (lhs.size() > 2) ErrorExpected("1 or 2 expressions");
      Token t = tok();
      if (t == Token::Define) {
        for (const Expr* e : lhs) {
          if (e->kind != Kind::Ident) ErrorAt(e->pos, "non-name on left side of :=");
        }
      }
      auto* a = New<AssignStmt>(start);
      a->lhs = lhs;
      a->tok = t;
      a->tok_pos = pos();
      Next();
      size_t m = Mark();
      Push(ParseRhs());
      a->rhs = Take<Expr>(m);
      c->comm = a;
    } else {
      if (lhs.size() > 1) ErrorExpected("1 expression");
      auto* e = New<ExprStmt>(start);
      e->x = lhs[0];
      c->comm = e;
    }
  } else {
    Expect(Token::Default);
  }
  c->colon = Expect(Token::Colon);
  size_t m = Mark();
  ParseStmtList();
  c->body = Take<Stmt>(m);
  return c;
}

const Stmt* Parser::ParseFor() {
  Pos p = Expect(Token::For);
  ScopeGuard sg(this, p);
  const Stmt* s1 = nullptr;
  const Stmt* s2 = nullptr;
  const Stmt* s3 = nullptr;
  const RangeStmt* range = nullptr;
  {
    FlagGuard lg(no_lit_, true);
    if (tok() != Token::LBrace) {
      if (tok() != Token::Semicolon) {
        if (tok() == Token::Range) {
          auto* r = New<RangeStmt>(p);
          r->range = pos();
          Next();
          r->x = ParseRhs();
          s2 = r;
        } else {
          s2 = ParseSimpleStmt(SimpleMode::kRangeOk);
        }
        range = As<RangeStmt>(s2);
      }
      if (range == nullptr && tok() == Token::Semicolon) {
        Next();
        s1 = s2;
        s2 = nullptr;
        if (tok() != Token::Semicolon) s2 = ParseSimpleStmt(SimpleMode::kBasic);
        Expect(Token::Semicolon);
        if (tok() != Token::LBrace) s3 = ParseSimpleStmt(SimpleMode::kBasic);
      }
    }
  }
  const BlockStmt* body = ParseBlock();
  if (range != nullptr) {
    auto* r = const_cast<RangeStmt*>(range);
    r->pos = p;
    r->body = body;
    return r;
  }
  auto* f = New<ForStmt>(p);
  f->init = s1;
  f->cond = ExprOf(s2, "assignment");
  f->post = s3;
  f->body = body;
  return f;
}

}  // namespace nuv::goparse::detail
