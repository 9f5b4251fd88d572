#include "base/text.h"

#include <gtest/gtest.h>

namespace nuv::text {
namespace {

TEST(Text, Quote) {
  const std::pair<std::string, const char*> cases[] = {
      {"\a\b\f\n\r\t\v", R"("\a\b\f\n\r\t\v")"},
      {std::string("\x00\x7f", 2), R"("\x00\x7f")"},
      {"\xff\xfe", R"("\xff\xfe")"},
      {"\xed\xa0\x80", R"("\xed\xa0\x80")"},
      {"a\u00ad"
       "b",
       R"("a\u00adb")"},
      {"\u2028", R"("\u2028")"},
      {"\U000e0001", R"("\U000e0001")"},
      {"\U0010ffff", R"("\U0010ffff")"},
      {"é😀 ", "\"é😀 \""},
      {"\"\\", R"("\"\\")"},
      {"\uFFFD", "\"\uFFFD\""},
      {"\x80", R"("\x80")"},
      {"\u0085\u00a0", R"("\u0085\u00a0")"},
      {"", R"("")"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(Quote(in), want);
}

// Terminal escapes and other control characters from outside text come out
// as visible escapes; ordinary text (any script, backslashes) is untouched.
TEST(Text, Printable) {
  const std::pair<std::string, const char*> cases[] = {
      {"\x1b]0;owned\x07\x1b[2J", R"(\x1b]0;owned\a\x1b[2J)"},
      {"a\nb\rc\td", R"(a\nb\rc\td)"},
      {std::string("\x00\x7f", 2), R"(\x00\x7f)"},
      {"\u009b31m", R"(\u009b31m)"},
      {"\xff\xc3", R"(\xff\xc3)"},
      {"café 😀 \u00a0\uFFFD", "café 😀 \u00a0\uFFFD"},
      {R"(C:\dir\"x")", R"(C:\dir\"x")"},
      {"", ""},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(Printable(in), want) << Quote(in);
}

// Multi-line text keeps its line feeds and tabs; every other control
// character is escaped exactly as Printable escapes it.
TEST(Text, PrintableLines) {
  const std::pair<std::string, const char*> cases[] = {
      {"## A\n- **[must]** x\n\tindented\n", "## A\n- **[must]** x\n\tindented\n"},
      {"a\r\nb", "a\\r\nb"},
      {"\x1b]0;owned\x07\x1b[2J", R"(\x1b]0;owned\a\x1b[2J)"},
      {std::string("x\x00y\x7f", 4), R"(x\x00y\x7f)"},
      {"\u009b31m \u0085", R"(\u009b31m \u0085)"},
      {"\xff", R"(\xff)"},
      {"café 😀", "café 😀"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(PrintableLines(in), want) << Quote(in);
}

TEST(Text, UTF8) {
  size_t size;
  EXPECT_EQ(DecodeRune("é", 0, &size), U'é');
  EXPECT_EQ(size, 2u);
  EXPECT_EQ(DecodeRune("\xc0\x80", 0, &size), 0xFFFDu);  // overlong
  EXPECT_EQ(size, 1u);
  EXPECT_EQ(DecodeRune("\xf4\x90\x80\x80", 0, &size), 0xFFFDu);  // beyond U+10FFFF
  EXPECT_EQ(DecodeLastRune("a😀", &size), U'😀');
  EXPECT_EQ(size, 4u);
  EXPECT_EQ(DecodeLastRune("a\x80", &size), 0xFFFDu);
  EXPECT_EQ(size, 1u);
  EXPECT_TRUE(ValidUTF8("héllo"));
  EXPECT_FALSE(ValidUTF8("h\xe9llo"));
  EXPECT_EQ(RuneCount("h\xe9😀"), 3u);
  std::string out;
  AppendRune(&out, 0xD800);
  EXPECT_EQ(out, "\uFFFD");
}

TEST(Text, Classes) {
  EXPECT_TRUE(IsSpace(U'\u0085'));
  EXPECT_TRUE(IsSpace(U'\u3000'));
  EXPECT_FALSE(IsSpace(U'\u200b'));
  EXPECT_TRUE(IsLetter(U'ζ'));
  EXPECT_FALSE(IsLetter(U'1'));
  EXPECT_TRUE(IsDigit(U'٣'));
  EXPECT_FALSE(IsDigit(U'Ⅳ'));
  EXPECT_TRUE(IsPrint(U'😀'));
  EXPECT_FALSE(IsPrint(U'\u00ad'));
  EXPECT_FALSE(IsPrint(U'\u00a0'));
  EXPECT_EQ(ToLower(U'Σ'), U'σ');
  EXPECT_EQ(ToLower(U'\u0130'), U'i');
  EXPECT_EQ(ToLower(U'Ā'), U'ā');
  EXPECT_EQ(ToLower(U'ā'), U'ā');
  EXPECT_EQ(ToLower(U'Ꮿ'), U'ꮿ');
}

TEST(Text, TrimAndLower) {
  EXPECT_EQ(TrimSpace(" \t\u00a0x y\u3000\n"), "x y");
  EXPECT_EQ(TrimSpace("\xff "), "\xff");
  EXPECT_EQ(TrimSpace("   "), "");
  EXPECT_EQ(ToLower("ABC-def"), "abc-def");
  EXPECT_EQ(ToLower("ÀÉÎ Σ"), "àéî σ");
  EXPECT_EQ(ToLower("A\xff"), "a\uFFFD");
  EXPECT_EQ(TrimRight("abc\n\n", "\n"), "abc");
  EXPECT_EQ(TrimRight("x→→", "→"), "x");
  EXPECT_EQ(TrimLeft("//a/", "/"), "a/");
}

TEST(Text, SplitFieldsJoin) {
  EXPECT_EQ(Split("", ","), std::vector<std::string>{""});
  EXPECT_EQ(Split("a,,b", ","), (std::vector<std::string>{"a", "", "b"}));
  EXPECT_EQ(Split("a::b::", "::"), (std::vector<std::string>{"a", "b", ""}));
  EXPECT_EQ(Split("aé", ""), (std::vector<std::string>{"a", "é"}));
  EXPECT_EQ(Fields("  a b\u00a0c\t\n"), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_TRUE(Fields(" \n").empty());
  EXPECT_EQ(JoinStrings({"a", "b", "c"}, ", "), "a, b, c");
  EXPECT_TRUE(HasPrefix("abc", "ab"));
  EXPECT_FALSE(HasPrefix("a", "ab"));
  EXPECT_TRUE(HasSuffix("abc", "bc"));
  EXPECT_FALSE(HasSuffix("c", "bc"));
}

}  // namespace
}  // namespace nuv::text

namespace nuv::text {
namespace {

TEST(Text, LineColumn) {
  const std::string s = "ab\ncd\n\nef";
  const std::tuple<size_t, size_t, size_t> cases[] = {{0, 1, 1}, {1, 1, 2}, {2, 1, 3}, {3, 2, 1},
                                                      {6, 3, 1}, {8, 4, 2}, {9, 4, 3}, {99, 4, 3}};
  for (const auto& [offset, line, col] : cases) {
    const LineCol at = LineColumn(s, offset);
    EXPECT_EQ(at.line, line) << offset;
    EXPECT_EQ(at.col, col) << offset;
  }
}

}  // namespace
}  // namespace nuv::text
