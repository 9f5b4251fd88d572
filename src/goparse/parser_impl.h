// Internal: the parser class shared by parser.cpp, parse_type.cpp,
// parse_expr.cpp and parse_stmt.cpp.
//
// A recursive-descent parser with one function per production of the Go
// grammar. Where the grammar is ambiguous without type information (a
// composite literal in a statement header, a generic type declaration versus
// an array type, a parameter name versus a generic type), the parser decides
// on the tokens alone as the language rules prescribe. Syntax errors end the
// parse at the first one.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "goparse/ast.h"
#include "goparse/file_data.h"
#include "goparse/scanner.h"

namespace nuv::goparse::detail {

// Nesting beyond this many levels of expressions, types or statements is an
// error: the parser recurses once per level.
constexpr int kMaxDepth = 100000;
constexpr int kMaxScopeDepth = 1000;
// Literal values whose type is elided ("T{{{...}}}") do not count as levels
// above; the toolchain's parser runs out of stack (and stops without a
// verdict) beyond 220,026 of them nested in each other. Deeper nesting is an
// error here.
constexpr int kMaxElidedLitDepth = 220026;

// Array, struct, function, interface, map and channel types.
inline bool IsTypeLiteral(Kind k) {
  switch (k) {
    case Kind::kArrayType:
    case Kind::kStructType:
    case Kind::kFuncType:
    case Kind::kInterfaceType:
    case Kind::kMapType:
    case Kind::kChanType: return true;
    default: return false;
  }
}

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
  Token Tok() const { return sc_.Tok(); }
  Pos TokPos() const { return sc_.TokPos(); }
  void Next() { sc_.Next(); }
  [[noreturn]] void ErrorAt(Pos p, const std::string& msg) const { sc_.Fail(p - 1, msg); }
  [[noreturn]] void ErrorExpected(const std::string& what) const;
  Pos Expect(Token t);
  Pos ExpectClosing(Token t, const char* context);
  void ExpectSemi();
  bool AtComma(const char* context, Token follow);

  // Levels of nesting held until the guard goes out of scope: one on
  // construction, one more for each Deeper().
  class DepthGuard {
   public:
    explicit DepthGuard(Parser* p) : DepthGuard(p, p->depth_, kMaxDepth) {}
    DepthGuard(Parser* p, int& count, int max) : p_(p), count_(count), max_(max) { Deeper(); }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;
    ~DepthGuard() { count_ -= held_; }
    void Deeper() {
      held_++;
      if (++count_ > max_) p_->ErrorAt(p_->TokPos(), "exceeded max nesting depth");
      p_->CheckStack();
    }

   private:
    Parser* p_;
    int& count_;
    int max_;
    int held_ = 0;
  };
  // Scopes as the toolchain's name resolution opens them: more than
  // kMaxScopeDepth nested scopes (the package scope included) is an error.
  struct ScopeGuard {
    ScopeGuard(Parser* p, Pos at) : p(p) {
      if (++p->scope_depth_ > kMaxScopeDepth) {
        p->ErrorAt(at, "exceeded max scope depth during object resolution");
      }
    }
    ~ScopeGuard() { --p->scope_depth_; }
    Parser* p;
  };
  // Sets one of the parser's flags (no_lit_, check_, ellipsis_ok_) for the
  // extent of a production.
  class FlagGuard {
   public:
    FlagGuard(bool& flag, bool value) : flag_(flag), saved_(flag) { flag = value; }
    FlagGuard(const FlagGuard&) = delete;
    FlagGuard& operator=(const FlagGuard&) = delete;
    ~FlagGuard() { flag_ = saved_; }

   private:
    bool& flag_;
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

  template <typename T>
  List<const T> ListOf(const T* x) {
    size_t m = Mark();
    Push(x);
    return Take<T>(m);
  }
  // first, then more after commas: "a, b, c".
  template <typename T, typename F>
  List<const T> ParseCommaList(const T* first, F more) {
    size_t m = Mark();
    Push(first);
    while (Tok() == Token::kComma) {
      Next();
      Push(more());
    }
    return Take<T>(m);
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
  const Expr* ParseQualified(const Ident* name);
  const Expr* ParseTypeInstance(const Expr* x, bool first_expr = false);
  const Expr* ParseArrayType(Pos lbrack, const Expr* len);
  const Expr* ParseArrayOrSliceType();
  const Expr* ParseArrayLen();
  const StructType* ParseStructType();
  template <typename F>
  const FieldList* ParseMemberBlock(F member);
  const Field* ParseInterfaceElem();
  const Field* ParseFieldDecl();
  const Expr* ParsePointerType();
  const FuncType* ParseFuncType(Pos func_pos, bool allow_type_params);
  const FieldList* ParseParameters() { return ParseParameterList(kNoPos, false, nullptr, nullptr); }
  struct ParamEntry;
  ParamEntry ParseParamEntry(bool type_params, const Ident* id, Token closing);
  const Expr* ParseVariadicType();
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
  // x.Sel (the period already read) and x[A] or x[A, B, ...].
  const Expr* ParseSelector(const Expr* x);
  const Expr* NewIndex(const Expr* x, Pos lbrack, List<const Expr> indices, Pos rbrack);
  const Expr* ParseCall(const Expr* fun);
  const Expr* ParseLiteralValue(const Expr* type);
  const Expr* ParseElement();
  const Expr* ParseElementValue();
  const Expr* ReceiveChanType(Pos arrow, const Expr* x);
  bool IsLiteralType(const Expr* x) const;

  // scope: whether the block opens a scope of its own (function bodies
  // share the function's scope).
  const BlockStmt* ParseBlock(bool scope = true);
  List<const Stmt> ParseStmtList();
  const Stmt* ParseStmt();
  const Stmt* ParseCompoundStmt();
  enum class SimpleMode { kBasic, kLabelOk, kRangeOk };
  const Stmt* ParseSimpleStmt(SimpleMode mode);
  const Stmt* ParseGoDefer(Token t);
  const Stmt* ParseReturn();
  const Stmt* ParseBranch(Token t);
  const Stmt* ParseIf();
  const Stmt* ParseSwitch();
  template <typename F>
  const BlockStmt* ParseClauseBlock(F clause);
  const Stmt* ParseCaseClause(bool type_switch);
  const Stmt* ParseSelect();
  const Stmt* ParseCommClause();
  const Stmt* ParseFor();
  const Expr* ExprOf(const Stmt* s, const char* what);

  void CheckStack() const {
    uintptr_t here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    if (stack_base_ - here > stack_budget_) {
      if (final_) ErrorAt(TokPos(), "exceeded max nesting depth");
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
  int elided_lit_depth_ = 0;
  int scope_depth_ = 1;  // the package scope
  // Composite literals of a plain type name are not allowed in the header
  // of if, for and switch statements unless enclosed in brackets.
  bool no_lit_ = false;
  bool check_ = true;         // binary operands are values; [...]T needs a literal value
  bool ellipsis_ok_ = false;  // except directly in an interface's N[...]
};

}  // namespace nuv::goparse::detail
