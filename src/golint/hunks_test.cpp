#include "golint/hunks.h"

#include <gtest/gtest.h>

namespace nuv::golint {
namespace {

TEST(ParseUnifiedHunks, CountsAndHeaders) {
  const std::string diff =
      "diff --git a/x.go b/x.go\n"
      "index 1111111..2222222 100644\n"
      "--- a/x.go\n"
      "+++ b/x.go\n"
      "@@ -10,0 +11,2 @@ func f() {\n"
      "+a\n"
      "+b\n"
      "@@ -20 +23 @@\n"
      "-old\n"
      "+new\n"
      "@@ -30,2 +34,0 @@\n"
      "-gone\n"
      "-gone\n";
  HunkMap m = ParseUnifiedHunks(diff);
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m["x.go"], (LineSet{11, 12, 23}));
}

TEST(ParseUnifiedHunks, NoCountMeansOne) {
  HunkMap m = ParseUnifiedHunks("+++ b/x.go\n@@ -4 +5 @@\n-a\n+b\n");
  EXPECT_EQ(m["x.go"], (LineSet{5}));
}

TEST(ParseUnifiedHunks, DeletionsAndStrayHunks) {
  const std::string diff =
      "@@ -1 +1 @@\n"  // before any file header
      "--- a/gone.go\n"
      "+++ /dev/null\n"
      "@@ -1,2 +0,0 @@\n"
      "-x\n"
      "-y\n"
      "--- a/only_deleted.go\n"
      "+++ b/only_deleted.go\n"
      "@@ -3 +2,0 @@\n"
      "-z\n";
  EXPECT_TRUE(ParseUnifiedHunks(diff).empty());
}

TEST(ParseUnifiedHunks, AddedLineThatLooksLikeAHeader) {
  // The added text "++ x" prints as "+++ x": the hunk's count says it is a body line.
  const std::string diff =
      "--- a/x.go\n"
      "+++ b/x.go\n"
      "@@ -1,0 +2,2 @@\n"
      "+++ x\n"
      "+--- y\n"
      "@@ -7 +9 @@\n"
      "-a\n"
      "+b\n"
      "\\ No newline at end of file\n"
      "--- a/y.go\n"
      "+++ b/y.go\n"
      "@@ -1,0 +1 @@\n"
      "+c\n";
  HunkMap m = ParseUnifiedHunks(diff);
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(m["x.go"], (LineSet{2, 3, 9}));
  EXPECT_EQ(m["y.go"], (LineSet{1}));
}

TEST(ParseUnifiedHunks, QuotedAndSpacedNames) {
  const std::string diff =
      "--- a/my file.go\t\n"
      "+++ b/my file.go\t\n"
      "@@ -0,0 +1 @@\n"
      "+a\n"
      "--- \"a/caf\\303\\251.go\"\n"
      "+++ \"b/caf\\303\\251.go\"\n"
      "@@ -0,0 +1,2 @@\n"
      "+a\n"
      "+b\n"
      "+++ \"b/tab\\there.go\"\n"
      "@@ -1 +3 @@\n"
      "-a\n"
      "+b\n";
  HunkMap m = ParseUnifiedHunks(diff);
  EXPECT_EQ(m["my file.go"], (LineSet{1}));
  EXPECT_EQ(m["caf\xc3\xa9.go"], (LineSet{1, 2}));
  EXPECT_EQ(m["tab\there.go"], (LineSet{3}));
  EXPECT_EQ(m.size(), 3u);
}

TEST(ParseUnifiedHunks, CarriageReturnsAndOverlongLines) {
  std::string diff = "+++ b/a.go\r\n@@ -1 +2 @@\r\n-x\r\n+y\r\n";
  diff += "+++ b/b.go\n@@ -0,0 +1 @@\n+" + std::string(4 * 1024 * 1024, 'x') + "\n";
  diff += "+++ b/c.go\n@@ -0,0 +1 @@\n+c\n";
  HunkMap m = ParseUnifiedHunks(diff);
  EXPECT_EQ(m["a.go"], (LineSet{2}));
  EXPECT_EQ(m["b.go"], (LineSet{1}));  // gathered before the overlong line
  EXPECT_EQ(m.count("c.go"), 0u);
}

// Files git shows without text (binary, by attribute or size) are named,
// never taken for files without changes.
TEST(ParseDiff, TextlessFiles) {
  const std::string diff =
      "diff --git a/x.go b/x.go\n"
      "index 1111111..2222222 100644\n"
      "Binary files a/x.go and b/x.go differ\n"
      "diff --git a/new.go b/new.go\n"
      "new file mode 100644\n"
      "Binary files /dev/null and b/new.go differ\n"
      "diff --git a/gone.go b/gone.go\n"
      "Binary files a/gone.go and /dev/null differ\n"
      "Binary files a/a and b.go and b/a and b.go differ\n"
      "Binary files a/old.go and b/renamed.go differ\n"
      "Binary files \"a/caf\\303\\251.go\" and \"b/caf\\303\\251.go\" differ\n"
      "Binary files differ\n"
      "+++ b/t.go\n"
      "@@ -1 +1 @@\n"
      "-Binary files a/q.go and b/q.go differ\n"
      "+Binary files a/q.go and b/q.go differ\n";
  DiffFiles d = ParseDiff(diff);
  const std::vector<std::string> want = {"x.go", "new.go", "a and b.go", "renamed.go", "caf\xc3\xa9.go"};
  EXPECT_EQ(d.textless, want);
  EXPECT_EQ(d.hunks.size(), 1u);
  EXPECT_EQ(d.hunks["t.go"], (LineSet{1}));
  EXPECT_EQ(ParseUnifiedHunks(diff), d.hunks);
}

TEST(ParseUnifiedHunks, NoPrefix) {
  HunkMap m = ParseUnifiedHunks("+++ x.go\n@@ -1 +1 @@\n-a\n+b\n");
  EXPECT_EQ(m["x.go"], (LineSet{1}));
}

}  // namespace
}  // namespace nuv::golint

namespace nuv::golint {
namespace {

// A header's count cannot touch more lines than the diff still holds, so a
// lying header costs no more than the diff's own length.
TEST(ParseUnifiedHunks, LyingCountIsBoundedByTheDiff) {
  HunkMap m = ParseUnifiedHunks("+++ b/x.go\n@@ -0,1 +1,4999999999999999999 @@\n+a\n+b\n");
  EXPECT_EQ(m["x.go"], (LineSet{1, 2}));
}

}  // namespace
}  // namespace nuv::golint
