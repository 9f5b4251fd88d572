#include "goparse/parser.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace nuv::goparse {
namespace {

using namespace std::string_literals;

std::string At(const File& f, Pos p) {
  Position q = f.PositionOf(p);
  return std::string(q.filename) + ":" + std::to_string(q.line) + ":" + std::to_string(q.column);
}

const char kSample[] =
    "// Package demo.\n"
    "package demo\n"
    "\n"
    "import (\n"
    "\tlg \"log\"\n"
    "\t. \"fmt\"\n"
    "\t\"net/\\x68ttp\"\n"
    ")\n"
    "\n"
    "type T struct {\n"
    "\tA int `json:\"a\"`\n"
    "\tB struct {\n"
    "\t\tC string \"bson:\\\"c\\\"\"\n"
    "\t}\n"
    "\tD, E []map[string]struct{ F int `x:\"f\"` }\n"
    "}\n"
    "\n"
    "func (t *T) M() { panic(lg.Fatalf(\"%v\", f(x)[0])) } /* tail */\n"
    "//line gen.go:100:5\n"
    "var v = (g)(h[int]())\n";

TEST(ParseFile, TreeExposesWhatTheLinterReads) {
  auto r = ParseFile("demo.go", kSample);
  ASSERT_TRUE(r) << r.error().Text();
  const File& f = *r;
  const FileNode& root = f.Root();
  EXPECT_EQ(root.name->name, "demo");
  EXPECT_EQ(At(f, root.name->pos), "demo.go:2:9");

  ASSERT_EQ(root.imports.size(), 3u);
  EXPECT_EQ(root.imports[0]->name->name, "lg");
  EXPECT_EQ(At(f, root.imports[0]->pos), "demo.go:5:2");
  EXPECT_EQ(root.imports[0]->value, "log");
  EXPECT_EQ(root.imports[1]->name->name, ".");
  EXPECT_EQ(root.imports[2]->name, nullptr);
  EXPECT_EQ(root.imports[2]->path->value, "\"net/\\x68ttp\"");
  EXPECT_EQ(root.imports[2]->value, "net/http");
  EXPECT_EQ(At(f, root.imports[2]->pos), "demo.go:7:2");

  // Pre-order walk: struct types with their tags, calls with their callees.
  std::vector<std::string> seen;
  Inspect(&root, [&](const Node* n) {
    if (auto* st = As<StructType>(n)) {
      for (const Field* fld : st->fields->list) {
        if (fld->tag != nullptr) seen.push_back("tag " + std::string(fld->tag->value) + " " + At(f, fld->tag->pos));
      }
    } else if (auto* call = As<CallExpr>(n)) {
      std::string callee(KindName(call->fun->kind));
      if (auto* id = As<Ident>(call->fun)) callee = std::string(id->name);
      if (auto* sel = As<SelectorExpr>(call->fun)) {
        if (auto* x = As<Ident>(sel->x)) callee = std::string(x->name) + "." + std::string(sel->sel->name);
      }
      seen.push_back("call " + callee + " " + At(f, call->pos));
    }
    return true;
  });
  std::vector<std::string> want = {
      "tag `json:\"a\"` demo.go:11:8", "tag \"bson:\\\"c\\\"\" demo.go:13:12", "tag `x:\"f\"` demo.go:15:34",
      "call panic demo.go:18:19",      "call lg.Fatalf demo.go:18:25",         "call f demo.go:18:41",
      "call ParenExpr gen.go:100:13",  "call IndexExpr gen.go:100:17",
  };
  EXPECT_EQ(seen, want);

  ASSERT_EQ(f.Comments().size(), 3u);
  EXPECT_EQ(f.Comments()[0].text, "// Package demo.");
  EXPECT_EQ(At(f, f.Comments()[1].pos), "demo.go:18:53");
  EXPECT_EQ(f.Comments()[1].text, "/* tail */");
  EXPECT_EQ(At(f, f.Comments()[2].pos), "demo.go:19:1");
}

TEST(ParseFile, FileSurvivesAMove) {
  auto r = ParseFile("m.go", "package m\nfunc f() { g() }\n");
  ASSERT_TRUE(r);
  File moved = std::move(*r);
  const FuncDecl* fn = As<FuncDecl>(moved.Root().decls[0]);
  ASSERT_NE(fn, nullptr);
  const ExprStmt* st = As<ExprStmt>(fn->body->list[0]);
  ASSERT_NE(st, nullptr);
  EXPECT_EQ(At(moved, st->x->pos), "m.go:2:12");
}

TEST(ParseFile, InspectCanSkipChildren) {
  auto r = ParseFile("s.go", "package s\nvar x = f(g(h()))\n");
  ASSERT_TRUE(r);
  int calls = 0;
  Inspect(&r->Root(), [&](const Node* n) {
    if (n->kind == Kind::kCallExpr) {
      calls++;
      return false;
    }
    return true;
  });
  EXPECT_EQ(calls, 1);
}

TEST(ParseFile, ErrorNamesTheFirstProblemWithItsPosition) {
  struct Case {
    const char* src;
    const char* want;
  };
  const Case cases[] = {
      {"package p\nfunc f() {\n\tx := \n}\n", "e.go:4:1: expected expression, found '}'"},
      {"package p\nvar s = \"abc\n", "e.go:2:9: string literal not terminated"},
      // After a directive without a column, columns are unknown.
      {"package p\n//line other.go:40\nvar = 1\n", "other.go:40: expected 'IDENT', found '='"},
      {"package p\n//line other.go:40:3\nvar = 1\n", "other.go:40:7: expected 'IDENT', found '='"},
      {"", "e.go:1:1: expected 'package', found 'EOF'"},
  };
  for (const Case& c : cases) {
    auto r = ParseFile("e.go", c.src);
    ASSERT_FALSE(r) << c.src;
    EXPECT_EQ(r.error().Text(), c.want) << c.src;
  }
}

// Verdicts of the Go toolchain's parser on lexical and syntactic corner
// cases (the differential test checks these and many more against the
// toolchain itself; this table needs no toolchain).
TEST(ParseFile, VerdictsOnCornerCases) {
  struct Case {
    std::string src;
    bool ok;
  };
  const std::string p = "package p\n";
  const Case cases[] = {
      // NUL, byte order marks and invalid UTF-8 are errors anywhere, also in
      // comments and literals; one byte order mark may open the file.
      {p + "// a\0b\n"s, false},
      {p + "var s = `\0`\n"s, false},
      {"\xEF\xBB\xBF" + p, true},
      {"\xEF\xBB\xBF\xEF\xBB\xBF" + p, false},
      {p + "// \xEF\xBB\xBF\n", false},
      {p + "/* \xC0\x80 */\n", false},
      {p + "var s = \"\xED\xA0\x80\"\n", false},
      {p + "var s = \"\xEF\xBF\xBD\"\n", true},
      {p + "\f\n", false},
      {p + "var x = 1\r\nvar y = 2\r\n", true},
      // escapes
      {p + "var c = '\\377'\n", true},
      {p + "var c = '\\400'\n", false},
      {p + "var c = '\\ud800'\n", false},
      {p + "var c = '\\U0010ffff'\n", true},
      {p + "var c = '\\U00110000'\n", false},
      {p + "var s = \"\\'\"\n", false},
      {p + "var c = '\\\"'\n", false},
      {p + "var c = ''\n", false},
      {p + "var c = 'ab'\n", false},
      // identifiers: Unicode letters and digits, but no digit first
      {p + "var \xC3\xA4\xD9\xA3 = 1\n", true},
      {p + "var \xD9\xA3x = 1\n", false},
      {p + "var x\xC2\xB7 = 1\n", false},
      // The toolchain knows Unicode 13.0: U+0870 (Unicode 14.0) is no letter.
      {p + "var \xE0\xA1\xB0 = 1\n", false},
      {p + "import \"a\xE0\xA1\xB0\"\n", false},
      {p + "import \"a\xE0\xA1\xA0\"\nvar \xE0\xA1\xA0 = 1\n", true},
      // numbers
      {p + "var a = 0x1p-2\n", true},
      {p + "var a = 0x1.0\n", false},
      {p + "var a = 08\n", false},
      {p + "var a = 08.5i\n", true},
      {p + "var a = 1__0\n", false},
      {p + "var a = 0b1.x\n", false},
      {p + "var a = 1.x\n", false},
      {p + "var a = 1..x\n", true},
      // line ends end statements
      {p + "func f() int { return\n1 }\n", true},
      {p + "func f() { x := []int{1,\n2\n} }\n", false},
      {p + "func f() { f(a\n) }\n", false},
      {p + "func f() { if x\n{ } }\n", false},
      // line directives
      {p + "//line a.go:0\n", false},
      {p + "//line a.go:10:0\n", false},
      {p + "//line a.go:1073741824\n", false},
      {p + "//line a.go\n", true},
      {p + " //line a.go:0\n", true},
      {p + "var x = 1 /*line a.go:x*/\n", false},
      // the parser's own leniency and strictness
      {p + "var x [...]int\n", true},
      {p + "var x = [...]int\n", false},
      {p + "var x = ~x + new(1)\n", true},
      {p + "var x = y.(type)\n", true},
      {p + "var x = f(struct{}.x, []int(y))\n", true},
      {p + "var x = f(struct{}[0])\n", false},
      {p + "var x = f((chan int).(int))\n", false},
      {p + "func f() { a.b := 1 }\n", false},
      {p + "import \"a b\"\n", false},
      {p + "const c\n", false},
      {p + "type T[P *C] int\n", true},
      {p + "type T[P *C,] = int\n", true},
      {p + "type T[P *C] = int\n", false},
      {p + "func f[P any]() {}\n", true},
      {p + "func (T) m[P any]() {}\n", false},
  };
  for (const Case& c : cases) {
    auto r = ParseFile("c.go", c.src);
    EXPECT_EQ(static_cast<bool>(r), c.ok) << c.src << (r ? "" : "\n" + r.error().Text());
  }
}

TEST(ParseFile, DeepOrHugeInputGivesAResultOrAnError) {
  const std::string p = "package p\nvar x = ";
  auto deep = [](int n, const std::string& open, const std::string& mid, const std::string& close) {
    std::string s;
    for (int i = 0; i < n; i++) s += open;
    s += mid;
    for (int i = 0; i < n; i++) s += close;
    return s;
  };
  // Parentheses nested 90,000 deep are fine; 200,000 exceed the limit.
  EXPECT_TRUE(ParseFile("d.go", p + deep(90000, "(", "x", ")") + "\n"));
  EXPECT_FALSE(ParseFile("d.go", p + deep(200000, "(", "x", ")") + "\n"));
  // Literal values with elided types nest up to the depth where the
  // toolchain's parser runs out of stack.
  EXPECT_TRUE(ParseFile("d.go", p + "T{" + deep(220026, "{", "", "}") + "}\n"));
  EXPECT_FALSE(ParseFile("d.go", p + "T{" + deep(220027, "{", "", "}") + "}\n"));
  // More than 1000 nested scopes are an error.
  EXPECT_TRUE(ParseFile("d.go", "package p\nfunc f() " + deep(999, "{", "", "}") + "\n"));
  EXPECT_FALSE(ParseFile("d.go", "package p\nfunc f() " + deep(1000, "{", "", "}") + "\n"));
  // A million-term sum is a very deep tree; walking it must not overflow.
  std::string sum = p;
  for (int i = 0; i < 1000000; i++) sum += "a+";
  auto r = ParseFile("d.go", sum + "a\n");
  ASSERT_TRUE(r);
  size_t nodes = 0;
  Inspect(&r->Root(), [&](const Node*) {
    nodes++;
    return true;
  });
  EXPECT_GT(nodes, 2000000u);
  // Unterminated openers at depth.
  EXPECT_FALSE(ParseFile("d.go", p + std::string(500000, '[')));
  EXPECT_FALSE(ParseFile("d.go", "package p\nfunc f() {" + std::string(500000, '{')));
}

// Nesting limits as the toolchain's parser counts them: every operator,
// every step of a primary expression and the token that ends it.
TEST(ParseFile, NestingLimitsMatchTheToolchain) {
  struct Case {
    const char* open;
    const char* mid;
    const char* close;
    int n;
    const char* error;  // empty: accepted
  };
  const Case cases[] = {
      {"T{", "", "}", 49998, ""},
      {"T{", "", "}", 49999, "d.go:1:100021: exceeded max nesting depth"},
      {"T{", "", "}", 5000000, "d.go:1:100020: exceeded max nesting depth"},
      {"&T{", "", "}", 33332, ""},
      {"&T{", "", "}", 33333, "d.go:1:100020: exceeded max nesting depth"},
      {"k: T{", "", "}", 49998, ""},
      {"k: T{", "", "}", 49999, "d.go:1:250018: exceeded max nesting depth"},
      {"f(", "x", ")", 49998, ""},
      {"f(", "x", ")", 49999, "d.go:1:100020: exceeded max nesting depth"},
      {"a[", "0", "]", 49998, ""},
      {"a[", "0", "]", 49999, "d.go:1:100020: exceeded max nesting depth"},
      {"k: {", "", "}", 150000, ""},
  };
  for (const Case& c : cases) {
    std::string src = "package p; var x = T{";
    for (int i = 0; i < c.n; i++) src += c.open;
    src += c.mid;
    for (int i = 0; i < c.n; i++) src += c.close;
    src += "}\n";
    auto r = ParseFile("d.go", src);
    EXPECT_EQ(r ? "" : r.error().Text(), c.error) << c.open << " x " << c.n;
  }
}

#if defined(__SANITIZE_ADDRESS__)
#define NUV_UNDER_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer)
#define NUV_UNDER_SANITIZER 1
#endif
#endif

// Peak resident memory of this process since the last ResetPeakMemory, in
// bytes; 0 when the system does not tell.
bool ResetPeakMemory() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
  clear.flush();
  return static_cast<bool>(clear);
}
size_t PeakMemory() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stoull(line.substr(6)) * 1024;
  }
  return 0;
}

// Hostile nesting is rejected once the limit is reached, in time and memory
// proportional to the text read so far, not to the whole input.
TEST(ParseFile, DeepLiteralValuesFailAtTheLimitWithoutBlowingUp) {
  const std::string head = "package p; var x = T{";
  std::string elided = head + std::string(5000000, '{') + std::string(5000000, '}') + "}\n";
  std::string keyed = head;
  for (int i = 0; i < 2000000; i++) keyed += "k: {";
  keyed += std::string(2000000, '}') + "}\n";
  for (const std::string* src : {&elided, &keyed}) {
    [[maybe_unused]] bool measured = ResetPeakMemory();
    [[maybe_unused]] size_t before = PeakMemory();
    auto r = ParseFile("d.go", *src);
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().Text().find("exceeded max nesting depth"), std::string::npos) << r.error().Text();
#ifndef NUV_UNDER_SANITIZER
    if (measured && before != 0) {
      // Generous: the text, its copy and the tree of 220,000 levels take
      // well under this; parsing on to the end took gigabytes.
      EXPECT_LT(PeakMemory(), before + size_t{400} * 1024 * 1024);
    }
#endif
  }
}

}  // namespace
}  // namespace nuv::goparse
