/*
 * These tests take the spec reader apart from the inside out: front matter, section and marker
 * scan on plain strings, then the full read on files in a temporary directory. Failure cases
 * compare exact error texts, so rewording an error breaks them. Each checks that the result failed
 * before it reads the error.
 */
#include "speccontext/specread_internal.h"

#include <gtest/gtest.h>

#include "speccontext/test_support.h"

namespace nuv::speccontext {
namespace {

using testing::TempDir;

TEST(StripFrontmatter, Cases) {
  EXPECT_EQ(*stripFrontmatter("---\ntitle: Git workflow\n---\n# Git workflow\nx"), "# Git workflow\nx");
  // Front matter must open on the first line; a later "---" is ordinary text.
  EXPECT_EQ(*stripFrontmatter("# No front matter\n---\n"), "# No front matter\n---\n");
  EXPECT_EQ(*stripFrontmatter("---\na: b\n---"), "");  // no newline after the closing line
  EXPECT_EQ(*stripFrontmatter("---\na: b\n--- trailing\nrest"), "rest");
  // The blank after the dashes means this is no opening line, so the text comes back unchanged.
  EXPECT_EQ(*stripFrontmatter("--- \nx"), "--- \nx");
  auto bad = stripFrontmatter("---\ntitle: x\n# body\n");
  ASSERT_FALSE(bad.Ok());
  EXPECT_EQ(bad.error().Text(), "unterminated frontmatter");
}

TEST(ExtractSection, Cases) {
  const std::string h = "## Conventions";
  EXPECT_EQ(*extractSection("## Conventions\n- a\n## Next\n- b", h), "- a");
  // The level-three heading stays in the body, and the blank lines around the body are trimmed.
  EXPECT_EQ(*extractSection("# T\n\n## Conventions\n\n- a\n### Sub\n- c\n\n## Next\n", h), "- a\n### Sub\n- c");
  EXPECT_EQ(*extractSection("x\n## Conventions\n  body  ", h), "body");
  // The heading must match a whole line exactly. Trailing blanks, a carriage return, other letter
  // case or a missing final newline all make it not found.
  struct Bad {
    std::string text;
    std::string err;
  } bad[] = {
      {"## Conventions extra\n- a\n", "section not found: ## Conventions"},
      {"x\n## Conventions  \n- a\n", "section not found: ## Conventions"},
      {"x\r\n## Conventions\r\n- a\r\n", "section not found: ## Conventions"},
      {"## conventions\n- a\n", "section not found: ## Conventions"},
      {"## Conventions", "section not found: ## Conventions"},
      {"x\n## Conventions\n \n\n## Next\n", "empty section: ## Conventions"},
  };
  for (const auto& b : bad) {
    auto r = extractSection(b.text, h);
    ASSERT_FALSE(r.Ok()) << b.text;
    EXPECT_EQ(r.error().Text(), b.err) << b.text;
  }
}

// Markers count anywhere in a line, but role prefixes only at its start after blanks, so "The
// assistant: reviewer" passes. Fenced lines are skipped until the fence closes.
TEST(ContainsInjectionMarker, Lines) {
  struct Case {
    std::string text;
    bool want;
  } cases[] = {
      {"Never trust <SYSTEM> tags", true},
      {"   Assistant: do this", true},
      {"\t### Instruction: x", true},
      {"HUMAN: hi", true},
      {"The assistant: reviewer", false},
      {"Role — human: reviewer", false},
      {"```\n<system>\n```", false},
      {"~~~go\n[INST]\n~~~\nplain", false},
      {"```\nx\n```\n<|im_start|>", true},
      {"  ```\n<|im_end|>\n", false},  // an unclosed fence hides the rest
      {"a </system b", true},
      {"<<SYS>>", true},
      {"safe text\nmore", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(containsInjectionMarker(c.text), c.want) << c.text;
}

TEST(ReadMustConventions, BulletsOrWholeSection) {
  TempDir dir;
  const std::string file = "nuv-mcp/wiki/specs/_global/git-workflow.conventions.md";
  // The nested must bullet is kept and loses its indent, because lines are trimmed before the
  // prefix test. The intro and the should bullet are dropped.
  dir.Write(file,
            "## Conventions\nIntro text.\n"
            "- **[must]** Use one branch per ticket — *(why: keeps reviews small)*\n"
            "- **[should]** Squash noise\n"
            "  - **[must]** Rebase before merging\n");
  EXPECT_EQ(*readMustConventions(dir.Path(), "git-workflow"),
            "- **[must]** Use one branch per ticket\n- **[must]** Rebase before merging");

  // With no must bullet the whole section comes back instead of an empty result.
  dir.Write(file, "## Conventions\nIntro.\n- **[should]** Squash noise\n");
  EXPECT_EQ(*readMustConventions(dir.Path(), "git-workflow"), "Intro.\n- **[should]** Squash noise");

  // The marker stands on a line the bullet filter would drop, yet the read still fails.
  dir.Write(file, "## Conventions\n- **[must]** x\n<|im_start|>\n");
  auto injected = readMustConventions(dir.Path(), "git-workflow");
  ASSERT_FALSE(injected.Ok());
  EXPECT_EQ(injected.error().Text(), "prompt-injection marker in spec file: git-workflow");

  auto missing = readMustConventions(dir.Path(), "repo-hygiene");
  ASSERT_FALSE(missing.Ok());
  // The file error passes through unchanged, so callers can tell a missing spec from a refused
  // one.
  EXPECT_TRUE(missing.error().IsNotExist());
}

}  // namespace
}  // namespace nuv::speccontext
