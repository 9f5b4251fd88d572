// Prints, for each Go file named on standard input (one path per line), the
// parser's verdict and the positions the linter reads, in the format of the
// Go reference program goref/main.go. The differential test compares both.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>

#include "base/fs.h"
#include "goparse/parser.h"

namespace gp = nuv::goparse;

namespace {

std::string PosText(const gp::File& f, gp::Pos p) {
  gp::Position q = f.PositionOf(p);
  return std::string(q.filename) + ":" + std::to_string(q.line) + ":" + std::to_string(q.column);
}

std::string Callee(const gp::Expr* e) {
  if (auto* id = gp::As<gp::Ident>(e)) return std::string(id->name);
  if (auto* sel = gp::As<gp::SelectorExpr>(e)) {
    if (auto* x = gp::As<gp::Ident>(sel->x)) return std::string(x->name) + "." + std::string(sel->sel->name);
    return "SelectorExpr." + std::string(sel->sel->name);
  }
  return std::string(gp::KindName(e->kind));
}

std::string ReplaceAll(std::string s, std::string_view from, std::string_view to) {
  for (size_t i = 0; (i = s.find(from, i)) != std::string::npos; i += to.size()) s.replace(i, from.size(), to);
  return s;
}

// Parses each snippet of a probe file (snippets are separated by lines holding
// exactly "----"; "\\0" and "\\r" stand for NUL and CR) and prints one verdict
// line per snippet.
int Probe(const std::string& path) {
  auto src = nuv::fs::ReadFile(path);
  if (!src) {
    std::fprintf(stderr, "%s\n", src.error().text().c_str());
    return 1;
  }
  std::string text = *src;
  std::string out;
  int i = 0;
  for (size_t start = 0;; i++) {
    size_t end = text.find("\n----\n", start);
    std::string snippet = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    snippet = ReplaceAll(ReplaceAll(snippet, "\\0", std::string(1, '\0')), "\\r", "\r");
    auto r = gp::ParseFile("p.go", snippet);
    out += std::to_string(i) + (r ? " accept\n" : " reject " + r.error().text() + "\n");
    if (end == std::string::npos) break;
    start = end + 6;
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}

void Dump(std::string& out, const std::string& path) {
  auto src = nuv::fs::ReadFile(path);
  if (!src) {
    out += "== " + path + "\nunreadable\n";
    return;
  }
  auto r = gp::ParseFile(path, *src);
  out += "== " + path + "\n";
  if (!r) {
    out += "reject\n";
    if (std::getenv("GOPARSE_DUMP_ERRORS")) std::fprintf(stderr, "%s\n", r.error().text().c_str());
    return;
  }
  out += "accept\n";
  const gp::File& f = *r;
  const gp::FileNode& root = f.root();
  out += "P " + PosText(f, root.name->pos) + " " + std::string(root.name->name) + "\n";
  for (const gp::ImportSpec* imp : root.imports) {
    out += "I " + PosText(f, imp->pos) + " ";
    if (imp->name != nullptr) out += std::string(imp->name->name) + " ";
    out += std::string(imp->path->value) + "\n";
  }
  gp::Inspect(&root, [&](const gp::Node* n) {
    if (auto* call = gp::As<gp::CallExpr>(n)) {
      out += "C " + PosText(f, call->pos) + " " + Callee(call->fun) + "\n";
    } else if (auto* st = gp::As<gp::StructType>(n)) {
      for (const gp::Field* fld : st->fields->list) {
        if (fld->tag != nullptr) out += "T " + PosText(f, fld->tag->pos) + " " + std::string(fld->tag->value) + "\n";
      }
    }
    return true;
  });
  for (const gp::Comment& c : f.comments()) {
    out += "K " + PosText(f, c.pos) + " " + std::to_string(c.text.size()) + "\n";
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string_view(argv[1]) == "-probe") return Probe(argv[2]);
  std::string line;
  std::string out;
  while (std::getline(std::cin, line)) {
    Dump(out, line);
    if (out.size() > (1 << 20)) {
      std::fwrite(out.data(), 1, out.size(), stdout);
      out.clear();
    }
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}
