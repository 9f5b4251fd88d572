// Statements.
#include "goparse/parser_impl.h"

#include <optional>

namespace nuv::goparse::detail {

namespace {

// Tells a type switch guard, "x.(type)" or "v := x.(type)", from an ordinary tag. ParsePrimaryExpr
// leaves the type of a TypeAssertExpr null only after reading the keyword "type", so null is the
// marker here.
bool IsTypeSwitchGuard(const Stmt* s) {
  if (const ExprStmt* e = As<ExprStmt>(s)) {
    const TypeAssertExpr* t = As<TypeAssertExpr>(e->x);
    return t != nullptr && t->type == nullptr;
  }
  if (const AssignStmt* a = As<AssignStmt>(s)) {
    if (a->lhs.size() != 1 || a->rhs.size() != 1) return false;
    const TypeAssertExpr* t = As<TypeAssertExpr>(a->rhs[0]);
    // Only ":=" may bind the guard. With "v = x.(type)" this gives false, and ParseSwitch then
    // rejects the assignment through ExprOf.
    return t != nullptr && t->type == nullptr && a->tok == Token::kDefine;
  }
  return false;
}

}  // namespace

// ---- statements -----------------------------------------------------------

const BlockStmt* Parser::ParseBlock(bool scope) {
  auto* b = New<BlockStmt>(Expect(Token::kLBrace));
  // Optional so that the scope, when wanted, lasts until the block has been read.
  // ParseFuncTypeOrLit passes false because it opened a scope before the signature, which the body
  // then shares.
  std::optional<ScopeGuard> sg;
  if (scope) sg.emplace(this, b->pos);
  b->list = ParseStmtList();
  b->rbrace = Expect(Token::kRBrace);
  return b;
}

// Stops in front of "case", "default", "}" or the end of input without consuming it, so one loop
// serves both blocks and clause bodies. The caller's next Expect decides whether that token is
// allowed: a "case" in a plain block fails where ParseBlock wants "}".
List<const Stmt> Parser::ParseStmtList() {
  size_t m = Mark();
  while (Tok() != Token::kCase && Tok() != Token::kDefault && Tok() != Token::kRBrace && Tok() != Token::kEof) {
    Push(ParseStmt());
  }
  return Take<Stmt>(m);
}

const Stmt* Parser::ParseStmt() {
  // A label calls ParseStmt again for its statement, so "a: b: x()" holds three levels at once.
  DepthGuard dg(this);
  switch (Tok()) {
    case Token::kConst:
    case Token::kType:
    case Token::kVar: {
      auto* d = New<DeclStmt>(TokPos());
      d->decl = ParseGenDecl(Tok());
      return d;
    }
    case Token::kIdent:
    case Token::kInt:
    case Token::kFloat:
    case Token::kImag:
    case Token::kChar:
    case Token::kString:
    case Token::kFunc:
    case Token::kLParen:
    case Token::kLBrack:
    case Token::kStruct:
    case Token::kMap:
    case Token::kChan:
    case Token::kInterface:
    case Token::kAdd:
    case Token::kSub:
    case Token::kMul:
    case Token::kAnd:
    case Token::kXor:
    case Token::kArrow:
    case Token::kNot: {  // not '~': a statement cannot begin with it
      const Stmt* s = ParseSimpleStmt(SimpleMode::kLabelOk);
      // The statement after a label has already consumed its own terminator in the inner
      // ParseStmt. Asking again after "L: x++" and a new line would test the first token of the
      // next statement.
      if (s->kind != Kind::kLabeledStmt) ExpectSemi();
      return s;
    }
    case Token::kGo:
    case Token::kDefer: return ParseGoDefer(Tok());
    case Token::kReturn: return ParseReturn();
    case Token::kBreak:
    case Token::kContinue:
    case Token::kGoto:
    case Token::kFallthrough: return ParseBranch(Tok());
    case Token::kLBrace:
    case Token::kIf:
    case Token::kSwitch:
    case Token::kSelect:
    case Token::kFor: {
      const Stmt* s = ParseCompoundStmt();
      ExpectSemi();
      return s;
    }
    case Token::kSemicolon: {
      auto* e = New<EmptyStmt>(TokPos());
      // A semicolon whose text is a newline comes from a line end rather than from a ";" in the
      // source.
      e->implicit = sc_.Lit() == "\n";
      Next();
      return e;
    }
    case Token::kRBrace: {
      // ParseStmtList never calls in with "}" as the current token, so this case serves a label at
      // the end of a block, as in "L: }". The brace is not consumed, because ParseBlock or
      // ParseClauseBlock still expects it.
      auto* e = New<EmptyStmt>(TokPos());
      e->implicit = true;
      return e;
    }
    default: ErrorExpected("statement");
  }
}

// A block, if, switch, select or for statement.
const Stmt* Parser::ParseCompoundStmt() {
  switch (Tok()) {
    case Token::kLBrace: return ParseBlock();
    case Token::kIf: return ParseIf();
    case Token::kSwitch: return ParseSwitch();
    case Token::kSelect: return ParseSelect();
    default: return ParseFor();
  }
}

// Reads an expression list first and lets the token after it choose the kind of statement. The
// terminator is left to the caller, since in the headers of if, switch and for a ";" separates
// parts. The mode admits a label or a range clause on top of the basic forms.
const Stmt* Parser::ParseSimpleStmt(SimpleMode mode) {
  Pos start = TokPos();
  List<const Expr> lhs = ParseRhsList();
  switch (Tok()) {
    case Token::kDefine:
    case Token::kAssign:
    case Token::kAddAssign:
    case Token::kSubAssign:
    case Token::kMulAssign:
    case Token::kQuoAssign:
    case Token::kRemAssign:
    case Token::kAndAssign:
    case Token::kOrAssign:
    case Token::kXorAssign:
    case Token::kShlAssign:
    case Token::kShrAssign:
    case Token::kAndNotAssign: {
      Token t = Tok();
      Pos tp = TokPos();
      Next();
      if (t == Token::kDefine) {
        // Done before the range test, so that "for a.b := range m" is refused as well as "a.b :=
        // 1".
        for (const Expr* e : lhs) {
          if (e->kind != Kind::kIdent) ErrorAt(e->pos, "non-name on left side of :=");
        }
      }
      // Compound operators do not introduce a range clause: "x += range y" goes on to ParseRhsList
      // instead.
      if (mode == SimpleMode::kRangeOk && Tok() == Token::kRange && (t == Token::kDefine || t == Token::kAssign)) {
        auto* r = New<RangeStmt>(start);
        r->range = TokPos();
        Next();
        r->x = ParseRhs();
        // Points at the first surplus name: for "i, j, k := range m" that is k, at index 2.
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
    default: break;
  }
  // The remaining forms (label, send, increment, plain expression) take exactly one operand, so
  // "a, b" without an assignment operator ends here.
  if (lhs.size() > 1) ErrorExpected("1 expression");
  const Expr* x = lhs[0];
  switch (Tok()) {
    case Token::kColon:
      // When this does not hold, the colon stays unread and x becomes an expression statement,
      // leaving the caller to deal with the colon.
      if (mode == SimpleMode::kLabelOk && x->kind == Kind::kIdent) {
        Next();
        auto* l = New<LabeledStmt>(x->pos);
        l->label = static_cast<const Ident*>(x);
        l->stmt = ParseStmt();
        return l;
      }
      break;
    case Token::kArrow: {
      auto* s = New<SendStmt>(start);
      s->chan = x;
      s->arrow = TokPos();
      Next();
      s->value = ParseRhs();
      return s;
    }
    case Token::kInc:
    case Token::kDec: {
      auto* s = New<IncDecStmt>(start);
      s->x = x;
      s->tok = Tok();
      Next();
      return s;
    }
    default: break;
  }
  auto* e = New<ExprStmt>(start);
  e->x = x;
  return e;
}

const Stmt* Parser::ParseGoDefer(Token t) {
  Pos p = TokPos();
  Next();
  const Expr* x = ParseExpr();
  const CallExpr* call = As<CallExpr>(x);
  // The call must be the outermost node: "go (f())" yields a ParenExpr and is refused. ErrorAt
  // does not return, so call is set below.
  if (call == nullptr) {
    ErrorAt(x->pos, std::string("expression in ") + std::string(TokenString(t)) + " must be function call");
  }
  ExpectSemi();
  if (t == Token::kGo) {
    auto* s = New<GoStmt>(p);
    s->call = call;
    return s;
  }
  auto* s = New<DeferStmt>(p);
  s->call = call;
  return s;
}

const Stmt* Parser::ParseReturn() {
  auto* r = New<ReturnStmt>(Expect(Token::kReturn));
  // A "}" also ends an empty return, because "{ return }" on one line has no semicolon before the
  // brace.
  if (Tok() != Token::kSemicolon && Tok() != Token::kRBrace) r->results = ParseRhsList();
  ExpectSemi();
  return r;
}

const Stmt* Parser::ParseBranch(Token t) {
  auto* b = New<BranchStmt>(TokPos());
  b->tok = t;
  Next();
  // A name after "fallthrough" is not taken as a label and is left for ExpectSemi.
  if (t != Token::kFallthrough && Tok() == Token::kIdent) b->label = ParseIdent();
  ExpectSemi();
  return b;
}

// Unwraps a header statement that has to be a value. Null passes through, which is how a switch
// without a tag and a for without a condition are represented; any other statement kind, such as
// "x := 1", is an error.
const Expr* Parser::ExprOf(const Stmt* s, const char* what) {
  if (s == nullptr) return nullptr;
  if (const ExprStmt* e = As<ExprStmt>(s)) return e->x;
  ErrorAt(s->pos, std::string("cannot use ") + what + " as value");
}

const Stmt* Parser::ParseIf() {
  // "else if" calls ParseIf directly and bypasses the guard in ParseStmt, so a long chain needs
  // its own count.
  DepthGuard dg(this);
  auto* s = New<IfStmt>(Expect(Token::kIf));
  // Held until the else branch is read, so the scope covers the header, the body and all that
  // follows "else".
  ScopeGuard sg(this, s->pos);
  {
    // Makes ParsePrimaryExpr stop at "{" after a type name, so in "if x == T {" the brace opens
    // the body. The guard must end before ParseBlock, or literals such as "T{1}" would be cut
    // short in the body.
    FlagGuard lg(no_lit_, true);
    if (Tok() == Token::kLBrace) ErrorAt(TokPos(), "missing condition in if statement");
    const Stmt* init = nullptr;
    const Stmt* cond = nullptr;
    if (Tok() != Token::kSemicolon) init = ParseSimpleStmt(SimpleMode::kBasic);
    if (Tok() == Token::kSemicolon) {
      Next();
      if (Tok() == Token::kLBrace) ErrorAt(TokPos(), "missing condition in if statement");
      cond = ParseSimpleStmt(SimpleMode::kBasic);
    } else {
      // Without a semicolon the statement just read was the condition: "if a > 0 {" has no init,
      // while "if a := f(); a > 0 {" has both.
      cond = init;
      init = nullptr;
    }
    s->init = init;
    s->cond = ExprOf(cond, "assignment");
  }
  s->body = ParseBlock();
  if (Tok() == Token::kElse) {
    Next();
    if (Tok() == Token::kIf) {
      s->else_branch = ParseIf();
    } else if (Tok() == Token::kLBrace) {
      s->else_branch = ParseBlock();
    } else {
      ErrorExpected("if statement or block");
    }
  }
  return s;
}

// "{" case and default clauses "}" of a switch or select statement.
template <typename F>
const BlockStmt* Parser::ParseClauseBlock(F clause) {
  auto* body = New<BlockStmt>(Expect(Token::kLBrace));
  // A statement ahead of the first clause ends the loop at once and fails at the closing brace.
  size_t m = Mark();
  while (Tok() == Token::kCase || Tok() == Token::kDefault) Push(clause());
  body->list = Take<Stmt>(m);
  body->rbrace = Expect(Token::kRBrace);
  return body;
}

const Stmt* Parser::ParseSwitch() {
  Pos p = Expect(Token::kSwitch);
  ScopeGuard sg(this, p);
  // [init ";"] [tag or type switch guard]
  const Stmt* init = nullptr;
  const Stmt* tag = nullptr;
  {
    FlagGuard lg(no_lit_, true);
    if (Tok() != Token::kLBrace && Tok() != Token::kSemicolon) tag = ParseSimpleStmt(SimpleMode::kBasic);
    if (Tok() == Token::kSemicolon) {
      Next();
      // The first statement is taken for the tag until a semicolon shows it was the init. "switch
      // x := f(); x {" moves the assignment to init and reads x as the tag; "switch x := f(); {"
      // leaves the tag null.
      init = tag;
      tag = Tok() != Token::kLBrace ? ParseSimpleStmt(SimpleMode::kBasic) : nullptr;
    }
  }
  // Must be known before the body is read, since it decides whether case lists are parsed as types
  // or as expressions.
  bool type_switch = IsTypeSwitchGuard(tag);
  const BlockStmt* body = ParseClauseBlock([&] { return ParseCaseClause(type_switch); });
  if (type_switch) {
    auto* t = New<TypeSwitchStmt>(p);
    t->init = init;
    t->assign = tag;
    t->body = body;
    return t;
  }
  auto* sw = New<SwitchStmt>(p);
  sw->init = init;
  sw->tag = ExprOf(tag, "switch expression");
  sw->body = body;
  return sw;
}

const Stmt* Parser::ParseCaseClause(bool type_switch) {
  auto* c = New<CaseClause>(TokPos());
  ScopeGuard sg(this, c->pos);
  if (Tok() == Token::kCase) {
    Next();
    if (type_switch) {
      c->list = ParseCommaList<Expr>(ParseType(), [this] { return ParseType(); });
    } else {
      c->list = ParseRhsList();
    }
  } else {
    Expect(Token::kDefault);
    c->is_default = true;
  }
  c->colon = Expect(Token::kColon);
  c->body = ParseStmtList();
  return c;
}

const Stmt* Parser::ParseSelect() {
  auto* s = New<SelectStmt>(Expect(Token::kSelect));
  s->body = ParseClauseBlock([this] { return ParseCommClause(); });
  return s;
}

const Stmt* Parser::ParseCommClause() {
  auto* c = New<CommClause>(TokPos());
  ScopeGuard sg(this, c->pos);
  if (Tok() == Token::kCase) {
    Next();
    Pos start = TokPos();
    // Whether the clause sends or receives shows only after the first list, so it is read before a
    // node is chosen.
    List<const Expr> lhs = ParseRhsList();
    if (Tok() == Token::kArrow) {
      if (lhs.size() > 1) ErrorExpected("1 expression");
      auto* s = New<SendStmt>(start);
      s->chan = lhs[0];
      s->arrow = TokPos();
      Next();
      s->value = ParseRhs();
      c->comm = s;
    } else if (Tok() == Token::kAssign || Tok() == Token::kDefine) {
      if (lhs.size() > 2) ErrorExpected("1 or 2 expressions");
      Token t = Tok();
      if (t == Token::kDefine) {
        for (const Expr* e : lhs) {
          if (e->kind != Kind::kIdent) ErrorAt(e->pos, "non-name on left side of :=");
        }
      }
      auto* a = New<AssignStmt>(start);
      a->lhs = lhs;
      a->tok = t;
      a->tok_pos = TokPos();
      Next();
      // AssignStmt holds a list, so the single right-hand expression is wrapped in one. A second
      // one, as in "case a = <-c, <-d:", fails at the comma, where the colon is expected.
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
    // The default clause sets no comm, and this is what distinguishes it; there is no flag as in
    // CaseClause.
    Expect(Token::kDefault);
  }
  c->colon = Expect(Token::kColon);
  c->body = ParseStmtList();
  return c;
}

const Stmt* Parser::ParseFor() {
  Pos p = Expect(Token::kFor);
  ScopeGuard sg(this, p);
  // [init ";" cond ";" post], [cond] or a range clause
  const RangeStmt* range = nullptr;
  const Stmt* init = nullptr;
  const Stmt* cond = nullptr;
  const Stmt* post = nullptr;
  {
    FlagGuard lg(no_lit_, true);
    if (Tok() != Token::kLBrace) {
      if (Tok() != Token::kSemicolon) {
        if (Tok() == Token::kRange) {
          // "for range x" has no left side, so ParseSimpleStmt, which begins with an expression,
          // cannot read it.
          auto* r = New<RangeStmt>(p);
          r->range = TokPos();
          Next();
          r->x = ParseRhs();
          cond = r;
        } else {
          cond = ParseSimpleStmt(SimpleMode::kRangeOk);
        }
        range = As<RangeStmt>(cond);
      }
      if (range == nullptr && Tok() == Token::kSemicolon) {
        Next();
        // In "for i := 0; i < n; i++ {" cond first holds "i := 0", which moves to init here; cond
        // then takes "i < n" and post "i++". With "for ;; {" all three stay null.
        init = cond;
        cond = nullptr;
        if (Tok() != Token::kSemicolon) cond = ParseSimpleStmt(SimpleMode::kBasic);
        Expect(Token::kSemicolon);
        if (Tok() != Token::kLBrace) post = ParseSimpleStmt(SimpleMode::kBasic);
      }
    }
  }
  const BlockStmt* body = ParseBlock();
  if (range != nullptr) {
    // The clause was built before the body existed. A node from ParseSimpleStmt also starts at its
    // first key, so its position is moved back to the "for" keyword.
    auto* r = const_cast<RangeStmt*>(range);
    r->pos = p;
    r->body = body;
    return r;
  }
  auto* f = New<ForStmt>(p);
  f->init = init;
  f->cond = ExprOf(cond, "assignment");
  f->post = post;
  f->body = body;
  return f;
}

}  // namespace nuv::goparse::detail
