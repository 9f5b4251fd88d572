#include "goparse/ast.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "goparse/file_data.h"

namespace nuv::goparse {

std::string_view KindName(Kind k) {
  static constexpr std::string_view kNames[] = {
      "Ident",      "Ellipsis",      "BasicLit",   "FuncLit",        "CompositeLit",   "ParenExpr",     "SelectorExpr",
      "IndexExpr",  "IndexListExpr", "SliceExpr",  "TypeAssertExpr", "CallExpr",       "StarExpr",      "UnaryExpr",
      "BinaryExpr", "KeyValueExpr",  "ArrayType",  "StructType",     "FuncType",       "InterfaceType", "MapType",
      "ChanType",   "Field",         "FieldList",  "DeclStmt",       "EmptyStmt",      "LabeledStmt",   "ExprStmt",
      "SendStmt",   "IncDecStmt",    "AssignStmt", "GoStmt",         "DeferStmt",      "ReturnStmt",    "BranchStmt",
      "BlockStmt",  "IfStmt",        "CaseClause", "SwitchStmt",     "TypeSwitchStmt", "CommClause",    "SelectStmt",
      "ForStmt",    "RangeStmt",     "ImportSpec", "ValueSpec",      "TypeSpec",       "GenDecl",       "FuncDecl",
      "File",
  };
  static_assert(sizeof(kNames) / sizeof(kNames[0]) == static_cast<size_t>(Kind::kFile) + 1);
  return kNames[static_cast<size_t>(k)];
}

File::File(std::unique_ptr<detail::FileData> d) : d_(std::move(d)) {}
File::File(File&&) noexcept = default;
File& File::operator=(File&&) noexcept = default;
File::~File() = default;

const FileNode& File::Root() const { return *d_->root; }
std::string_view File::Filename() const { return d_->filename; }
std::string_view File::Source() const { return {d_->source.get(), d_->source_size}; }
std::span<const Comment> File::Comments() const { return d_->comments; }

namespace {

void ComputeLineStarts(detail::FileData* d) {
  const char* s = d->source.get();
  size_t n = d->source_size;
  d->line_starts.clear();
  d->line_starts.reserve(n / 32 + 1);
  d->line_starts.push_back(0);
  for (const char* p = s; p < s + n;) {
    const void* nl = std::memchr(p, '\n', static_cast<size_t>(s + n - p));
    if (nl == nullptr) break;
    p = static_cast<const char*>(nl) + 1;
    if (p < s + n) d->line_starts.push_back(static_cast<uint32_t>(p - s));
  }
  d->lines_known = true;
}

}  // namespace

Position File::RawPositionOf(Pos pos) const {
  if (pos == kNoPos || pos > d_->source_size + 1) return {};
  if (!d_->lines_known) ComputeLineStarts(d_.get());
  uint32_t off = pos - 1;
  const auto& ls = d_->line_starts;
  size_t i = static_cast<size_t>(std::upper_bound(ls.begin(), ls.end(), off) - ls.begin()) - 1;
  return Position{d_->filename, static_cast<int>(i + 1), static_cast<int>(off - ls[i] + 1)};
}

Position File::PositionOf(Pos pos) const {
  Position p = RawPositionOf(pos);
  if (!p.Valid() || d_->directives.empty()) return p;
  uint32_t off = pos - 1;
  const auto& ds = d_->directives;
  auto it =
      std::upper_bound(ds.begin(), ds.end(), off, [](uint32_t o, const LineDirective& d) { return o < d.offset; });
  if (it == ds.begin()) return p;
  const LineDirective& alt = *(it - 1);
  const auto& ls = d_->line_starts;
  size_t base = static_cast<size_t>(std::upper_bound(ls.begin(), ls.end(), alt.offset) - ls.begin());
  int delta = p.line - static_cast<int>(base);
  p.filename = alt.filename;
  p.line = alt.line + delta;
  if (alt.column == 0) {
    p.column = 0;
  } else if (delta == 0) {
    // On the directive's own line columns count from the directive's end.
    p.column = alt.column + static_cast<int>(off - alt.offset);
  }
  return p;
}

namespace {

// Calls fn for each direct child of n in source order.
template <typename F>
void Children(const Node* n, F&& fn) {
  auto one = [&](const Node* c) {
    if (c != nullptr) fn(c);
  };
  auto list = [&](auto l) {
    for (const Node* c : l) one(c);
  };
  switch (n->kind) {
    case Kind::kIdent:
    case Kind::kBasicLit:
    case Kind::kEmptyStmt: break;
    case Kind::kEllipsis: one(static_cast<const Ellipsis*>(n)->elt); break;
    case Kind::kFuncLit: {
      auto* x = static_cast<const FuncLit*>(n);
      one(x->type);
      one(x->body);
      break;
    }
    case Kind::kCompositeLit: {
      auto* x = static_cast<const CompositeLit*>(n);
      one(x->type);
      list(x->elts);
      break;
    }
    case Kind::kParenExpr: one(static_cast<const ParenExpr*>(n)->x); break;
    case Kind::kSelectorExpr: {
      auto* x = static_cast<const SelectorExpr*>(n);
      one(x->x);
      one(x->sel);
      break;
    }
    case Kind::kIndexExpr: {
      auto* x = static_cast<const IndexExpr*>(n);
      one(x->x);
      one(x->index);
      break;
    }
    case Kind::kIndexListExpr: {
      auto* x = static_cast<const IndexListExpr*>(n);
      one(x->x);
      list(x->indices);
      break;
    }
    case Kind::kSliceExpr: {
      auto* x = static_cast<const SliceExpr*>(n);
      one(x->x);
      one(x->low);
      one(x->high);
      one(x->max);
      break;
    }
    case Kind::kTypeAssertExpr: {
      auto* x = static_cast<const TypeAssertExpr*>(n);
      one(x->x);
      one(x->type);
      break;
    }
    case Kind::kCallExpr: {
      auto* x = static_cast<const CallExpr*>(n);
      one(x->fun);
      list(x->args);
      break;
    }
    case Kind::kStarExpr: one(static_cast<const StarExpr*>(n)->x); break;
    case Kind::kUnaryExpr: one(static_cast<const UnaryExpr*>(n)->x); break;
    case Kind::kBinaryExpr: {
      auto* x = static_cast<const BinaryExpr*>(n);
      one(x->x);
      one(x->y);
      break;
    }
    case Kind::kKeyValueExpr: {
      auto* x = static_cast<const KeyValueExpr*>(n);
      one(x->key);
      one(x->value);
      break;
    }
    case Kind::kArrayType: {
      auto* x = static_cast<const ArrayType*>(n);
      one(x->len);
      one(x->elt);
      break;
    }
    case Kind::kStructType: one(static_cast<const StructType*>(n)->fields); break;
    case Kind::kFuncType: {
      auto* x = static_cast<const FuncType*>(n);
      one(x->type_params);
      one(x->params);
      one(x->results);
      break;
    }
    case Kind::kInterfaceType: one(static_cast<const InterfaceType*>(n)->methods); break;
    case Kind::kMapType: {
      auto* x = static_cast<const MapType*>(n);
      one(x->key);
      one(x->value);
      break;
    }
    case Kind::kChanType: one(static_cast<const ChanType*>(n)->value); break;
    case Kind::kField: {
      auto* x = static_cast<const Field*>(n);
      list(x->names);
      one(x->type);
      one(x->tag);
      break;
    }
    case Kind::kFieldList: list(static_cast<const FieldList*>(n)->list); break;
    case Kind::kDeclStmt: one(static_cast<const DeclStmt*>(n)->decl); break;
    case Kind::kLabeledStmt: {
      auto* x = static_cast<const LabeledStmt*>(n);
      one(x->label);
      one(x->stmt);
      break;
    }
    case Kind::kExprStmt: one(static_cast<const ExprStmt*>(n)->x); break;
    case Kind::kSendStmt: {
      auto* x = static_cast<const SendStmt*>(n);
      one(x->chan);
      one(x->value);
      break;
    }
    case Kind::kIncDecStmt: one(static_cast<const IncDecStmt*>(n)->x); break;
    case Kind::kAssignStmt: {
      auto* x = static_cast<const AssignStmt*>(n);
      list(x->lhs);
      list(x->rhs);
      break;
    }
    case Kind::kGoStmt: one(static_cast<const GoStmt*>(n)->call); break;
    case Kind::kDeferStmt: one(static_cast<const DeferStmt*>(n)->call); break;
    case Kind::kReturnStmt: list(static_cast<const ReturnStmt*>(n)->results); break;
    case Kind::kBranchStmt: one(static_cast<const BranchStmt*>(n)->label); break;
    case Kind::kBlockStmt: list(static_cast<const BlockStmt*>(n)->list); break;
    case Kind::kIfStmt: {
      auto* x = static_cast<const IfStmt*>(n);
      one(x->init);
      one(x->cond);
      one(x->body);
      one(x->else_branch);
      break;
    }
    case Kind::kCaseClause: {
      auto* x = static_cast<const CaseClause*>(n);
      list(x->list);
      list(x->body);
      break;
    }
    case Kind::kSwitchStmt: {
      auto* x = static_cast<const SwitchStmt*>(n);
      one(x->init);
      one(x->tag);
      one(x->body);
      break;
    }
    case Kind::kTypeSwitchStmt: {
      auto* x = static_cast<const TypeSwitchStmt*>(n);
      one(x->init);
      one(x->assign);
      one(x->body);
      break;
    }
    case Kind::kCommClause: {
      auto* x = static_cast<const CommClause*>(n);
      one(x->comm);
      list(x->body);
      break;
    }
    case Kind::kSelectStmt: one(static_cast<const SelectStmt*>(n)->body); break;
    case Kind::kForStmt: {
      auto* x = static_cast<const ForStmt*>(n);
      one(x->init);
      one(x->cond);
      one(x->post);
      one(x->body);
      break;
    }
    case Kind::kRangeStmt: {
      auto* x = static_cast<const RangeStmt*>(n);
      one(x->key);
      one(x->value);
      one(x->x);
      one(x->body);
      break;
    }
    case Kind::kImportSpec: {
      auto* x = static_cast<const ImportSpec*>(n);
      one(x->name);
      one(x->path);
      break;
    }
    case Kind::kValueSpec: {
      auto* x = static_cast<const ValueSpec*>(n);
      list(x->names);
      one(x->type);
      list(x->values);
      break;
    }
    case Kind::kTypeSpec: {
      auto* x = static_cast<const TypeSpec*>(n);
      one(x->name);
      one(x->type_params);
      one(x->type);
      break;
    }
    case Kind::kGenDecl: list(static_cast<const GenDecl*>(n)->specs); break;
    case Kind::kFuncDecl: {
      auto* x = static_cast<const FuncDecl*>(n);
      one(x->recv);
      one(x->name);
      one(x->type);
      one(x->body);
      break;
    }
    case Kind::kFile: {
      auto* x = static_cast<const FileNode*>(n);
      one(x->name);
      list(x->decls);
      break;
    }
  }
}

}  // namespace

void ForEachChild(const Node* n, const std::function<void(const Node*)>& fn) {
  if (n != nullptr) Children(n, fn);
}

void Inspect(const Node* n, const std::function<bool(const Node*)>& visit) {
  if (n == nullptr) return;
  // An explicit stack: expression chains such as a+b+c+... can be deeper
  // than the call stack allows.
  std::vector<const Node*> stack{n};
  std::vector<const Node*> kids;
  while (!stack.empty()) {
    const Node* cur = stack.back();
    stack.pop_back();
    if (!visit(cur)) continue;
    kids.clear();
    Children(cur, [&](const Node* c) { kids.push_back(c); });
    stack.insert(stack.end(), kids.rbegin(), kids.rend());
  }
}

}  // namespace nuv::goparse
