#include "speccontext/match_internal.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "speccontext/pattern_internal.h"

namespace nuv::speccontext {
namespace {

TEST(Match, Branches) {
  for (const char* ok :
       {"feature/VYR-1234-add-user-notifications", "bugfix/AB-12-fix-login-2", "feature/A1-7-x", "hotfix/AB-1-x-y-z"}) {
    EXPECT_TRUE(IsConformingBranch(ok)) << ok;
  }
  for (const char* bad :
       {"", "feature/VYR-1234", "feature/vyr-1234-x", "hotfix/A-1-x", "feature/VYR-1234-Add",
        "feature/VYR-1234-add_user", "release/1.2", "feature/VYR-1234-x-", "feature/VYR-1234--x", "Feature/VYR-1-x"}) {
    EXPECT_FALSE(IsConformingBranch(bad)) << bad;
  }
}

TEST(Match, IssuePrefix) {
  for (const char* ok : {"VYR-1234: add retry", "A1-2: x", "VYR-1234: "}) EXPECT_TRUE(HasIssuePrefix(ok)) << ok;
  for (const char* bad : {"vyr-1234: x", "VYR-1234 add", "VYR-1234:add", "[VYR-1234] x", "A-1: x", ""}) {
    EXPECT_FALSE(HasIssuePrefix(bad)) << bad;
  }
}

TEST(Match, WhySuffix) {
  EXPECT_EQ(RemoveWhySuffix("- **[must]** Use x — *(why: small)*"), "- **[must]** Use x");
  EXPECT_EQ(RemoveWhySuffix("- **[must]** Use x *(why: a)* and *(why: b)*  "), "- **[must]** Use x");
  EXPECT_EQ(RemoveWhySuffix("- **[must]** Use x*(why:)*"), "- **[must]** Use x");
  EXPECT_EQ(RemoveWhySuffix("Use x *(why: a)* tail"), "Use x *(why: a)* tail");
  EXPECT_EQ(RemoveWhySuffix("Use x (why: a)"), "Use x (why: a)");
}

// Random texts built from the pieces the patterns care about; each scanner
// must agree with its RE2 pattern on every one.
TEST(Match, AgreesWithThePatterns) {
  const char* pieces[] = {"feature/",
                          "bugfix/",
                          "hotfix/",
                          "A",
                          "Z",
                          "q",
                          "7",
                          "0",
                          "-",
                          "_",
                          ":",
                          ": ",
                          " ",
                          "\t",
                          "\n",
                          "\r",
                          "*",
                          "(",
                          ")",
                          "*(why:",
                          ")*",
                          "—",
                          "\xe2\x80",
                          "\xff",
                          "/core/model/",
                          "/core/dto/",
                          "/infra/repository/",
                          "/core/",
                          ".go",
                          "go",
                          ".",
                          "/"};
  const std::unique_ptr<const RE2> branch(CompileBytePattern(kBranchPattern));
  const std::unique_ptr<const RE2> prefix(CompileBytePattern(kCommitPrefixPattern));
  const std::unique_ptr<const RE2> layer(CompileBytePattern(kDataLayerPattern));
  const std::unique_ptr<const RE2> why(CompileBytePattern(kWhySuffixPattern));
  std::mt19937 rng(20240601);
  for (int n = 0; n < 200000; ++n) {
    std::string s;
    int len = static_cast<int>(rng() % 9);
    for (int i = 0; i < len; ++i) s += pieces[rng() % std::size(pieces)];
    ASSERT_EQ(IsConformingBranch(s), RE2::PartialMatch(s, *branch)) << s;
    ASSERT_EQ(HasIssuePrefix(s), RE2::PartialMatch(s, *prefix)) << s;
    ASSERT_EQ(IsDataLayerPath(s), RE2::PartialMatch(s, *layer)) << s;
    std::string want = s;
    RE2::Replace(&want, *why, "");
    ASSERT_EQ(RemoveWhySuffix(s), want) << s;
  }
}

}  // namespace
}  // namespace nuv::speccontext
