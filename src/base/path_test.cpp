#include "base/path.h"

#include <gtest/gtest.h>

#include "base/fs.h"

namespace nuv::path {
namespace {

TEST(Path, Clean) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "."},
      {".", "."},
      {"..", ".."},
      {"/", "/"},
      {"//", "/"},
      {"a/b/../c", "a/c"},
      {"/../a", "/a"},
      {"../../a/..", "../.."},
      {"a//b/./c/", "a/b/c"},
      {"/a/b/..", "/a"},
      {"abc/def/../../..", ".."},
      {"./a", "a"},
      {"a/../..", ".."},
      {"/..", "/"},
      {"a/./b/../../c/", "c"},
      {"/abc/", "/abc"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(Clean(in), want) << in;
}

TEST(Path, Join) {
  EXPECT_EQ(Join({"a", "b"}), "a/b");
  EXPECT_EQ(Join({"a", "", "b"}), "a/b");
  EXPECT_EQ(Join({"", ""}), "");
  EXPECT_EQ(Join({"", "a"}), "a");
  EXPECT_EQ(Join({"/", "a/../b"}), "/b");
  EXPECT_EQ(Join({"a/", "/b/"}), "a/b");
  EXPECT_EQ(Join(std::vector<std::string>{"..", "x", ".."}), "..");
}

TEST(Path, BaseDir) {
  EXPECT_EQ(Base(""), ".");
  EXPECT_EQ(Base("///"), "/");
  EXPECT_EQ(Base("a/b/"), "b");
  EXPECT_EQ(Base("/a/b.go"), "b.go");
  EXPECT_EQ(Dir(""), ".");
  EXPECT_EQ(Dir("a"), ".");
  EXPECT_EQ(Dir("/a"), "/");
  EXPECT_EQ(Dir("a/b/"), "a/b");
  EXPECT_EQ(Dir("/a//b/c"), "/a/b");
  EXPECT_TRUE(IsAbs("/x"));
  EXPECT_FALSE(IsAbs("x"));
}

TEST(Path, Rel) {
  const struct {
    const char *base, *targ, *want;
  } ok[] = {
      {"a/b", "a/b/c", "c"},       {"a/b", "a/c", "../c"},   {"/a/b", "/", "../.."},
      {"/", "/a/b", "a/b"},        {"a", "../b", "../../b"}, {".", "a", "a"},
      {"a/b/c", "a", "../.."},     {"/a/b", "/a/b", "."},    {"a/..", "b", "b"},
      {"/a/b/", "/a/bc", "../bc"},
  };
  for (const auto& c : ok) {
    Result<std::string> r = Rel(c.base, c.targ);
    ASSERT_TRUE(r.Ok()) << c.base << " " << c.targ;
    EXPECT_EQ(*r, c.want) << c.base << " " << c.targ;
  }
  const struct {
    const char *base, *targ, *want;
  } bad[] = {
      {"/a", "b", "Rel: can't make b relative to /a"},
      {"../a", "b", "Rel: can't make b relative to ../a"},
      {"..", "a", "Rel: can't make a relative to .."},
  };
  for (const auto& c : bad) EXPECT_EQ(Rel(c.base, c.targ).error().Text(), c.want);
}

TEST(Path, Match) {
  const struct {
    const char *pattern, *name;
    bool want;
  } cases[] = {
      {"abc", "abc", true},
      {"*", "abc", true},
      {"*c", "abc", true},
      {"a*", "a", true},
      {"a*/b", "abc/b", true},
      {"a*/b", "a/c/b", false},
      {"a*b*c*d*e*/f", "axbxcxdxe/f", true},
      {"ab[c]", "abc", true},
      {"ab[b-d]", "abc", true},
      {"ab[^c]", "abc", false},
      {"ab[^b-d]", "abe", true},
      {"a?b", "a☺b", true},
      {"a[^a]b", "a☺b", true},
      {"a???b", "a☺b", false},
      {"[a-ζ]*", "α", true},
      {"*[a-ζ]", "A", false},
      {"a?b", "a/b", false},
      {"a*b", "a/b", false},
      {"[\\]a]", "]", true},
      {"[\\-]", "-", true},
      {"[x\\-]", "z", false},
      {"[\\-x]", "a", false},
      {"*x", "xxx", true},
      {"[z-a]", "m", false},
      {"a\\*b", "a*b", true},
      {"*.go", "x.go", true},
      {"*.go", "d/x.go", false},
  };
  for (const auto& c : cases) {
    Result<bool> r = Match(c.pattern, c.name);
    ASSERT_TRUE(r.Ok()) << c.pattern;
    EXPECT_EQ(*r, c.want) << c.pattern << " " << c.name;
  }
  const std::pair<const char*, const char*> bad[] = {
      {"[]a]", "]"}, {"[-]", "-"}, {"[x-]", "x"}, {"[-x]", "x"}, {"\\", "a"},   {"[a-b-c]", "a"},
      {"[", "a"},    {"[^", "a"},  {"[^bc", "a"}, {"a[", "a"},   {"a[", "ab"},  {"a[", "x"},
      {"a/b[", "x"}, {"a\\", "a"}, {"[a-]", "a"}, {"x*[", "y"},  {"*x[", "ab"},
  };
  for (const auto& [pattern, name] : bad) {
    Result<bool> r = Match(pattern, name);
    ASSERT_FALSE(r.Ok()) << pattern << " " << name;
    EXPECT_TRUE(Is(r.error(), ErrBadPattern));
    EXPECT_EQ(r.error().Text(), "syntax error in pattern");
  }
}

}  // namespace
}  // namespace nuv::path
