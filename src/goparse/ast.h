// The Go syntax tree.
//
//   Result<File> f = goparse::ParseFile("x.go", src);   // parser.h
//   if (!f) { /* f.error().Text(): "x.go:3:7: expected ';', found ..." */ }
//   const FileNode& root = f->Root();
//   Position p = f->PositionOf(root.name->pos);            // {filename, line, column}
//   Inspect(&root, [&](const Node* n) {                  // pre-order, source order
//     if (auto* call = As<CallExpr>(n)) { ... call->fun ... }
//     return true;                                       // false: skip children
//   });
//
// Every node lives in an arena owned by the File; nodes are immutable,
// trivially destructible and referenced by plain pointers. Text fields
// (identifier names, literal values, comment texts) are views into the File's
// own copy of the source. A File can be moved; its nodes stay where they are.
//
// Each node records one position, `pos`, the start of the construct exactly as
// the Go toolchain reports it (a call starts at its callee, a binary expression
// at its left operand, an import spec at its alias or else its path, a field at
// its first name or else its type). A few nodes record further positions
// (parentheses, braces, operators). Positions are byte offsets plus one (0
// means "no position"); File::PositionOf turns them into a line and a 1-based
// byte column after applying //line and /*line*/ directives.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "goparse/token.h"

namespace nuv::goparse {

using Pos = uint32_t;  // byte offset + 1; 0 = no position
constexpr Pos kNoPos = 0;

struct Position {
  std::string_view filename;  // after line directives
  int line = 0;               // 1-based; 0 when invalid
  int column = 0;             // 1-based byte column; 0 when unknown (see File::PositionOf)
  bool Valid() const { return line > 0; }
};

enum class Kind : uint8_t {
  // expressions
  kIdent,
  kEllipsis,
  kBasicLit,
  kFuncLit,
  kCompositeLit,
  kParenExpr,
  kSelectorExpr,
  kIndexExpr,
  kIndexListExpr,
  kSliceExpr,
  kTypeAssertExpr,
  kCallExpr,
  kStarExpr,
  kUnaryExpr,
  kBinaryExpr,
  kKeyValueExpr,
  // type expressions
  kArrayType,
  kStructType,
  kFuncType,
  kInterfaceType,
  kMapType,
  kChanType,
  // field lists
  kField,
  kFieldList,
  // statements
  kDeclStmt,
  kEmptyStmt,
  kLabeledStmt,
  kExprStmt,
  kSendStmt,
  kIncDecStmt,
  kAssignStmt,
  kGoStmt,
  kDeferStmt,
  kReturnStmt,
  kBranchStmt,
  kBlockStmt,
  kIfStmt,
  kCaseClause,
  kSwitchStmt,
  kTypeSwitchStmt,
  kCommClause,
  kSelectStmt,
  kForStmt,
  kRangeStmt,
  // specs and declarations
  kImportSpec,
  kValueSpec,
  kTypeSpec,
  kGenDecl,
  kFuncDecl,
  // the file
  kFile,
};

std::string_view KindName(Kind k);  // "CallExpr", ...

struct Node {
  Kind kind;
  Pos pos;  // start of the construct
};
using Expr = Node;
using Stmt = Node;
using Spec = Node;
using Decl = Node;

// A read-only list of child nodes, stored in the arena.
template <typename T>
using List = std::span<T* const>;

// Checked downcast: nullptr when n is null or of another kind.
template <typename T>
const T* As(const Node* n) {
  return n != nullptr && n->kind == T::kKind ? static_cast<const T*>(n) : nullptr;
}

// ---- expressions ----------------------------------------------------------

struct Ident : Node {
  static constexpr Kind kKind = Kind::kIdent;
  std::string_view name;
};

struct Ellipsis : Node {  // "..." in a parameter list or [...]T
  static constexpr Kind kKind = Kind::kEllipsis;
  const Expr* elt;  // may be null
};

struct BasicLit : Node {
  static constexpr Kind kKind = Kind::kBasicLit;
  Token tok;               // Int, Float, Imag, Char or String
  std::string_view value;  // raw source text, quotes included
};

struct FieldList;
struct FuncType;
struct BlockStmt;

struct FuncLit : Node {
  static constexpr Kind kKind = Kind::kFuncLit;
  const FuncType* type;
  const BlockStmt* body;
};

struct CompositeLit : Node {
  static constexpr Kind kKind = Kind::kCompositeLit;
  const Expr* type;  // may be null (elided in an outer literal)
  Pos lbrace;
  List<const Expr> elts;
  Pos rbrace;
};

struct ParenExpr : Node {
  static constexpr Kind kKind = Kind::kParenExpr;
  const Expr* x;
  Pos rparen;
};

struct SelectorExpr : Node {  // x.sel
  static constexpr Kind kKind = Kind::kSelectorExpr;
  const Expr* x;
  const Ident* sel;
};

struct IndexExpr : Node {  // x[index]
  static constexpr Kind kKind = Kind::kIndexExpr;
  const Expr* x;
  Pos lbrack;
  const Expr* index;
  Pos rbrack;
};

struct IndexListExpr : Node {  // x[a, b, ...] (generic instantiation)
  static constexpr Kind kKind = Kind::kIndexListExpr;
  const Expr* x;
  Pos lbrack;
  List<const Expr> indices;
  Pos rbrack;
};

struct SliceExpr : Node {  // x[low:high] or x[low:high:max]
  static constexpr Kind kKind = Kind::kSliceExpr;
  const Expr* x;
  Pos lbrack;
  const Expr* low;   // may be null
  const Expr* high;  // may be null
  const Expr* max;   // may be null
  bool slice3;
  Pos rbrack;
};

struct TypeAssertExpr : Node {  // x.(type)
  static constexpr Kind kKind = Kind::kTypeAssertExpr;
  const Expr* x;
  Pos lparen;
  const Expr* type;  // null for x.(type)
  Pos rparen;
};

struct CallExpr : Node {  // fun(args...); pos == fun->pos
  static constexpr Kind kKind = Kind::kCallExpr;
  const Expr* fun;
  Pos lparen;
  List<const Expr> args;
  Pos ellipsis;  // position of "..." or kNoPos
  Pos rparen;
};

struct StarExpr : Node {  // *x
  static constexpr Kind kKind = Kind::kStarExpr;
  const Expr* x;
};

struct UnaryExpr : Node {  // op x
  static constexpr Kind kKind = Kind::kUnaryExpr;
  Token op;
  const Expr* x;
};

struct BinaryExpr : Node {  // x op y; pos == x->pos
  static constexpr Kind kKind = Kind::kBinaryExpr;
  const Expr* x;
  Token op;
  Pos op_pos;
  const Expr* y;
};

struct KeyValueExpr : Node {  // key: value
  static constexpr Kind kKind = Kind::kKeyValueExpr;
  const Expr* key;
  Pos colon;
  const Expr* value;
};

// ---- types ----------------------------------------------------------------

struct ArrayType : Node {  // [len]elt, [...]elt, []elt
  static constexpr Kind kKind = Kind::kArrayType;
  const Expr* len;  // null for a slice type; an Ellipsis for [...]T
  const Expr* elt;
};

struct StructType : Node {  // pos: the "struct" keyword
  static constexpr Kind kKind = Kind::kStructType;
  const FieldList* fields;
};

struct FuncType : Node {  // pos: "func", or the opening parenthesis when there is no keyword
  static constexpr Kind kKind = Kind::kFuncType;
  const FieldList* type_params;  // may be null
  const FieldList* params;
  const FieldList* results;  // may be null
};

struct InterfaceType : Node {
  static constexpr Kind kKind = Kind::kInterfaceType;
  const FieldList* methods;
};

struct MapType : Node {
  static constexpr Kind kKind = Kind::kMapType;
  const Expr* key;
  const Expr* value;
};

enum ChanDir : uint8_t { kSend = 1, kRecv = 2 };

struct ChanType : Node {  // pos: "chan" or the "<-" before it
  static constexpr Kind kKind = Kind::kChanType;
  uint8_t dir;  // kSend | kRecv for a bidirectional channel
  Pos arrow;    // the "<-" of the type, or kNoPos
  const Expr* value;
};

// ---- fields ---------------------------------------------------------------

struct Field : Node {  // pos: first name, else the type, else the tag
  static constexpr Kind kKind = Kind::kField;
  List<const Ident> names;  // empty for embedded fields and unnamed parameters
  const Expr* type;         // never null
  const BasicLit* tag;      // struct fields only; may be null
};

struct FieldList : Node {  // pos: opening delimiter, or the first field when there is none
  static constexpr Kind kKind = Kind::kFieldList;
  Pos opening;
  List<const Field> list;
  Pos closing;
};

// ---- statements -----------------------------------------------------------

struct GenDecl;

struct DeclStmt : Node {
  static constexpr Kind kKind = Kind::kDeclStmt;
  const GenDecl* decl;
};

struct EmptyStmt : Node {  // pos: the semicolon (implicit or written)
  static constexpr Kind kKind = Kind::kEmptyStmt;
  bool implicit;
};

struct LabeledStmt : Node {
  static constexpr Kind kKind = Kind::kLabeledStmt;
  const Ident* label;
  const Stmt* stmt;
};

struct ExprStmt : Node {
  static constexpr Kind kKind = Kind::kExprStmt;
  const Expr* x;
};

struct SendStmt : Node {
  static constexpr Kind kKind = Kind::kSendStmt;
  const Expr* chan;
  Pos arrow;
  const Expr* value;
};

struct IncDecStmt : Node {
  static constexpr Kind kKind = Kind::kIncDecStmt;
  const Expr* x;
  Token tok;  // Inc or Dec
};

struct AssignStmt : Node {
  static constexpr Kind kKind = Kind::kAssignStmt;
  List<const Expr> lhs;
  Token tok;  // Assign, Define or an op-assignment
  Pos tok_pos;
  List<const Expr> rhs;
};

struct GoStmt : Node {
  static constexpr Kind kKind = Kind::kGoStmt;
  const CallExpr* call;
};

struct DeferStmt : Node {
  static constexpr Kind kKind = Kind::kDeferStmt;
  const CallExpr* call;
};

struct ReturnStmt : Node {
  static constexpr Kind kKind = Kind::kReturnStmt;
  List<const Expr> results;
};

struct BranchStmt : Node {  // break, continue, goto, fallthrough
  static constexpr Kind kKind = Kind::kBranchStmt;
  Token tok;
  const Ident* label;  // may be null
};

struct BlockStmt : Node {  // pos: "{"
  static constexpr Kind kKind = Kind::kBlockStmt;
  List<const Stmt> list;
  Pos rbrace;
};

struct IfStmt : Node {
  static constexpr Kind kKind = Kind::kIfStmt;
  const Stmt* init;  // may be null
  const Expr* cond;
  const BlockStmt* body;
  const Stmt* else_branch;  // null, an IfStmt or a BlockStmt
};

struct CaseClause : Node {  // pos: "case" or "default"
  static constexpr Kind kKind = Kind::kCaseClause;
  List<const Expr> list;  // empty for default
  bool is_default;
  Pos colon;
  List<const Stmt> body;
};

struct SwitchStmt : Node {
  static constexpr Kind kKind = Kind::kSwitchStmt;
  const Stmt* init;       // may be null
  const Expr* tag;        // may be null
  const BlockStmt* body;  // of CaseClauses
};

struct TypeSwitchStmt : Node {
  static constexpr Kind kKind = Kind::kTypeSwitchStmt;
  const Stmt* init;       // may be null
  const Stmt* assign;     // x := y.(type) or y.(type)
  const BlockStmt* body;  // of CaseClauses
};

struct CommClause : Node {  // pos: "case" or "default"
  static constexpr Kind kKind = Kind::kCommClause;
  const Stmt* comm;  // null for default
  Pos colon;
  List<const Stmt> body;
};

struct SelectStmt : Node {
  static constexpr Kind kKind = Kind::kSelectStmt;
  const BlockStmt* body;  // of CommClauses
};

struct ForStmt : Node {
  static constexpr Kind kKind = Kind::kForStmt;
  const Stmt* init;  // may be null
  const Expr* cond;  // may be null
  const Stmt* post;  // may be null
  const BlockStmt* body;
};

struct RangeStmt : Node {
  static constexpr Kind kKind = Kind::kRangeStmt;
  const Expr* key;    // may be null
  const Expr* value;  // may be null
  Token tok;          // Illegal when there is no key, else Assign or Define
  Pos tok_pos;
  Pos range;
  const Expr* x;
  const BlockStmt* body;
};

// ---- specs and declarations -----------------------------------------------

struct ImportSpec : Node {  // pos: the alias when written, else the path
  static constexpr Kind kKind = Kind::kImportSpec;
  const Ident* name;  // alias (a name, "." or "_"); may be null
  const BasicLit* path;
  std::string_view value;  // the unquoted import path
};

struct ValueSpec : Node {  // const or var
  static constexpr Kind kKind = Kind::kValueSpec;
  List<const Ident> names;
  const Expr* type;  // may be null
  List<const Expr> values;
};

struct TypeSpec : Node {
  static constexpr Kind kKind = Kind::kTypeSpec;
  const Ident* name;
  const FieldList* type_params;  // may be null
  Pos assign;                    // position of "=" for an alias, else kNoPos
  const Expr* type;
};

struct GenDecl : Node {  // import, const, type or var
  static constexpr Kind kKind = Kind::kGenDecl;
  Token tok;
  Pos lparen;  // kNoPos without parentheses
  List<const Spec> specs;
  Pos rparen;
};

struct FuncDecl : Node {  // pos: "func"
  static constexpr Kind kKind = Kind::kFuncDecl;
  const FieldList* recv;  // null for a function
  const Ident* name;
  const FuncType* type;
  const BlockStmt* body;  // may be null (declaration without body)
};

// One comment: "//..." without the line end, or "/*...*/".
struct Comment {
  Pos pos;
  std::string_view text;
};

struct FileNode : Node {  // pos: "package"
  static constexpr Kind kKind = Kind::kFile;
  const Ident* name;
  List<const Decl> decls;
  List<const ImportSpec> imports;  // every import spec of the file, in order
};

// ---- the parsed file --------------------------------------------------------

namespace detail {
struct FileData;
}

// A parsed file. The first position lookup builds the line table, so one
// File must not be used from several threads at once.
class File {
 public:
  File(File&&) noexcept;
  File& operator=(File&&) noexcept;
  ~File();

  const FileNode& Root() const;
  std::string_view Filename() const;
  std::string_view Source() const;
  // Every comment of the file in source order.
  std::span<const Comment> Comments() const;

  // Line, column and file name of pos as the toolchain reports them: //line
  // and /*line*/ directives applied. After a directive that gives no column
  // ("//line f.go:10"), columns on the lines it governs are reported as 0.
  Position PositionOf(Pos pos) const;
  // The same without applying line directives.
  Position RawPositionOf(Pos pos) const;

  explicit File(std::unique_ptr<detail::FileData> d);

 private:
  std::unique_ptr<detail::FileData> d_;
};

// Pre-order walk over n and its descendants in source order: visit(node) is
// called before the node's children; returning false skips the children.
// Comments are not visited (see File::comments).
void Inspect(const Node* n, const std::function<bool(const Node*)>& visit);

// The direct children of n in source order (null children are skipped).
void ForEachChild(const Node* n, const std::function<void(const Node*)>& fn);

}  // namespace nuv::goparse
