#include "speccontext/shell_internal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nuv::speccontext {
namespace {

using Words = std::vector<std::pair<std::string, bool>>;

Words WordsOf(const std::vector<ShellToken>& tokens) {
  Words out;
  for (const auto& t : tokens) out.emplace_back(t.val, t.subst);
  return out;
}

std::vector<ShellToken> Toks(const Words& w) {
  std::vector<ShellToken> out;
  for (const auto& [v, s] : w) out.push_back({v, s});
  return out;
}

TEST(SplitSegments, Examples) {
  struct Case {
    std::string in;
    std::vector<std::string> want;
  } cases[] = {
      {"git add -A && git commit -m \"add retry\"", {"git add -A", "git commit -m \"add retry\""}},
      {"echo \"a|b\" | grep a", {"echo \"a|b\"", "grep a"}},
      {"cd repo; FOO=1 git -C sub commit -am 'VYR-12: x'", {"cd repo", "FOO=1 git -C sub commit -am 'VYR-12: x'"}},
      {"git commit -m \"x\" 2>&1", {"git commit -m \"x\" 2>", "1"}},
      {"a\\;b", {"a\\;b"}},
      {"(cd x && git push)", {"(cd x", "git push)"}},
      {"git commit -m \"$(cat <<'EOF'\nVYR-1: x\n\nbody\nEOF\n)\"",
       {"git commit -m \"$(cat <<'EOF'\nVYR-1: x\n\nbody\nEOF\n)\""}},
      {"cat <<EOF\nhello; world\nEOF", {"cat <<EOF", "hello", "world", "EOF"}},
      {"echo $(a; b)", {"echo $(a", "b)"}},
      {"echo 'a;b' \"c&d\"", {"echo 'a;b' \"c&d\""}},
      {"echo a\\\nb", {"echo a\\\nb"}},  // backslash-newline stays inside
      {"a || b &&c|d&e", {"a", "b", "c", "d", "e"}},
      {"", {}},
      {"; && |  \n ", {}},
      {"\u3000x\u3000;y", {"x", "y"}},      // Unicode white space is trimmed
      {"a\xff;b", {"a\xef\xbf\xbd", "b"}},  // invalid UTF-8 becomes U+FFFD
  };
  for (const auto& c : cases) EXPECT_EQ(splitSegments(c.in), c.want) << c.in;
}

TEST(TokenizeSegment, Examples) {
  struct Case {
    std::string in;
    Words want;
  } cases[] = {
      {"git commit -m \"add retry\"", {{"git", false}, {"commit", false}, {"-m", false}, {"add retry", false}}},
      {"echo \"$HOME\" '$HOME' \\$HOME", {{"echo", false}, {"$HOME", true}, {"$HOME", false}, {"$HOME", false}}},
      {"a\"b c\"d \"\" x", {{"ab cd", false}, {"", false}, {"x", false}}},
      {"echo `date`", {{"echo", false}, {"`date`", true}}},
      {"git commit -m\"VYR-1: y\"", {{"git", false}, {"commit", false}, {"-mVYR-1: y", false}}},
      {"\"a\\nb\" \"a\\\\b\"", {{"anb", false}, {"a\\b", false}}},
      {"''  \t ''", {{"", false}, {"", false}}},
      {"a\\ b \\`c", {{"a b", false}, {"`c", false}}},
      {"\"line1\nline2\"", {{"line1\nline2", false}}},
      {"x\xfe", {{"x\xef\xbf\xbd", false}}},
      {"", {}},
  };
  for (const auto& c : cases) {
    auto got = tokenizeSegment(c.in);
    ASSERT_TRUE(got.has_value()) << c.in;
    EXPECT_EQ(WordsOf(*got), c.want) << c.in;
  }
  for (const char* bad : {"echo 'unterminated", "git commit -m x \\", "a \"b", "'a\"b"}) {
    EXPECT_FALSE(tokenizeSegment(bad).has_value()) << bad;
  }
}

TEST(CommandTokens, SkipsLeadingAssignments) {
  struct Case {
    Words in;
    size_t skipped;
  } cases[] = {
      {{{"FOO=bar", false}, {"BAR_2=x y", false}, {"git", false}, {"status", false}}, 2},
      {{{"2X=1", false}, {"git", false}, {"status", false}}, 0},
      {{{"FOO=$(pwd)", true}, {"git", false}, {"status", false}}, 0},
      {{{"=x", false}, {"git", false}}, 0},
      {{{"_a9=", false}, {"git", false}}, 1},
      {{{"A-B=1", false}, {"git", false}}, 0},
      {{{"A=1", false}, {"B=2", false}}, 2},
      {{}, 0},
  };
  for (const auto& c : cases) {
    auto in = Toks(c.in);
    auto got = commandTokens(in);
    EXPECT_EQ(got.size(), in.size() - c.skipped);
    if (!got.empty()) {
      EXPECT_EQ(got.data(), in.data() + c.skipped);
    }
  }
}

TEST(ExtractCommitMessage, Forms) {
  const std::string heredoc = "$(cat <<'EOF'\nVYR-1234: add retry\n\nbody\nEOF\n)";
  struct Case {
    Words in;
    std::optional<std::string> want;
  } cases[] = {
      {{{"-m", false}, {"add retry", false}}, "add retry"},
      {{{"-am", false}, {"VYR-12: x", false}}, "VYR-12: x"},
      {{{"--message=wip", false}}, "wip"},
      {{{"--message=", false}}, ""},
      {{{"--message", false}, {"m2", false}}, "m2"},
      {{{"-mVYR-1: y", false}}, "VYR-1: y"},
      {{{"-mfix", false}}, "fix"},
      {{{"-vam", false}, {"x", false}}, "x"},
      {{{"-mam", false}, {"next", false}}, "next"},  // a cluster before -m<text>
      {{{"-m", false}, {"$MSG", true}}, std::nullopt},
      {{{"-m", false}, {"$(date)", true}}, std::nullopt},
      {{{"-m", false}, {heredoc, true}}, "VYR-1234: add retry\n\nbody"},
      {{{"-m", false}}, std::nullopt},
      {{{"--amend", false}, {"--no-edit", false}}, std::nullopt},
      {{{"-m", false}, {"", false}}, ""},
      {{{"-m", false}, {"first", false}, {"-m", false}, {"second", false}}, "first"},
      {{{"--message=$X", true}}, std::nullopt},
      {{{"-a", false}, {"-m", false}, {"x", false}}, "x"},
      {{{"-Am", false}, {"x", false}}, std::nullopt},  // upper case: no cluster, no -m<text>
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(extractCommitMessage(Toks(cases[i].in)), cases[i].want) << "case " << i;
  }
}

TEST(StaticMessage, HeredocPattern) {
  struct Case {
    std::string val;
    std::optional<std::string> want;
  } cases[] = {
      {"$(cat <<EOF\nVYR-1: a\nEOF\n)", "VYR-1: a"},
      {"$(cat <<-\"EOF\"\nVYR-1: $VAR\nEOF\n)", "VYR-1: $VAR"},
      {"$( cat   <<'EOF'  \nx\nEOF\nmore\nEOF  )", "x\nEOF\nmore"},  // greedy body
      {"$(cat <<'MSG'\nx\nMSG\n)", std::nullopt},
      {"$(cat <<EOF\nx\nEOF\n) trailing", std::nullopt},
      {"$(cat <<EOF\n\nEOF\n)", ""},
      {"$(date)", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(staticMessage(c.val, true), c.want) << c.val;
  EXPECT_EQ(staticMessage("$(cat <<EOF\nx\nEOF\n)", false), "$(cat <<EOF\nx\nEOF\n)");
}

}  // namespace
}  // namespace nuv::speccontext
