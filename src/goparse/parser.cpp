// A recursive-descent parser with one function per production of the Go
// grammar. Where the grammar is ambiguous without type information (a
// composite literal in a statement header, a generic type declaration versus
// an array type, a parameter name versus a generic type), the parser decides
// on the tokens alone as the language rules prescribe. Syntax errors end the
// parse at the first one.
#include "goparse/parser.h"

#include <pthread.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/path.h"
#include "base/text.h"
#include "goparse/file_data.h"
#include "goparse/scanner.h"
#include "goparse/unicode13.h"

namespace nuv::goparse {

namespace {

// Nesting beyond this many levels of expressions, types or statements is an
// error: the parser recurses once per level.
constexpr int kMaxDepth = 100000;
constexpr int kMaxScopeDepth = 1000;

// Thrown when a parse runs out of its stack budget; ParseFile then parses
// again on a thread with a large stack.
struct NeedStack {};

class Parser {
 public:
  // stack_budget: how many bytes of stack the parse may use below this
  // constructor's frame; final: whether exhausting it is a syntax error
  // rather than a reason to retry with more stack.
  Parser(detail::FileData* d, std::string_view src, std::string_view dir, size_t stack_budget, bool final)
      : d_(d),
        a_(d->arena),
        sc_(src, d->filename, dir, {&d->comments, &d->directives, &d->owned}),
        stack_base_(reinterpret_cast<uintptr_t>(__builtin_frame_address(0))),
        stack_budget_(stack_budget),
        final_(final) {
    sc_.Next();
  }

  const FileNode* ParseFile();

 private:
  // ---- tokens ----
  Token tok() const { return sc_.tok(); }
  Pos pos() const { return sc_.pos(); }
  void Next() { sc_.Next(); }
  [[noreturn]] void ErrorAt(Pos p, const std::string& msg) const { sc_.Fail(p - 1, msg); }
  [[noreturn]] void ErrorExpected(const std::string& what) const;
  Pos Expect(Token t);
  Pos ExpectClosing(Token t, const char* context);
  void ExpectSemi();
  bool AtComma(const char* context, Token follow);

  struct DepthGuard {
    explicit DepthGuard(Parser* p) : p_(p) {
      if (++p_->depth_ > kMaxDepth) p_->ErrorAt(p_->pos(), "exceeded max nesting depth");
      p_->CheckStack();
    }
    ~DepthGuard() { --p_->depth_; }
    Parser* p_;
  };
  // Scopes as the toolchain's name resolution opens them: more than
  // kMaxScopeDepth nested scopes (the package scope included) is an error.
  struct ScopeGuard {
    ScopeGuard(Parser* p, Pos at) : p_(p) {
      if (++p_->scope_depth_ > kMaxScopeDepth) {
        p_->ErrorAt(at, "exceeded max scope depth during object resolution");
      }
    }
    ~ScopeGuard() { --p_->scope_depth_; }
    Parser* p_;
  };
  // Composite literals of a plain type name are not allowed in the header
  // of if, for and switch statements unless enclosed in brackets.
  struct LitGuard {
    LitGuard(Parser* p, bool no_lit) : p_(p), saved_(p->no_lit_) { p_->no_lit_ = no_lit; }
    ~LitGuard() { p_->no_lit_ = saved_; }
    Parser* p_;
    bool saved_;
  };

  // ---- nodes ----
  template <typename T>
  T* New(Pos p) {
    T* n = a_.New<T>();
    n->kind = T::kKind;
    n->pos = p;
    return n;
  }
  size_t Mark() const { return stack_.size(); }
  void Push(const Node* n) { stack_.push_back(n); }
  template <typename T>
  List<const T> Take(size_t mark) {
    size_t n = stack_.size() - mark;
    const T** arr = a_.NewArray<const T*>(n);
    for (size_t i = 0; i < n; i++) arr[i] = static_cast<const T*>(stack_[mark + i]);
    stack_.resize(mark);
    return List<const T>(arr, n);
  }

  // ---- productions ----
  const Ident* ParseIdent();
  List<const Ident> ParseIdentList();
  const GenDecl* ParseGenDecl(Token keyword);
  const Spec* ParseImportSpec();
  const Spec* ParseValueSpec(Token keyword, size_t index);
  const Spec* ParseTypeSpec();
  const Decl* ParseFuncDecl();
  const Decl* ParseDecl();

  const Expr* ParseType();
  const Expr* TryType();
  const Expr* ParseTypeName();
  const Expr* ParseTypeInstance(const Expr* x);
  const Expr* ParseArrayType(Pos lbrack, const Expr* len);
  const Expr* ParseArrayOrSliceType();
  const StructType* ParseStructType();
  const Field* ParseFieldDecl();
  const Expr* ParsePointerType();
  const FuncType* ParseFuncType(Pos func_pos, bool allow_type_params);
  const FieldList* ParseParameters() { return ParseParameterList(kNoPos, false, nullptr, nullptr); }
  struct ParamEntry;
  ParamEntry ParseParamEntry(bool type_params, const Ident* id, Token closing);
  const FieldList* ParseParameterList(Pos lbrack, bool type_params, const Ident* first, const Expr* first_type);
  const Ident* ParseArrayFieldOrTypeInstance(const Ident* id, const Expr** type);
  const Ident* ExtractName(const Expr* x, bool force, const Expr** type);
  const FieldList* ParseResults();
  const InterfaceType* ParseInterfaceType();
  const Expr* ParseTypeElem();
  const Expr* ParseUnionRest(const Expr* x);
  const Expr* ParseTypeTerm();
  const Expr* ParseMapType();
  const Expr* ParseChanType();
  bool StartsType(Token t) const;

