/*
 * These tests check how spec-hooks.json decides which hook functions may run. The version tests
 * pin down parsing and comparison on their own, and the switch tests then use versions through
 * min_binary_version. The switch tests rewrite one file in a temporary directory and put each
 * content to both the loader and the status line, so the two must agree about it.
 */
#include "speccontext/spec_hooks_internal.h"

#include <gtest/gtest.h>

#include "speccontext/test_support.h"

namespace nuv::speccontext {
namespace {

using testing::TempDir;

TEST(Version, SegmentsAndComparison) {
  EXPECT_EQ(versionSegments(" v2.10.3 "), (std::vector<long long>{2, 10, 3}));
  EXPECT_EQ(versionSegments("7"), (std::vector<long long>{7}));
  // Parsing is all or nothing: one bad segment rejects the whole string. Only a single leading v
  // is dropped, signs and suffixes are refused, and the 20-digit number is too large for long
  // long.
  for (const char* bad : {"", "v", "vv1", "2..3", "3-rc1", "x", "1.-2", "1.2.", "99999999999999999999"}) {
    EXPECT_EQ(versionSegments(bad), std::nullopt) << bad;
  }
  // Segments compare as numbers, so 10 beats 9, and a missing segment counts as zero: 2.2
  // satisfies 2.2.0, but 2.2.3 does not satisfy 2.2.3.1. If either side does not parse, the answer
  // is false.
  struct Case {
    std::string have, need;
    bool want;
  } cases[] = {
      {"v2.2.3", "2.2", true},    {"v2.2", "2.2.0", true},      {"v2.2.3", "2.3.0", false},
      {"v10.0.0", "9.9.9", true}, {"v2.2.3-rc1", "2.0", false}, {"v2.2.3", "latest", false},
      {"v2.2.3", "v2.2.3", true}, {"2.2.3", "2.2.4", false},    {"v2.2.3", "2.2.3.1", false},
  };
  for (const auto& c : cases) EXPECT_EQ(versionAtLeast(c.have, c.need), c.want) << c.have << " " << c.need;
}

TEST(SpecHooks, SwitchesAndStatus) {
  TempDir dir;
  const std::string file = "nuv-mcp/spec-hooks.json";
  // A null member or a null document takes the defaults, while one wrongly typed member turns
  // everything off, including the injections that default to on. An unparsable minimum version
  // counts as skew, not as a malformed file.
  struct Case {
    std::optional<std::string> content;  // nullopt: no file
    bool enforce, git, db;
    std::string summary, detail;
  } cases[] = {
      {std::nullopt, false, false, false, "all functions disabled (spec-hooks.json absent — fail-closed)", ""},
      {"{}", false, true, true, "enforce off, git-inject on, db-inject on", ""},
      {"null", false, true, true, "enforce off, git-inject on, db-inject on", ""},
      {R"({"git_enforce_enabled": true, "git_inject_enabled": false, "db_inject_enabled": false})", true, false, false,
       "enforce on, git-inject off, db-inject off", ""},
      {R"({"git_enforce_enabled": null, "other": 1, "min_binary_version": ""})", false, true, true,
       "enforce off, git-inject on, db-inject on", ""},
      {R"({"git_enforce_enabled": "yes"})", false, false, false, "all functions disabled (fail-closed)",
       "spec-hooks.json is malformed"},
      {R"({"min_binary_version": 2})", false, false, false, "all functions disabled (fail-closed)",
       "spec-hooks.json is malformed"},
      {"[]", false, false, false, "all functions disabled (fail-closed)", "spec-hooks.json is malformed"},
      {"{", false, false, false, "all functions disabled (fail-closed)", "spec-hooks.json is malformed"},
      {R"({"min_binary_version": "9.0.0", "git_enforce_enabled": true})", false, false, false,
       "all functions disabled (version skew)", "binary v2.2.3 below min_binary_version 9.0.0 — run `nuv upgrade`"},
      {R"({"min_binary_version": "garbage"})", false, false, false, "all functions disabled (version skew)",
       "binary v2.2.3 below min_binary_version garbage — run `nuv upgrade`"},
      {R"({"min_binary_version": "v2.1", "git_enforce_enabled": true})", true, true, true,
       "enforce on, git-inject on, db-inject on", ""},
  };
  for (const auto& c : cases) {
    if (c.content) {
      dir.Write(file, *c.content);
    } else {
      (void)fs::RemoveAll(dir / file);
    }
    std::string label = c.content.value_or("(absent)");
    Switches s = loadSpecHooksConfig(dir.Path(), "v2.2.3");
    EXPECT_EQ(s.enforce, c.enforce) << label;
    EXPECT_EQ(s.git_inject, c.git) << label;
    EXPECT_EQ(s.db_inject, c.db) << label;
    auto [summary, detail] = SpecHooksStatus(dir.Path(), "v2.2.3");
    EXPECT_EQ(summary, c.summary) << label;
    EXPECT_EQ(detail, c.detail) << label;
  }
  // This content turns both injections on for dir.Path(), so the result below depends on the repo
  // argument alone.
  dir.Write(file, "{}");
  EXPECT_FALSE(loadSpecHooksConfig("", "v2.2.3").Any());
}

}  // namespace
}  // namespace nuv::speccontext
