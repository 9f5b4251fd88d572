#include "golint/touched.h"

#include <gtest/gtest.h>

#include <random>

namespace nuv::golint {
namespace {

std::vector<std::string_view> Chars(const std::string& s) {
  std::vector<std::string_view> out;
  for (size_t i = 0; i < s.size(); ++i) out.push_back(std::string_view(s).substr(i, 1));
  return out;
}

// The greedy forward algorithm as first written: a full copy of the frontier
// per pass. myersAdded must agree with it on every input.
LineSet ReferenceAdded(const std::vector<std::string_view>& a, const std::vector<std::string_view>& b) {
  const int n = static_cast<int>(a.size()), m = static_cast<int>(b.size());
  if (n + m == 0) return {};
  const int max = n + m;
  std::vector<int> v(2 * max + 1, 0);
  std::vector<std::vector<int>> history;
  int depth = 0;
  for (int d = 0; d <= max; ++d) {
    history.push_back(v);
    bool done = false;
    for (int k = -d; k <= d; k += 2) {
      int x = (k == -d || (k != d && v[k - 1 + max] < v[k + 1 + max])) ? v[k + 1 + max] : v[k - 1 + max] + 1;
      int y = x - k;
      while (x < n && y < m && a[x] == b[y]) ++x, ++y;
      v[k + max] = x;
      if (x >= n && y >= m) {
        depth = d;
        done = true;
        break;
      }
    }
    if (done) break;
  }
  std::vector<bool> matched(m + 1);
  int x = n, y = m, d = depth;
  while (d > 0 && (x > 0 || y > 0)) {
    const std::vector<int>& h = history[d];
    int k = x - y;
    int prev = k == -d ? k + 1 : k == d ? k - 1 : (h[k - 1 + max] < h[k + 1 + max] ? k + 1 : k - 1);
    int px = h[prev + max], py = px - prev;
    while (x > px && y > py) matched[y] = true, --x, --y;
    x = px, y = py, --d;
  }
  while (x > 0 && y > 0) matched[y] = true, --x, --y;
  LineSet out;
  for (int i = 1; i <= m; ++i) {
    if (!matched[i]) out.insert(i);
  }
  return out;
}

TEST(SplitLines, Table) {
  using V = std::vector<std::string_view>;
  EXPECT_EQ(splitLines(""), V{});
  EXPECT_EQ(splitLines("\n"), V{""});
  EXPECT_EQ(splitLines("a"), V{"a"});
  EXPECT_EQ(splitLines("a\n"), V{"a"});
  EXPECT_EQ(splitLines("a\n\nb"), (V{"a", "", "b"}));
  EXPECT_EQ(splitLines("a\r\nb\n"), (V{"a\r", "b"}));
}

TEST(MyersAdded, TieBreaksAndShapes) {
  struct Case {
    std::string old_lines, new_lines;
    LineSet want;
  };
  const Case cases[] = {
      {"", "", {}},
      {"abc", "axc", {2}},
      {"ab", "aba", {3}},
      {"a", "aa", {2}},
      {"abb", "bab", {1}},  // the step right wins ties; the other way it would be line 2
      {"abc", "abc", {}},
      {"abc", "abcde", {4, 5}},
      {"abc", "", {}},
      {"", "xy", {1, 2}},
      {"abc", "xyz", {1, 2, 3}},
      {"aaa", "aaaa", {4}},
      {"abcabba", "cbabac", {2, 6}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(myersAdded(Chars(c.old_lines), Chars(c.new_lines)), c.want) << c.old_lines << " -> " << c.new_lines;
  }
}

TEST(MyersAdded, AgreesWithFullFrontier) {
  std::mt19937 rng(7);
  for (int round = 0; round < 3000; ++round) {
    const int alphabet = 1 + round % 4;
    auto make = [&](int len) {
      std::string s;
      for (int i = 0; i < len; ++i) s.push_back(static_cast<char>('a' + rng() % alphabet));
      return s;
    };
    std::string a = make(static_cast<int>(rng() % 14)), b = make(static_cast<int>(rng() % 14));
    ASSERT_EQ(myersAdded(Chars(a), Chars(b)), ReferenceAdded(Chars(a), Chars(b))) << a << " -> " << b;
  }
}

TEST(MyersAdded, WideLineCounts) {
  // More lines than a 16-bit frontier can index.
  std::vector<std::string> store;
  for (int i = 0; i < 17000; ++i) store.push_back(std::to_string(i));
  std::vector<std::string_view> a(store.begin(), store.end()), b = a;
  b[9000] = "changed";
  EXPECT_EQ(myersAdded(a, b), (LineSet{9001}));
}

TEST(TouchedLines, EmptyOldTouchesEverything) {
  std::string big;
  for (int i = 0; i < 3100; ++i) big += "x\n";
  Touched t = touchedLines("", big);
  EXPECT_TRUE(t.known);
  EXPECT_EQ(t.lines.size(), 3100u);
  EXPECT_EQ(*t.lines.begin(), 1);
  EXPECT_EQ(*t.lines.rbegin(), 3100);
}

TEST(TouchedLines, LineLimit) {
  std::string at_limit, over_limit;
  for (int i = 0; i < 3000; ++i) at_limit += std::to_string(i) + "\n";
  over_limit = at_limit + "extra\n";
  Touched t = touchedLines(at_limit, at_limit + "");
  EXPECT_TRUE(t.known);
  EXPECT_TRUE(t.lines.empty());
  EXPECT_FALSE(touchedLines(over_limit, "a\n").known);
  EXPECT_FALSE(touchedLines("a\n", over_limit).known);
}

// Numbered lines "0\n1\n...": n of them, from first.
std::string Numbered(int first, int n) {
  std::string out;
  for (int i = first; i < first + n; ++i) out += std::to_string(i) + "\n";
  return out;
}

TEST(ChangedLines, Table) {
  const std::string big = Numbered(0, 5000);  // over the line diff's limit as a whole
  struct Case {
    std::string name, before, after;
    LineSet want;
  } cases[] = {
      {"identical", "a\nb\n", "a\nb\n", {}},
      {"new file", "", "a\nb\n", {1, 2}},
      {"emptied", "a\nb\n", "", {}},
      {"one line changed", "a\nb\nc\n", "a\nx\nc\n", {2}},
      {"appended", "a\nb\n", "a\nb\na\n", {3}},
      {"repeated line", "a\nb\nb\n", "b\na\nb\n", {2}},  // the common last line matches first, as in git
      {"only deletions", "a\nb\nc\n", "a\nc\n", {}},
      {"carriage return", "a\nb\n", "a\r\nb\n", {1}},
      {"final line feed", "a\nb", "a\nb\n", {}},
      {"edit deep in a large file", big, Numbered(0, 4000) + "new\n" + Numbered(4001, 999), {4001}},
      {"inserts at both ends of a large file", big, "top\n" + big + "end\n", {1, 5002}},
      {"many edits in a large file", Numbered(0, 1200) + big, "x\n" + big, {1}},
      // Over the edit limit the whole rest counts, the kept line in it too.
      {"rewrite between kept ends",
       "head\n" + Numbered(0, 600) + "keep\n" + Numbered(600, 600) + "tail\n",
       "head\n" + Numbered(9000, 401) + "keep\ntail\n",
       {}},
  };
  for (int i = 2; i <= 403; ++i) cases[12].want.insert(i);
  for (const Case& c : cases) EXPECT_EQ(ChangedLines(c.before, c.after), c.want) << c.name;
}

TEST(TouchedLines, FinalLineFeedAndCarriageReturn) {
  Touched t = touchedLines("a\nb", "a\nb\n");
  EXPECT_TRUE(t.known);
  EXPECT_TRUE(t.lines.empty());
  EXPECT_EQ(touchedLines("a\nb\n", "a\r\nb\n").lines, (LineSet{1}));
}

}  // namespace
}  // namespace nuv::golint