  const Expr* ParseExpr();
  const Expr* ParseBinaryExpr(int prec, const Ident* first = nullptr);
  const Expr* Check(const Expr* x);
  const Expr* ParseRhs() { return Check(ParseExpr()); }
  List<const Expr> ParseRhsList();
  const Expr* ParseUnaryExpr();
  const Expr* ParsePrimaryExpr(const Expr* x);
  const Expr* ParseOperand();
  const Expr* ParseFuncTypeOrLit();
  const Expr* ParseIndexOrSlice(const Expr* x);
  const Expr* ParseCall(const Expr* fun);
  const Expr* ParseLiteralValue(const Expr* type);
  const Expr* ParseElement();
  const Expr* ReceiveChanType(Pos arrow, const Expr* x);
  bool IsLiteralType(const Expr* x) const;

  // scope: whether the block opens a scope of its own (function bodies
  // share the function's scope).
  const BlockStmt* ParseBlock(bool scope = true);
  void ParseStmtList();
  const Stmt* ParseStmt();
  enum class SimpleMode { kBasic, kLabelOk, kRangeOk };
  const Stmt* ParseSimpleStmt(SimpleMode mode);
  const Stmt* ParseGoDefer(Token t);
  const Stmt* ParseReturn();
  const Stmt* ParseBranch(Token t);
  const Stmt* ParseIf();
  const Stmt* ParseSwitch();
  const Stmt* ParseCaseClause(bool type_switch);
  const Stmt* ParseSelect();
  const Stmt* ParseCommClause();
  const Stmt* ParseFor();
  const Expr* ExprOf(const Stmt* s, const char* what);

  void CheckStack() const {
    uintptr_t here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    if (stack_base_ - here > stack_budget_) {
      if (final_) ErrorAt(pos(), "exceeded max nesting depth");
      throw NeedStack{};
    }
  }

