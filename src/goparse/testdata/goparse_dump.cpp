// Prints, for each Go file named on standard input (one path per line), the
// parser's verdict and the positions the linter reads, in the format of the
// Go reference program goref/main.go. The differential test compares both.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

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

// The package name, imports, calls, struct tags and comments of a parsed file
// with their positions.
std::vector<std::string> Describe(const gp::File& f) {
  std::vector<std::string> lines;
  const gp::FileNode& root = f.Root();
  lines.push_back("P " + PosText(f, root.name->pos) + " " + std::string(root.name->name));
  for (const gp::ImportSpec* imp : root.imports) {
    std::string line = "I " + PosText(f, imp->pos) + " ";
    if (imp->name != nullptr) line += std::string(imp->name->name) + " ";
    lines.push_back(line + std::string(imp->path->value));
  }
  gp::Inspect(&root, [&](const gp::Node* n) {
    if (auto* call = gp::As<gp::CallExpr>(n)) {
      lines.push_back("C " + PosText(f, call->pos) + " " + Callee(call->fun));
    } else if (auto* st = gp::As<gp::StructType>(n)) {
      for (const gp::Field* fld : st->fields->list) {
        if (fld->tag != nullptr) lines.push_back("T " + PosText(f, fld->tag->pos) + " " + std::string(fld->tag->value));
      }
    }
    return true;
  });
  for (const gp::Comment& c : f.Comments()) {
    lines.push_back("K " + PosText(f, c.pos) + " " + std::to_string(c.text.size()));
  }
  return lines;
}

// Replaces each "@xHH@" by the byte with hexadecimal value HH.
std::string DecodeBytes(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); i++) {
    if (s[i] == '@' && i + 4 < s.size() && s[i + 1] == 'x' && std::isxdigit(static_cast<unsigned char>(s[i + 2])) &&
        std::isxdigit(static_cast<unsigned char>(s[i + 3])) && s[i + 4] == '@') {
      out += static_cast<char>(std::stoi(s.substr(i + 2, 2), nullptr, 16));
      i += 4;
    } else {
      out += s[i];
    }
  }
  return out;
}

// Parses each snippet of a probe file and prints one verdict line per
// snippet. Snippets are separated by lines holding exactly "----"; "@xHH@" in
// a snippet stands for the byte with hexadecimal value HH.
int Probe(const std::string& path) {
  auto src = nuv::fs::ReadFile(path);
  if (!src) {
    std::fprintf(stderr, "%s\n", src.error().Text().c_str());
    return 1;
  }
  std::string text = *src;
  std::string out;
  int i = 0;
  for (size_t start = 0;; i++) {
    size_t end = text.find("\n----\n", start);
    std::string snippet = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    snippet = DecodeBytes(snippet);
    auto r = gp::ParseFile("p.go", snippet);
    if (r) {
      std::string joined;
      for (const std::string& line : Describe(*r)) joined += (joined.empty() ? "" : "; ") + line;
      out += std::to_string(i) + " accept " + joined + "\n";
    } else {
      std::string msg = r.error().Text();
      for (size_t k = 0; (k = msg.find('\n', k)) != std::string::npos;) msg.replace(k, 1, "\\n");
      out += std::to_string(i) + " reject " + msg + "\n";
    }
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
    if (std::getenv("GOPARSE_DUMP_ERRORS")) std::fprintf(stderr, "%s\n", r.error().Text().c_str());
    return;
  }
  out += "accept\n";
  for (const std::string& line : Describe(*r)) out += line + "\n";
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
