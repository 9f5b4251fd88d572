#include "skills/summary.h"

#include <gtest/gtest.h>

#include "skills/test_fixture.h"

namespace nuv::skills {
namespace {

using testing::Sandbox;

TEST(TruncateSummary, Table) {
  const std::string thirty = "This sentence has thirty cps.";  // 29 + "." = 30 code points
  ASSERT_EQ(thirty.size(), 29u);
  const std::string long200(200, 'a');
  const std::string first_long = std::string(85, 'b') + ". Short.";
  struct Case {
    std::string in, want;
  };
  const Case cases[] = {
      {"", ""},
      {" \t\n ", ""},
      {"  Plain   text\twithout\nend  ", "Plain text without end"},
      {thirty + " And then much more text follows here.", thirty},
      {"Ends here!", "Ends here!"},
      {"Is it? Yes.", "Is it?"},
      {"Version 1.2 is out. More.", "Version 1.2 is out."},  // a dot before a digit ends nothing
      {"Trailing dot at end.", "Trailing dot at end."},
      {long200, std::string(80, 'a') + "…"},
      {first_long, std::string(80, 'b') + "…"},                      // first sentence longer than 80
      {std::string(79, 'c') + " dddd", std::string(79, 'c') + "…"},  // cut then trailing space dropped
      {std::string(80, 'e'), std::string(80, 'e')},
      // Code points, not bytes: 81 two-byte letters are cut to 80.
      {[] {
         std::string s;
         for (int i = 0; i < 81; ++i) s += "é";
         return s;
       }(),
       [] {
         std::string s;
         for (int i = 0; i < 80; ++i) s += "é";
         return s + "…";
       }()},
  };
  for (const auto& c : cases) EXPECT_EQ(truncateSummary(c.in), c.want) << "input: " << c.in;
}

TEST(UnquoteYAML, Table) {
  const std::pair<std::string, std::string> cases[] = {
      {R"("quoted")", "quoted"}, {"'single'", "single"},   {R"("")", ""}, {R"(")", R"(")"}, {"'mixed\"", "'mixed\""},
      {"plain", "plain"},        {R"("a\"b")", R"(a\"b)"}, {"", ""},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(unquoteYAML(in), want) << in;
}

TEST(FrontmatterDescription, Table) {
  const std::pair<std::string, std::string> cases[] = {
      {"---\nname: x\ndescription: Does things.\n---\n", "Does things."},
      {"  ---  \r\ndescription:   spaced   \r\n---", "spaced"},
      {"---\ndescription: 'single quoted'\n---", "single quoted"},
      {"---\ndescription: \"double quoted\"\n---", "double quoted"},
      // Read as YAML: escapes are decoded, quotes doubled inside single quotes kept once.
      {"---\ndescription: \"Helps with \\\"databases\\\"\"\n---", "Helps with \"databases\""},
      {"---\ndescription: \"Tab\\tand \\u00e9\"\n---", "Tab\tand \u00e9"},
      {"---\ndescription: 'It''s fine'\n---", "It's fine"},
      // Block and multi-line values come whole.
      {"---\ndescription: >-\n  first line\n  second line\n---", "first line second line"},
      {"---\ndescription: >\n  folded\n  text\n\n  new paragraph\n---", "folded text\nnew paragraph\n"},
      {"---\ndescription: |\n  literal\n  lines\n---", "literal\nlines\n"},
      {"---\ndescription: plain value\n  continued here\nname: x\n---", "plain value continued here"},
      {"---\ndescription:\n  bare block\n", "bare block"},
      {"---\ndescription: >\n---\nlater\n", ""},
      {"---\ndescription: >\n", ""},
      {"---\nname: x\n---\ndescription: after\n", ""},
      {"---\n  description: indented\n---", "indented"},  // a YAML mapping, however indented
      {"---\ndescription: [a, b]\n---", ""},              // not a text
      {"---\ndescription: 42\n---", "42"},
      {"---\n- a list\n---", ""},
      {"name: x\ndescription: no front matter\n", ""},
      {"\n---\ndescription: x\n", ""},
      {"", ""},
      // Not YAML: the line reading of the block.
      {"---\ndescription: Use it: for things\n---", "Use it: for things"},
      {"---\n\tdescription: tab\ndescription: >-\n  first\n  second\n---", "first"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(frontmatterDescription(in), want) << in;
}

TEST(ParseFrontMatter, ReportsWhereTheYAMLBreaks) {
  struct Case {
    const char* text;
    bool present, closed;
    size_t line, col;  // 0: no YAML error
  };
  const Case cases[] = {
      {"---\nname: x\ndescription: y\n---\nbody\n", true, true, 0, 0},
      {"---\nname: x\ndescription: Use it: for things\n---\n", true, true, 3, 20},
      {"---\nname: [x\n---\n", true, true, 3, 1},
      {"---\nname: x\n", true, false, 0, 0},
      {"# no front matter\n", false, false, 0, 0},
  };
  for (const auto& c : cases) {
    const FrontMatter fm = ParseFrontMatter(c.text);
    EXPECT_EQ(fm.present, c.present) << c.text;
    EXPECT_EQ(fm.closed, c.closed) << c.text;
    EXPECT_EQ(fm.yaml_error.empty(), c.line == 0) << c.text << fm.yaml_error;
    EXPECT_EQ(fm.error_line, c.line) << c.text;
    EXPECT_EQ(fm.error_col, c.col) << c.text;
  }
}

TEST(FrontmatterDescription, ABlockCutByTheHeadIsReadUpToItsLastWholeLine) {
  std::string head = "---\ndescription: Kept.\nnotes: \"" + std::string(5000, 'x');
  head.resize(4096);
  EXPECT_EQ(frontmatterDescription(head), "Kept.");
}

TEST(WorkflowSummary, Table) {
  const std::pair<std::string, std::string> cases[] = {
      {"export const meta = {\n  name: 'x',\n  description: 'Ships a feature.',\n};\n", "Ships a feature."},
      {"export const meta = { description: \"Double quoted\" };", "Double quoted"},
      {"export const meta = {\n  title: \"t\",\n  description: \"double first\",\n  other: { description: 'single "
       "later' },\n};",
       "single later"},
      {"/* export const meta = { description: 'in a comment' } */\nconst x = 1;", ""},
      {"/*\nexport const meta = {\n  description: 'hidden'\n}\n*/\nexport const meta = {};", ""},
      {"// export const meta = { description: 'line comment' }\n", ""},
      {"export const meta = {\n  // description: 'commented out',\n  description: 'kept'\n};", "kept"},
      {"const meta = { description: 'not exported' };", ""},
      {"export const meta = { description: 'It\\'s escaped' };", "It\\'s escaped"},
      {"export const meta = { description: `template` };", ""},
      {"export const meta = { description:\n    'next line.  Two   spaces' };", "next line."},
  };
  for (const auto& [js, want] : cases) {
    Sandbox sb;
    sb.Workflow("wf", js);
    EXPECT_EQ(workflowSummary(sb.repo, "wf"), want) << js;
  }
  Sandbox sb;
  EXPECT_EQ(workflowSummary(sb.repo, "missing"), "");
}

TEST(SkillSummary, ReadsTheFrontMatterOfSkillMD) {
  Sandbox sb;
  sb.Skill("s", "---\ndescription: >-\n  Builds the thing. Then more.\n  ignored\n---\n# Title\n");
  EXPECT_EQ(skillSummary(sb.repo, "s"), "Builds the thing.");
  EXPECT_EQ(skillSummary(sb.repo, "absent"), "");
}

TEST(ReadHead, ReadsAtMost4096Bytes) {
  Sandbox sb;
  sb.Write(sb.Root() + "/big", std::string(5000, 'x'));
  EXPECT_EQ(readHead(sb.Root() + "/big"), std::string(4096, 'x'));
  sb.Write(sb.Root() + "/small", "abc");
  EXPECT_EQ(readHead(sb.Root() + "/small"), "abc");
  EXPECT_EQ(readHead(sb.Root() + "/none"), "");
  EXPECT_EQ(readHead(sb.Root()), "");  // a directory
}

}  // namespace
}  // namespace nuv::skills