  detail::FileData* d_;
  detail::Arena& a_;
  Scanner sc_;
  uintptr_t stack_base_;
  size_t stack_budget_;
  bool final_;
  std::vector<const Node*> stack_;
  int depth_ = 0;
  int scope_depth_ = 1;  // the package scope
  bool no_lit_ = false;
  bool check_ = true;  // operands of unary and binary operators must be values
};

std::string Describe(Token t, std::string_view lit) {
  if (t == Token::Semicolon && lit == "\n") return "newline";
  if (IsLiteral(t)) return std::string(lit);
  return "'" + std::string(TokenString(t)) + "'";
}

void Parser::ErrorExpected(const std::string& what) const {
  ErrorAt(pos(), "expected " + what + ", found " + Describe(tok(), sc_.lit()));
}

Pos Parser::Expect(Token t) {
  Pos p = pos();
  if (tok() != t) ErrorExpected("'" + std::string(TokenString(t)) + "'");
  Next();
  return p;
}

Pos Parser::ExpectClosing(Token t, const char* context) {
  if (tok() != t && tok() == Token::Semicolon && sc_.lit() == "\n") {
    ErrorAt(pos(), std::string("missing ',' before newline in ") + context);
  }
  return Expect(t);
}

void Parser::ExpectSemi() {
  if (tok() == Token::RParen || tok() == Token::RBrace) return;
  if (tok() == Token::Semicolon) {
    Next();
    return;
  }
  ErrorExpected("';'");
}

bool Parser::AtComma(const char* context, Token follow) {
  if (tok() == Token::Comma) return true;
  if (tok() != follow) {
    std::string msg = std::string("missing ','");
    if (tok() == Token::Semicolon && sc_.lit() == "\n") msg += " before newline";
    ErrorAt(pos(), msg + " in " + context);
  }
  return false;
}

// ---- declarations -------------------------------------------------------------

const Ident* Parser::ParseIdent() {
  Pos p = pos();
  if (tok() != Token::Ident) ErrorExpected("'IDENT'");
  auto* id = New<Ident>(p);
  id->name = sc_.lit();
  Next();
  return id;
}

List<const Ident> Parser::ParseIdentList() {
  size_t m = Mark();
  Push(ParseIdent());
  while (tok() == Token::Comma) {
    Next();
    Push(ParseIdent());
  }
  return Take<Ident>(m);
}

const FileNode* Parser::ParseFile() {
  Pos p = pos();
  Expect(Token::Package);
  auto* f = New<FileNode>(p);
  f->name = ParseIdent();
  ExpectSemi();
  size_t m = Mark();
  std::vector<const ImportSpec*> imports;
  while (tok() == Token::Import) {
    const GenDecl* g = ParseGenDecl(Token::Import);
    for (const Spec* s : g->specs) imports.push_back(static_cast<const ImportSpec*>(s));
    Push(g);
  }
  while (tok() != Token::Eof) Push(ParseDecl());
  f->decls = Take<Decl>(m);
  const ImportSpec** arr = a_.NewArray<const ImportSpec*>(imports.size());
  for (size_t i = 0; i < imports.size(); i++) arr[i] = imports[i];
  f->imports = List<const ImportSpec>(arr, imports.size());
  return f;
}

const Decl* Parser::ParseDecl() {
  switch (tok()) {
    case Token::Const:
    case Token::Var:
    case Token::Type:
      return ParseGenDecl(tok());
    case Token::Func:
      return ParseFuncDecl();
    default:
      ErrorExpected("declaration");
  }
}

const GenDecl* Parser::ParseGenDecl(Token keyword) {
  auto* g = New<GenDecl>(pos());
  g->tok = keyword;
  Next();
  size_t m = Mark();
  size_t index = 0;
  auto spec = [&]() -> const Spec* {
    switch (keyword) {
      case Token::Import: return ParseImportSpec();
      case Token::Type: return ParseTypeSpec();
      default: return ParseValueSpec(keyword, index++);
    }
  };
  if (tok() == Token::LParen) {
    g->lparen = pos();
    Next();
    while (tok() != Token::RParen && tok() != Token::Eof) {
      Push(spec());
      ExpectSemi();
    }
    g->rparen = Expect(Token::RParen);
    ExpectSemi();
  } else {
    Push(spec());
    ExpectSemi();
  }
  g->specs = Take<Spec>(m);
  return g;
}

// Import paths are non-empty and use only graphic characters other than
// spaces and !"#$%&'()*,:;<=>?[\]^`{|} and U+FFFD.
bool ValidImportPath(std::string_view s) {
  if (s.empty()) return false;
  for (size_t i = 0; i < s.size();) {
    size_t size = 1;
    char32_t r = text::DecodeRune(s, i, &size);
    if (r == 0xFFFD || r == ' ' || !text::IsPrint(r) || AssignedAfterUnicode13(r)) return false;
    if (r < 0x80 && std::string_view("!\"#$%&'()*,:;<=>?[\\]^`{|}").find(static_cast<char>(r)) !=
                        std::string_view::npos) {
      return false;
    }
    i += size;
  }
  return true;
}

const Spec* Parser::ParseImportSpec() {
  const Ident* name = nullptr;
  if (tok() == Token::Period) {
    auto* id = New<Ident>(pos());
    id->name = ".";
    name = id;
    Next();
  } else if (tok() == Token::Ident) {
    name = ParseIdent();
  }
  Pos p = pos();
  if (tok() != Token::String) {
    if (tok() == Token::Semicolon || tok() == Token::RParen) ErrorAt(p, "missing import path");
    ErrorExpected("'STRING'");
  }
  auto* lit = New<BasicLit>(p);
  lit->tok = Token::String;
  lit->value = sc_.lit();
  std::optional<std::string> unquoted = text::Unquote(lit->value);
  if (!unquoted || !ValidImportPath(*unquoted)) ErrorAt(p, "invalid import path: " + std::string(lit->value));
  std::string value = std::move(*unquoted);
  Next();
  auto* spec = New<ImportSpec>(name != nullptr ? name->pos : p);
  spec->name = name;
  spec->path = lit;
  if (value == lit->value.substr(1, lit->value.size() - 2)) {
    spec->value = lit->value.substr(1, lit->value.size() - 2);
  } else {
    d_->owned.push_back(std::move(value));
    spec->value = d_->owned.back();
  }
  return spec;
}

// index is the spec's position in its declaration: a constant after the
// first may repeat the previous expressions implicitly.
const Spec* Parser::ParseValueSpec(Token keyword, size_t index) {
  List<const Ident> names = ParseIdentList();
  auto* s = New<ValueSpec>(names[0]->pos);
  s->names = names;
  if (keyword == Token::Var) {
    if (tok() != Token::Assign) s->type = ParseType();
    if (tok() == Token::Assign) {
      Next();
      s->values = ParseRhsList();
    }
  } else {
    if (tok() != Token::Assign && tok() != Token::Semicolon && tok() != Token::RParen) {
      s->type = ParseType();
    }
    if (tok() == Token::Assign) {
      Next();
      s->values = ParseRhsList();
    }
    if (s->values.empty() && (s->type != nullptr || index == 0)) ErrorAt(s->pos, "missing constant value");
  }
  return s;
}

// After a name and "[": "a []T" or "a [N]T" (a name with an array type) or
// "T[A, ...]" (a generic type without a name). Returns the name (or null)
// and sets *type.
const Ident* Parser::ParseArrayFieldOrTypeInstance(const Ident* id, const Expr** type) {
  Pos lbrack = Expect(Token::LBrack);
  LitGuard lg(this, false);
  if (tok() == Token::RBrack) {
    Next();
    *type = ParseArrayType(lbrack, nullptr);
    return id;
  }
  const Expr* x = ParseExpr();
  if (tok() == Token::Comma) {
    size_t m = Mark();
    Push(x);
    while (tok() == Token::Comma) {
      Next();
      Push(ParseType());
    }
    Pos rbrack = Expect(Token::RBrack);
    auto* ix = New<IndexListExpr>(id->pos);
    ix->x = id;
    ix->lbrack = lbrack;
    ix->indices = Take<Expr>(m);
    ix->rbrack = rbrack;
    *type = ix;
    return nullptr;
  }
  Pos rbrack = Expect(Token::RBrack);
  if (StartsType(tok())) {
    *type = ParseArrayType(lbrack, x);
    return id;
  }
  auto* ix = New<IndexExpr>(id->pos);
  ix->x = id;
  ix->lbrack = lbrack;
  ix->index = x;
  ix->rbrack = rbrack;
  *type = ix;
  return nullptr;
}

const Spec* Parser::ParseTypeSpec() {
  const Ident* name = ParseIdent();
  auto* s = New<TypeSpec>(name->pos);
  s->name = name;
  if (tok() == Token::LBrack) {
    // Either type parameters or an array or slice type.
    Pos lbrack = pos();
    Next();
    if (tok() == Token::Ident) {
      const Ident* id = ParseIdent();
      if (tok() == Token::LBrack) {
        // "P []C", "P [N]C" or "P[C]": only a parameter list reads so.
        s->type_params = ParseParameterList(lbrack, true, id, nullptr);
      } else {
        // An expression that starts with the name: a parameter name fused
        // with the start of its constraint ("P *C", "P (C)"), or an array
        // length.
        const Expr* x;
        {
          LitGuard lg(this, false);
          bool saved = check_;
          check_ = false;
          x = ParseBinaryExpr(1, id);
          check_ = saved;
        }
        const Expr* ptype = nullptr;
        const Ident* pname = ExtractName(x, tok() == Token::Comma, &ptype);
        if (pname != nullptr && (ptype != nullptr || tok() != Token::RBrack)) {
          s->type_params = ParseParameterList(lbrack, true, pname, ptype);
        } else {
          Expect(Token::RBrack);
          s->type = ParseArrayType(lbrack, x);
          return s;
        }
      }
    } else {
      const Expr* len = nullptr;
      {
        LitGuard lg(this, false);
        if (tok() == Token::Ellipsis) {
          auto* e = New<Ellipsis>(pos());
          Next();
          len = e;
        } else if (tok() != Token::RBrack) {
          len = ParseRhs();
        }
        Expect(Token::RBrack);
      }
      s->type = ParseArrayType(lbrack, len);
      return s;
    }
  }
  if (tok() == Token::Assign) {
    s->assign = pos();
    Next();
  }
  s->type = ParseType();
  return s;
}

// Type elements that only a constraint can hold: type literals, ~T, and
// unions or parentheses containing them.
bool IsTypeElem(const Expr* x) {
  switch (x->kind) {
    case Kind::ArrayType:
    case Kind::StructType:
    case Kind::FuncType:
    case Kind::InterfaceType:
    case Kind::MapType:
    case Kind::ChanType:
      return true;
    case Kind::BinaryExpr: {
      auto* b = static_cast<const BinaryExpr*>(x);
      return IsTypeElem(b->x) || IsTypeElem(b->y);
    }
    case Kind::UnaryExpr:
      return static_cast<const UnaryExpr*>(x)->op == Token::Tilde;
    case Kind::ParenExpr:
      return IsTypeElem(static_cast<const ParenExpr*>(x)->x);
    default:
      return false;
  }
}

// Splits "P", "P *C", "P *C | D" or "P (C)" into the parameter name and its
// constraint when the rest can only be a constraint (or force is set).
const Ident* Parser::ExtractName(const Expr* x, bool force, const Expr** type) {
  *type = nullptr;
  switch (x->kind) {
    case Kind::Ident:
      return static_cast<const Ident*>(x);
    case Kind::BinaryExpr: {
      auto* b = static_cast<const BinaryExpr*>(x);
      if (b->op == Token::Mul) {
        const Ident* name = As<Ident>(b->x);
        if (name != nullptr && (force || IsTypeElem(b->y))) {
          auto* star = New<StarExpr>(b->op_pos);
          star->x = b->y;
          *type = star;
          return name;
        }
      } else if (b->op == Token::Or) {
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
    case Kind::CallExpr: {
      auto* c = static_cast<const CallExpr*>(x);
      const Ident* name = As<Ident>(c->fun);
      if (name != nullptr && c->args.size() == 1 && c->ellipsis == kNoPos &&
          (force || IsTypeElem(c->args[0]))) {
        *type = c->args[0];
        return name;
      }
      return nullptr;
    }
    default:
      return nullptr;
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
  if (id == nullptr && tok() == Token::Ident) id = ParseIdent();
  if (id != nullptr) {
    switch (tok()) {
      case Token::Period: {
        Next();
        auto* s = New<SelectorExpr>(id->pos);
        s->x = id;
        s->sel = ParseIdent();
        e.type = tok() == Token::LBrack ? ParseTypeInstance(s) : s;
        break;
      }
      case Token::LBrack:
        e.name = ParseArrayFieldOrTypeInstance(id, &e.type);
        if (type_params && e.name != nullptr) e.type = ParseUnionRest(e.type);
        break;
      case Token::Ellipsis: {
        e.name = id;
        auto* el = New<Ellipsis>(pos());
        Next();
        el->elt = ParseType();
        e.type = el;
        break;
      }
      default:
        if (tok() == Token::Comma || tok() == closing) {
          e.type = id;
        } else if (type_params) {
          e.name = id;
          e.type = ParseTypeElem();
        } else if (StartsType(tok())) {
          e.name = id;
          e.type = ParseType();
        } else {
          e.type = id;
        }
    }
    return e;
  }
  if (tok() == Token::Ellipsis) {
    auto* el = New<Ellipsis>(pos());
    Next();
    el->elt = ParseType();
    e.type = el;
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

// A parameter list: "(" ... ")" for parameters, or the part after "[" for
// type parameters (first and first_type may hold an entry the caller
// already parsed).
const FieldList* Parser::ParseParameterList(Pos lbrack, bool type_params, const Ident* first,
                                            const Expr* first_type) {
  Token closing = type_params ? Token::RBrack : Token::RParen;
  auto* fl = New<FieldList>(kNoPos);
  if (type_params) {
    fl->opening = lbrack;
  } else {
    fl->opening = Expect(Token::LParen);
  }
  fl->pos = fl->opening;
  LitGuard lg(this, false);
  std::vector<ParamEntry> entries;
  bool named = false;
  if (first != nullptr && first_type != nullptr) {
    entries.push_back(ParamEntry{first, first_type});
    named = true;
    first = nullptr;
    if (AtComma(type_params ? "type parameter list" : "parameter list", closing)) {
      Next();
    } else {
      goto done;
    }
  }
  while (first != nullptr || (tok() != closing && tok() != Token::Eof)) {
    ParamEntry e = ParseParamEntry(type_params, first, closing);
    first = nullptr;
    if (e.name != nullptr) named = true;
    entries.push_back(e);
    if (!AtComma(type_params ? "type parameter list" : "parameter list", closing)) break;
    Next();
  }
done:
  fl->closing = ExpectClosing(closing, type_params ? "type parameter list" : "parameter list");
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

const Decl* Parser::ParseFuncDecl() {
  Pos p = Expect(Token::Func);
  auto* f = New<FuncDecl>(p);
  ScopeGuard sg(this, p);
  if (tok() == Token::LParen) f->recv = ParseParameters();
  f->name = ParseIdent();
  auto* t = New<FuncType>(p);
  if (tok() == Token::LBrack) {
    Pos lbrack = pos();
    Next();
    t->type_params = ParseParameterList(lbrack, true, nullptr, nullptr);
    if (f->recv != nullptr) ErrorAt(t->type_params->pos, "method must have no type parameters");
  }
  t->params = ParseParameters();
  t->results = ParseResults();
  f->type = t;
  if (tok() == Token::LBrace) {
    LitGuard lg(this, false);
    f->body = ParseBlock(false);
  }
  ExpectSemi();
  return f;
}

// ---- types ----------------------------------------------------------------

bool Parser::StartsType(Token t) const {
  switch (t) {
    case Token::Ident:
    case Token::LBrack:
    case Token::Struct:
    case Token::Mul:
    case Token::Func:
    case Token::Interface:
    case Token::Map:
    case Token::Chan:
    case Token::LParen:
    case Token::Arrow:
      return true;
    default:
      return false;
  }
}

const Expr* Parser::ParseType() {
  const Expr* t = TryType();
  if (t == nullptr) ErrorExpected("type");
  return t;
}

const Expr* Parser::TryType() {
  DepthGuard dg(this);
  switch (tok()) {
    case Token::Ident: {
      const Expr* x = ParseTypeName();
      if (tok() == Token::LBrack) x = ParseTypeInstance(x);
      return x;
    }
    case Token::LBrack: return ParseArrayOrSliceType();
    case Token::Struct: return ParseStructType();
    case Token::Mul: return ParsePointerType();
    case Token::Func: {
      Pos p = pos();
      Next();
      ScopeGuard sg(this, p);
      return ParseFuncType(p, false);
    }
    case Token::Interface: return ParseInterfaceType();
    case Token::Map: return ParseMapType();
    case Token::Chan:
    case Token::Arrow:
      return ParseChanType();
    case Token::LParen: {
      auto* p = New<ParenExpr>(pos());
      Next();
      p->x = ParseType();
      p->rparen = Expect(Token::RParen);
      return p;
    }
    default:
      return nullptr;
  }
}

const Expr* Parser::ParseTypeName() {
  const Expr* x = ParseIdent();
  if (tok() == Token::Period) {
    Next();
    auto* s = New<SelectorExpr>(x->pos);
    s->x = x;
    s->sel = ParseIdent();
    x = s;
  }
  return x;
}

// x[T1, T2, ...] after a type name.
const Expr* Parser::ParseTypeInstance(const Expr* x) {
  LitGuard lg(this, false);
  Pos lbrack = Expect(Token::LBrack);
  size_t m = Mark();
  if (tok() == Token::RBrack) ErrorExpected("type argument list");
  while (tok() != Token::RBrack && tok() != Token::Eof) {
    Push(ParseType());
    if (!AtComma("type argument list", Token::RBrack)) break;
    Next();
  }
  Pos rbrack = ExpectClosing(Token::RBrack, "type argument list");
  List<const Expr> args = Take<Expr>(m);
  if (args.size() == 1) {
    auto* ix = New<IndexExpr>(x->pos);
    ix->x = x;
    ix->lbrack = lbrack;
    ix->index = args[0];
    ix->rbrack = rbrack;
    return ix;
  }
  auto* ix = New<IndexListExpr>(x->pos);
  ix->x = x;
  ix->lbrack = lbrack;
  ix->indices = args;
  ix->rbrack = rbrack;
  return ix;
}

const Expr* Parser::ParseArrayType(Pos lbrack, const Expr* len) {
  auto* t = New<ArrayType>(lbrack);
  t->len = len;
  t->elt = ParseType();
  return t;
}

const Expr* Parser::ParseArrayOrSliceType() {
  Pos lbrack = Expect(Token::LBrack);
  const Expr* len = nullptr;
  {
    LitGuard lg(this, false);
    if (tok() == Token::Ellipsis) {
      auto* e = New<Ellipsis>(pos());
      Next();
      len = e;
    } else if (tok() != Token::RBrack) {
      len = ParseRhs();
    }
    Expect(Token::RBrack);
  }
  return ParseArrayType(lbrack, len);
}

const StructType* Parser::ParseStructType() {
  auto* st = New<StructType>(Expect(Token::Struct));
  auto* fl = New<FieldList>(pos());
  fl->opening = Expect(Token::LBrace);
  LitGuard lg(this, false);
  size_t m = Mark();
  while (tok() == Token::Ident || tok() == Token::Mul || tok() == Token::LParen) {
    Push(ParseFieldDecl());
  }
  fl->list = Take<Field>(m);
  fl->closing = Expect(Token::RBrace);
  st->fields = fl;
  return st;
}

const Field* Parser::ParseFieldDecl() {
  auto* f = New<Field>(pos());
  if (tok() == Token::Ident) {
    const Ident* name = ParseIdent();
    if (tok() == Token::Period || tok() == Token::String || tok() == Token::Semicolon ||
        tok() == Token::RBrace) {
      // Embedded type: T, pkg.T, pkg.T[A].
      const Expr* t = name;
      if (tok() == Token::Period) {
        Next();
        auto* s = New<SelectorExpr>(name->pos);
        s->x = name;
        s->sel = ParseIdent();
        t = s;
        if (tok() == Token::LBrack) t = ParseTypeInstance(t);
      }
      f->type = t;
    } else if (tok() == Token::LBrack) {
      const Expr* t = nullptr;
      if (const Ident* n = ParseArrayFieldOrTypeInstance(name, &t)) {
        size_t m = Mark();
        Push(n);
        f->names = Take<Ident>(m);
      }
      f->type = t;
    } else {
      size_t m = Mark();
      Push(name);
      while (tok() == Token::Comma) {
        Next();
        Push(ParseIdent());
      }
      f->names = Take<Ident>(m);
      f->type = ParseType();
    }
  } else if (tok() == Token::Mul) {
    auto* star = New<StarExpr>(pos());
    Next();
    star->x = ParseType();
    f->type = star;
  } else {
    f->type = ParseType();  // a parenthesized embedded type
  }
  if (tok() == Token::String) {
    auto* lit = New<BasicLit>(pos());
    lit->tok = Token::String;
    lit->value = sc_.lit();
    f->tag = lit;
    Next();
  }
  ExpectSemi();
  return f;
}

const Expr* Parser::ParsePointerType() {
  auto* s = New<StarExpr>(Expect(Token::Mul));
  s->x = ParseType();
  return s;
}

const FuncType* Parser::ParseFuncType(Pos func_pos, bool allow_type_params) {
  auto* t = New<FuncType>(func_pos);
  if (tok() == Token::LBrack) {
    Pos lbrack = pos();
    Next();
    t->type_params = ParseParameterList(lbrack, true, nullptr, nullptr);
    if (!allow_type_params) ErrorAt(t->type_params->pos, "function type must have no type parameters");
  }
  t->params = ParseParameters();
  t->results = ParseResults();
  return t;
}

const FieldList* Parser::ParseResults() {
  if (tok() == Token::LParen) return ParseParameters();
  const Expr* t = TryType();
  if (t == nullptr) return nullptr;
  auto* f = New<Field>(t->pos);
  f->type = t;
  auto* fl = New<FieldList>(t->pos);
  size_t m = Mark();
  Push(f);
  fl->list = Take<Field>(m);
  return fl;
}

const Expr* Parser::ParseTypeElem() { return ParseUnionRest(ParseTypeTerm()); }

// More terms of a union whose first term is x.
const Expr* Parser::ParseUnionRest(const Expr* x) {
  while (tok() == Token::Or) {
    auto* b = New<BinaryExpr>(x->pos);
    b->x = x;
    b->op = Token::Or;
    b->op_pos = pos();
    Next();
    b->y = ParseTypeTerm();
    x = b;
  }
  return x;
}

const Expr* Parser::ParseTypeTerm() {
  if (tok() == Token::Tilde) {
    auto* u = New<UnaryExpr>(pos());
    u->op = Token::Tilde;
    Next();
    u->x = ParseType();
    return u;
  }
  return ParseType();
}

const InterfaceType* Parser::ParseInterfaceType() {
  auto* it = New<InterfaceType>(Expect(Token::Interface));
  auto* fl = New<FieldList>(pos());
  fl->opening = Expect(Token::LBrace);
  LitGuard lg(this, false);
  size_t m = Mark();
  for (;;) {
    if (tok() == Token::Ident) {
      const Ident* name = ParseIdent();
      auto* f = New<Field>(name->pos);
      if (tok() == Token::LParen) {
        size_t nm = Mark();
        Push(name);
        f->names = Take<Ident>(nm);
        auto* ft = New<FuncType>(kNoPos);
        ft->params = ParseParameters();
        ft->pos = ft->params->pos;
        ft->results = ParseResults();
        f->type = ft;
      } else {
        const Expr* t = name;
        if (tok() == Token::Period) {
          Next();
          auto* s = New<SelectorExpr>(name->pos);
          s->x = name;
          s->sel = ParseIdent();
          t = s;
        }
        if (tok() == Token::LBrack) t = ParseTypeInstance(t);
        while (tok() == Token::Or) {
          auto* b = New<BinaryExpr>(t->pos);
          b->x = t;
          b->op = Token::Or;
          b->op_pos = pos();
          Next();
          b->y = ParseTypeTerm();
          t = b;
        }
        f->type = t;
      }
      Push(f);
    } else if (tok() == Token::Tilde || (StartsType(tok()) && tok() != Token::Ident)) {
      const Expr* t = ParseTypeElem();
      auto* f = New<Field>(t->pos);
      f->type = t;
      Push(f);
    } else {
      break;
    }
    ExpectSemi();
  }
  fl->list = Take<Field>(m);
  fl->closing = Expect(Token::RBrace);
  it->methods = fl;
  return it;
}

const Expr* Parser::ParseMapType() {
  auto* t = New<MapType>(Expect(Token::Map));
  Expect(Token::LBrack);
  {
    LitGuard lg(this, false);
    t->key = ParseType();
  }
  Expect(Token::RBrack);
  t->value = ParseType();
  return t;
}

const Expr* Parser::ParseChanType() {
  auto* t = New<ChanType>(pos());
  if (tok() == Token::Chan) {
    Next();
    if (tok() == Token::Arrow) {
      t->arrow = pos();
      Next();
      t->dir = kSend;
    } else {
      t->dir = kSend | kRecv;
    }
  } else {
    t->arrow = Expect(Token::Arrow);
    Expect(Token::Chan);
    t->dir = kRecv;
  }
  t->value = ParseType();
  return t;
}

// ---- expressions ----------------------------------------------------------

const Expr* Parser::ParseExpr() { return ParseBinaryExpr(1); }

// Types may stand where the grammar has expressions (conversions, make,
// new); a few places need a value and reject a bare type literal there.
const Expr* Parser::Check(const Expr* x) {
  const Expr* u = x;
  while (u->kind == Kind::ParenExpr) u = static_cast<const ParenExpr*>(u)->x;
  switch (u->kind) {
    case Kind::ArrayType:
    case Kind::StructType:
    case Kind::FuncType:
    case Kind::InterfaceType:
    case Kind::MapType:
    case Kind::ChanType:
      ErrorAt(u->pos, "expected expression");
    default:
      return x;
  }
}

List<const Expr> Parser::ParseRhsList() {
  size_t m = Mark();
  Push(ParseRhs());
  while (tok() == Token::Comma) {
    Next();
    Push(ParseRhs());
  }
  return Take<Expr>(m);
}

const Expr* Parser::ParseBinaryExpr(int prec, const Ident* first) {
  const Expr* x = first != nullptr ? ParsePrimaryExpr(first) : ParseUnaryExpr();
  for (;;) {
    int p = Precedence(tok());
    if (p < prec) return x;
    if (check_) Check(x);
    auto* b = New<BinaryExpr>(x->pos);
    b->x = x;
    b->op = tok();
    b->op_pos = pos();
    Next();
    b->y = ParseBinaryExpr(p + 1);
    if (check_) Check(b->y);
    x = b;
  }
}

const Expr* Parser::ParseUnaryExpr() {
  DepthGuard dg(this);
  switch (tok()) {
    case Token::Add:
    case Token::Sub:
    case Token::Not:
    case Token::Xor:
    case Token::And:
    case Token::Tilde: {
      auto* u = New<UnaryExpr>(pos());
      u->op = tok();
      Next();
      u->x = ParseUnaryExpr();
      if (check_) Check(u->x);
      return u;
    }
    case Token::Arrow: {
      Pos arrow = pos();
      Next();
      const Expr* x = ParseUnaryExpr();
      if (As<ChanType>(x) != nullptr) return ReceiveChanType(arrow, x);
      if (check_) Check(x);
      auto* u = New<UnaryExpr>(arrow);
      u->op = Token::Arrow;
      u->x = x;
      return u;
    }
    case Token::Mul: {
      auto* s = New<StarExpr>(pos());
      Next();
      s->x = ParseUnaryExpr();
      return s;
    }
    default:
      return ParsePrimaryExpr(nullptr);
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
  switch (tok()) {
    case Token::Ident:
      return ParseIdent();
    case Token::Int:
    case Token::Float:
    case Token::Imag:
    case Token::Char:
    case Token::String: {
      auto* lit = New<BasicLit>(pos());
      lit->tok = tok();
      lit->value = sc_.lit();
      Next();
      return lit;
    }
    case Token::LParen: {
      auto* p = New<ParenExpr>(pos());
      Next();
      LitGuard lg(this, false);
      p->x = ParseExpr();
      p->rparen = Expect(Token::RParen);
      return p;
    }
    case Token::Func:
      return ParseFuncTypeOrLit();
    case Token::LBrack: {
      const Expr* t = TryType();
      auto* at = static_cast<const ArrayType*>(t);
      if (at->len != nullptr && at->len->kind == Kind::Ellipsis && tok() != Token::LBrace) {
        ErrorAt(at->len->pos, "expected array length, found '...'");
      }
      return t;
    }
    case Token::Struct:
    case Token::Map:
    case Token::Chan:
    case Token::Interface:
      return TryType();
    default:
      ErrorExpected("expression");
  }
}

const Expr* Parser::ParseFuncTypeOrLit() {
  Pos p = Expect(Token::Func);
  ScopeGuard sg(this, p);
  const FuncType* t = ParseFuncType(p, false);
  if (tok() != Token::LBrace) return t;
  auto* f = New<FuncLit>(p);
  f->type = t;
  LitGuard lg(this, false);
  f->body = ParseBlock(false);
  return f;
}

bool Parser::IsLiteralType(const Expr* x) const {
  switch (x->kind) {
    case Kind::Ident:
    case Kind::ArrayType:
    case Kind::StructType:
    case Kind::MapType:
      return true;
    case Kind::SelectorExpr:
      return As<Ident>(static_cast<const SelectorExpr*>(x)->x) != nullptr;
    case Kind::IndexExpr:
    case Kind::IndexListExpr: {
      const Expr* b = x->kind == Kind::IndexExpr ? static_cast<const IndexExpr*>(x)->x
                                                 : static_cast<const IndexListExpr*>(x)->x;
      return b->kind == Kind::Ident ||
             (b->kind == Kind::SelectorExpr && As<Ident>(static_cast<const SelectorExpr*>(b)->x));
    }
    default:
      return false;
  }
}

const Expr* Parser::ParsePrimaryExpr(const Expr* x) {
  if (x == nullptr) x = ParseOperand();
  for (;;) {
    switch (tok()) {
      case Token::Period: {
        Next();
        if (tok() == Token::Ident) {
          auto* s = New<SelectorExpr>(x->pos);
          s->x = x;
          s->sel = ParseIdent();
          x = s;
        } else if (tok() == Token::LParen) {
          Check(x);  // only a value has a dynamic type
          auto* ta = New<TypeAssertExpr>(x->pos);
          ta->x = x;
          ta->lparen = pos();
          Next();
          if (tok() == Token::Type) {
            Next();
          } else {
            LitGuard lg(this, false);
            ta->type = ParseType();
          }
          ta->rparen = Expect(Token::RParen);
          x = ta;
        } else {
          ErrorExpected("selector or type assertion");
        }
        break;
      }
      case Token::LBrack:
        x = ParseIndexOrSlice(x);
        break;
      case Token::LParen:
        x = ParseCall(x);
        break;
      case Token::LBrace: {
        bool type_name = x->kind == Kind::Ident || x->kind == Kind::SelectorExpr ||
                         x->kind == Kind::IndexExpr || x->kind == Kind::IndexListExpr;
        if (!IsLiteralType(x) || (no_lit_ && type_name)) return x;
        x = ParseLiteralValue(x);
        break;
      }
      default:
        return x;
    }
  }
}

const Expr* Parser::ParseIndexOrSlice(const Expr* x) {
  DepthGuard dg(this);
  Check(x);  // a type literal cannot be indexed, sliced or instantiated
  Pos lbrack = Expect(Token::LBrack);
  LitGuard lg(this, false);
  if (tok() == Token::RBrack) ErrorExpected("operand");
  const Expr* idx[3] = {nullptr, nullptr, nullptr};
  Pos colons[2] = {kNoPos, kNoPos};
  int ncolons = 0;
  if (tok() != Token::Colon) idx[0] = ParseExpr();
  if (tok() == Token::Colon) {
    while (tok() == Token::Colon && ncolons < 2) {
      colons[ncolons++] = pos();
      Next();
      if (tok() != Token::Colon && tok() != Token::RBrack && tok() != Token::Eof) {
        idx[ncolons] = ParseRhs();
      }
    }
    Pos rbrack = Expect(Token::RBrack);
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
  if (tok() == Token::Comma) {
    size_t m = Mark();
    Push(idx[0]);
    while (tok() == Token::Comma) {
      Next();
      if (tok() == Token::RBrack) break;
      Push(ParseType());
    }
    Pos rbrack = ExpectClosing(Token::RBrack, "type argument list");
    List<const Expr> list = Take<Expr>(m);
    if (list.size() == 1) {
      auto* ix = New<IndexExpr>(x->pos);
      ix->x = x;
      ix->lbrack = lbrack;
      ix->index = list[0];
      ix->rbrack = rbrack;
      return ix;
    }
    auto* ix = New<IndexListExpr>(x->pos);
    ix->x = x;
    ix->lbrack = lbrack;
    ix->indices = list;
    ix->rbrack = rbrack;
    return ix;
  }
  Pos rbrack = Expect(Token::RBrack);
  auto* ix = New<IndexExpr>(x->pos);
  ix->x = x;
  ix->lbrack = lbrack;
  ix->index = idx[0];
  ix->rbrack = rbrack;
  return ix;
}

const Expr* Parser::ParseCall(const Expr* fun) {
  DepthGuard dg(this);
  auto* c = New<CallExpr>(fun->pos);
  c->fun = fun;
  c->lparen = Expect(Token::LParen);
  LitGuard lg(this, false);
  size_t m = Mark();
  while (tok() != Token::RParen && tok() != Token::Eof) {
    Push(ParseExpr());
    if (tok() == Token::Ellipsis) {
      c->ellipsis = pos();
      Next();
    }
    if (!AtComma("argument list", Token::RParen)) break;
    Next();
    if (c->ellipsis != kNoPos) break;
  }
  c->rparen = ExpectClosing(Token::RParen, "argument list");
  c->args = Take<Expr>(m);
  return c;
}

const Expr* Parser::ParseLiteralValue(const Expr* type) {
  CheckStack();  // literal values nest without limit
  auto* c = New<CompositeLit>(type != nullptr ? type->pos : pos());
  c->type = type;
  c->lbrace = Expect(Token::LBrace);
  LitGuard lg(this, false);
  size_t m = Mark();
  while (tok() != Token::RBrace && tok() != Token::Eof) {
    Push(ParseElement());
    if (!AtComma("composite literal", Token::RBrace)) break;
    Next();
  }
  c->rbrace = ExpectClosing(Token::RBrace, "composite literal");
  c->elts = Take<Expr>(m);
  return c;
}

const Expr* Parser::ParseElement() {
  const Expr* x = tok() == Token::LBrace ? ParseLiteralValue(nullptr) : ParseRhs();
  if (tok() == Token::Colon) {
    auto* kv = New<KeyValueExpr>(x->pos);
    kv->key = x;
    kv->colon = pos();
    Next();
    kv->value = tok() == Token::LBrace ? ParseLiteralValue(nullptr) : ParseRhs();
    return kv;
  }
  return x;
}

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
    LitGuard lg(this, true);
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

const Stmt* Parser::ParseSwitch() {
  Pos p = Expect(Token::Switch);
  ScopeGuard sg(this, p);
  const Stmt* s1 = nullptr;
  const Stmt* s2 = nullptr;
  {
    LitGuard lg(this, true);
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
    LitGuard lg(this, true);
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

// Runs fn on a new thread with the given stack size; false when no such
// thread could be made.
bool RunWithStack(size_t stack_size, const std::function<void()>& fn) {
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return false;
  bool ok = pthread_attr_setstacksize(&attr, stack_size) == 0;
  pthread_t thread;
  auto trampoline = [](void* arg) -> void* {
    (*static_cast<const std::function<void()>*>(arg))();
    return nullptr;
  };
  ok = ok && pthread_create(&thread, &attr, trampoline, const_cast<std::function<void()>*>(&fn)) == 0;
  pthread_attr_destroy(&attr);
  if (ok) pthread_join(thread, nullptr);
  return ok;
}

// The first attempt runs on the caller's stack within this budget; input
// nested deeper is parsed again on a thread with kDeepStack bytes of stack.
constexpr size_t kStackBudget = 512 * 1024;
constexpr size_t kDeepStack = size_t{1} << 30;

std::unique_ptr<detail::FileData> NewFileData(std::string_view filename, std::string_view src) {
  auto d = std::make_unique<detail::FileData>();
  d->filename = std::string(filename);
  d->source_size = src.size();
  d->source = std::make_unique_for_overwrite<char[]>(src.size() + 1);
  std::copy(src.begin(), src.end(), d->source.get());
  return d;
}

}  // namespace

Result<File> ParseFile(std::string_view filename, std::string_view src) {
  if (src.size() >= UINT32_MAX - 1) return Error::New(std::string(filename) + ": file too large");
  auto d = NewFileData(filename, src);
  std::string dir = path::Dir(filename);
  std::optional<ScanError> err;
  auto parse = [&](size_t budget, bool final) {
    std::string_view text(d->source.get(), d->source_size);
    try {
      Parser p(d.get(), text, dir, budget, final);
      d->root = p.ParseFile();
    } catch (const ScanError& e) {
      err = e;
    }
  };
  try {
    parse(kStackBudget, false);
  } catch (const NeedStack&) {
    d = NewFileData(filename, src);
    err.reset();
    bool ran = RunWithStack(kDeepStack, [&] {
      try {
        parse(kDeepStack - kStackBudget, true);
      } catch (...) {
        err = ScanError{0, "exceeded max nesting depth"};
      }
    });
    if (!ran) err = ScanError{0, "exceeded max nesting depth"};
  }
  if (err) {
    File f(std::move(d));
    Position pos = f.PositionOf(err->offset + 1);
    std::string where = std::string(pos.filename);
    if (pos.line > 0) where += ":" + std::to_string(pos.line);
    if (pos.column > 0) where += ":" + std::to_string(pos.column);
    return Error::New(where + ": " + err->msg);
  }
  return File(std::move(d));
}

}  // namespace nuv::goparse
