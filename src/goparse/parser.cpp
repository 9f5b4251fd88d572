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
#include "goparse/parser_impl.h"
#include "goparse/unicode13.h"

namespace nuv::goparse {
namespace detail {

namespace {

std::string Describe(Token t, std::string_view lit) {
  if (t == Token::kSemicolon && lit == "\n") return "newline";
  if (IsLiteral(t)) return std::string(lit);
  return "'" + std::string(TokenString(t)) + "'";
}

// Import paths are non-empty and use only graphic characters other than
// spaces and !"#$%&'()*,:;<=>?[\]^`{|} and U+FFFD.
bool ValidImportPath(std::string_view s) {
  if (s.empty()) return false;
  for (size_t i = 0; i < s.size();) {
    size_t size = 1;
    char32_t r = text::DecodeRune(s, i, &size);
    if (r == 0xFFFD || r == ' ' || !text::IsPrint(r) || AssignedAfterUnicode13(r)) return false;
    if (r < 0x80 &&
        std::string_view("!\"#$%&'()*,:;<=>?[\\]^`{|}").find(static_cast<char>(r)) != std::string_view::npos) {
      return false;
    }
    i += size;
  }
  return true;
}

}  // namespace

void Parser::ErrorExpected(const std::string& what) const {
  ErrorAt(TokPos(), "expected " + what + ", found " + Describe(Tok(), sc_.Lit()));
}

Pos Parser::Expect(Token t) {
  Pos p = TokPos();
  if (Tok() != t) ErrorExpected("'" + std::string(TokenString(t)) + "'");
  Next();
  return p;
}

Pos Parser::ExpectClosing(Token t, const char* context) {
  if (Tok() != t && Tok() == Token::kSemicolon && sc_.Lit() == "\n") {
    ErrorAt(TokPos(), std::string("missing ',' before newline in ") + context);
  }
  return Expect(t);
}

void Parser::ExpectSemi() {
  if (Tok() == Token::kRParen || Tok() == Token::kRBrace) return;
  if (Tok() == Token::kSemicolon) {
    Next();
    return;
  }
  ErrorExpected("';'");
}

bool Parser::AtComma(const char* context, Token follow) {
  if (Tok() == Token::kComma) return true;
  if (Tok() != follow) {
    std::string msg = std::string("missing ','");
    if (Tok() == Token::kSemicolon && sc_.Lit() == "\n") msg += " before newline";
    ErrorAt(TokPos(), msg + " in " + context);
  }
  return false;
}

// ---- declarations -------------------------------------------------------------

const Ident* Parser::ParseIdent() {
  Pos p = TokPos();
  if (Tok() != Token::kIdent) ErrorExpected("'IDENT'");
  auto* id = New<Ident>(p);
  id->name = sc_.Lit();
  Next();
  return id;
}

List<const Ident> Parser::ParseIdentList() {
  return ParseCommaList<Ident>(ParseIdent(), [this] { return ParseIdent(); });
}

const FileNode* Parser::ParseFile() {
  Pos p = TokPos();
  Expect(Token::kPackage);
  auto* f = New<FileNode>(p);
  f->name = ParseIdent();
  ExpectSemi();
  size_t m = Mark();
  std::vector<const ImportSpec*> imports;
  while (Tok() == Token::kImport) {
    const GenDecl* g = ParseGenDecl(Token::kImport);
    for (const Spec* s : g->specs) imports.push_back(static_cast<const ImportSpec*>(s));
    Push(g);
  }
  while (Tok() != Token::kEof) Push(ParseDecl());
  f->decls = Take<Decl>(m);
  const ImportSpec** arr = a_.NewArray<const ImportSpec*>(imports.size());
  for (size_t i = 0; i < imports.size(); i++) arr[i] = imports[i];
  f->imports = List<const ImportSpec>(arr, imports.size());
  return f;
}

const Decl* Parser::ParseDecl() {
  switch (Tok()) {
    case Token::kConst:
    case Token::kVar:
    case Token::kType: return ParseGenDecl(Tok());
    case Token::kFunc: return ParseFuncDecl();
    default: ErrorExpected("declaration");
  }
}

const GenDecl* Parser::ParseGenDecl(Token keyword) {
  auto* g = New<GenDecl>(TokPos());
  g->tok = keyword;
  Next();
  size_t m = Mark();
  size_t index = 0;
  auto spec = [&]() -> const Spec* {
    switch (keyword) {
      case Token::kImport: return ParseImportSpec();
      case Token::kType: return ParseTypeSpec();
      default: return ParseValueSpec(keyword, index++);
    }
  };
  if (Tok() == Token::kLParen) {
    g->lparen = TokPos();
    Next();
    while (Tok() != Token::kRParen && Tok() != Token::kEof) {
      Push(spec());
      ExpectSemi();
    }
    g->rparen = Expect(Token::kRParen);
    ExpectSemi();
  } else {
    Push(spec());
    ExpectSemi();
  }
  g->specs = Take<Spec>(m);
  return g;
}

const Spec* Parser::ParseImportSpec() {
  const Ident* name = nullptr;
  if (Tok() == Token::kPeriod) {
    auto* id = New<Ident>(TokPos());
    id->name = ".";
    name = id;
    Next();
  } else if (Tok() == Token::kIdent) {
    name = ParseIdent();
  }
  Pos p = TokPos();
  if (Tok() != Token::kString) {
    if (Tok() == Token::kSemicolon || Tok() == Token::kRParen) ErrorAt(p, "missing import path");
    ErrorExpected("'STRING'");
  }
  auto* lit = New<BasicLit>(p);
  lit->tok = Token::kString;
  lit->value = sc_.Lit();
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
  if (keyword == Token::kVar) {
    if (Tok() != Token::kAssign) s->type = ParseType();
    if (Tok() == Token::kAssign) {
      Next();
      s->values = ParseRhsList();
    }
  } else {
    if (Tok() != Token::kAssign && Tok() != Token::kSemicolon && Tok() != Token::kRParen) {
      s->type = ParseType();
    }
    if (Tok() == Token::kAssign) {
      Next();
      s->values = ParseRhsList();
    }
    if (s->values.empty() && (s->type != nullptr || index == 0)) ErrorAt(s->pos, "missing constant value");
  }
  return s;
}

const Spec* Parser::ParseTypeSpec() {
  const Ident* name = ParseIdent();
  std::optional<ScopeGuard> sg;  // type parameters open a scope
  auto* s = New<TypeSpec>(name->pos);
  s->name = name;
  if (Tok() == Token::kLBrack) {
    // Either type parameters or an array or slice type.
    Pos lbrack = TokPos();
    Next();
    if (Tok() == Token::kIdent) {
      const Ident* id = ParseIdent();
      if (Tok() == Token::kLBrack) {
        // "P []C", "P [N]C" or "P[C]": only a parameter list reads so.
        sg.emplace(this, lbrack);
        s->type_params = ParseParameterList(lbrack, true, id, nullptr);
      } else {
        // An expression that starts with the name: a parameter name fused
        // with the start of its constraint ("P *C", "P (C)"), or an array
        // length.
        const Expr* x;
        {
          FlagGuard lg(no_lit_, false);
          FlagGuard unchecked(check_, false);
          x = ParseBinaryExpr(1, id);
        }
        const Expr* ptype = nullptr;
        const Ident* pname = ExtractName(x, Tok() == Token::kComma, &ptype);
        if (pname != nullptr && (ptype != nullptr || Tok() != Token::kRBrack)) {
          sg.emplace(this, lbrack);
          s->type_params = ParseParameterList(lbrack, true, pname, ptype);
        } else {
          Expect(Token::kRBrack);
          s->type = ParseArrayType(lbrack, x);
          return s;
        }
      }
    } else {
      s->type = ParseArrayType(lbrack, ParseArrayLen());
      return s;
    }
  }
  if (Tok() == Token::kAssign) {
    s->assign = TokPos();
    Next();
  }
  s->type = ParseType();
  return s;
}

const Decl* Parser::ParseFuncDecl() {
  Pos p = Expect(Token::kFunc);
  auto* f = New<FuncDecl>(p);
  ScopeGuard sg(this, p);
  if (Tok() == Token::kLParen) f->recv = ParseParameters();
  f->name = ParseIdent();
  auto* t = New<FuncType>(p);
  if (Tok() == Token::kLBrack) {
    Pos lbrack = TokPos();
    Next();
    t->type_params = ParseParameterList(lbrack, true, nullptr, nullptr);
    if (f->recv != nullptr) ErrorAt(t->type_params->pos, "method must have no type parameters");
  }
  t->params = ParseParameters();
  t->results = ParseResults();
  f->type = t;
  if (Tok() == Token::kLBrace) {
    FlagGuard lg(no_lit_, false);
    f->body = ParseBlock(false);
  }
  ExpectSemi();
  return f;
}

}  // namespace detail

namespace {

using detail::NeedStack;
using detail::Parser;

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
    // Start afresh but keep the copy of the text.
    auto fresh = std::make_unique<detail::FileData>();
    fresh->filename = std::move(d->filename);
    fresh->source = std::move(d->source);
    fresh->source_size = d->source_size;
    d = std::move(fresh);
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
