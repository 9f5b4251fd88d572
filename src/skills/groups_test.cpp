#include "skills/groups.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "skills/test_fixture.h"

namespace nuv::skills {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::Sandbox;
using ::testing::StartsWith;

constexpr const char* kTwoGroups = R"({"groups":[
  {"id":"a","name":"A","description":"group a","default":true,"skills":["x","y"]},
  {"id":"b","name":"B","skills":["z"]}]})";

TEST(LoadSkillGroups, NoManifestIsNoGroupsAndNoError) {
  Sandbox sb;  // not even a skills directory
  auto gs = LoadSkillGroups(sb.repo);
  ASSERT_TRUE(gs.Ok()) << gs.error().Text();
  EXPECT_FALSE(gs->has_value());
}

TEST(LoadSkillGroups, ManifestErrors) {
  struct Case {
    const char* manifest;
    const char* suffix;  // message after "<manifest path>"
  };
  const Case cases[] = {
      {R"({"groups":[]})", ": no groups defined"},
      {"{}", ": no groups defined"},
      {"null", ": no groups defined"},
      {R"({"groups":[{"id":"a","skills":["x"]},{"id":"b","skills":["y","x"]}]})",
       R"(: skill "x" listed in both "a" and "b")"},
  };
  for (const auto& c : cases) {
    Sandbox sb;
    sb.Skill("x");
    sb.Manifest(c.manifest);
    auto gs = LoadSkillGroups(sb.repo);
    ASSERT_FALSE(gs.Ok()) << c.manifest;
    EXPECT_EQ(gs.error().Text(), sb.repo + "/.claude/skill-groups.json" + c.suffix) << c.manifest;
  }
}

TEST(LoadSkillGroups, ParseErrorsCarryTheDecoderTextAndWhere) {
  struct Case {
    const char* manifest;
    const char* where;  // line:col of the value at fault
    const char* cause;
  };
  const Case cases[] = {
      {"", "1:1", "unexpected end of JSON input"},
      {"{\n  \"groups\": [\n    {\"id\": \"a\",}\n  ]\n}", "3:16",
       "invalid character '}' looking for beginning of object key string"},
      {R"({"groups":"a"})", "1:11",
       "json: cannot unmarshal string into Go struct field skillGroupManifest.groups of type []cli.SkillGroup"},
      {R"([1])", "1:1", "json: cannot unmarshal array into Go value of type cli.skillGroupManifest"},
      {R"({"groups":[{"id":1}]})", "1:18",
       "json: cannot unmarshal number into Go struct field skillGroupManifest.groups.id of type string"},
      {"{\"groups\": [{\"id\": \"a\"},\n  {\"id\": \"b\", \"skills\": [\"x\", 2]}]}", "2:31",
       "json: cannot unmarshal number into Go struct field skillGroupManifest.groups.skills of type string"},
      {"{\"groups\": [{\"id\": \"a\", \"default\": 1e999}]}", "1:36",
       "json: cannot unmarshal number 1e999 into Go value of type float64"},
  };
  for (const auto& c : cases) {
    Sandbox sb;
    sb.Skill("x");
    sb.Manifest(c.manifest);
    auto gs = LoadSkillGroups(sb.repo);
    ASSERT_FALSE(gs.Ok()) << c.manifest;
    EXPECT_EQ(gs.error().Text(), "parse " + sb.repo + "/.claude/skill-groups.json:" + c.where + ": " + c.cause)
        << c.manifest;
  }
}

TEST(LoadSkillGroups, UnreadableManifest) {
  Sandbox sb;
  testing::stdfs::create_directories(sb.repo + "/.claude/skill-groups.json");
  auto gs = LoadSkillGroups(sb.repo);
  ASSERT_FALSE(gs.Ok());
  EXPECT_THAT(gs.error().Text(), StartsWith("read " + sb.repo + "/.claude/skill-groups.json: "));
}

TEST(LoadSkillGroups, ManifestWithoutSkillsDirectory) {
  Sandbox sb;
  sb.Manifest(kTwoGroups);
  auto gs = LoadSkillGroups(sb.repo);
  ASSERT_FALSE(gs.Ok());
  const std::string dir = sb.repo + "/.claude/skills";
  EXPECT_EQ(gs.error().Text(), "read skills dir " + dir + ": open " + dir + ": no such file or directory");
}

TEST(LoadSkillGroups, FilesSkillsByGroupInListingOrder) {
  Sandbox sb;
  for (const char* s : {"y", "x", "z", "lone", "wfonly"}) sb.Skill(s);
  sb.Manifest(R"({"groups":[
    {"id":"a","name":"A","skills":["y","x","x","ghost"]},
    {"id":"w","name":"W","workflows":true,"skills":["wfonly"]},
    {"id":"b","name":"B","default":true,"skills":["z"]}]})");
  auto gs = LoadSkillGroups(sb.repo);
  ASSERT_TRUE(gs.Ok()) << gs.error().Text();
  ASSERT_TRUE(gs->has_value());
  const GroupedSkills& g = **gs;
  EXPECT_THAT(g.SkillsByGroup.at("a"), ElementsAre("x", "y"));  // directory order, ghost absent
  EXPECT_THAT(g.SkillsByGroup.at("b"), ElementsAre("z"));
  // Unlisted (and listed only by the workflows group) go to "task", which has no group.
  EXPECT_THAT(g.SkillsByGroup.at("task"), ElementsAre("lone", "wfonly"));
  EXPECT_EQ(g.SkillsByGroup.count("w"), 0u);
  EXPECT_THAT(g.WorkflowNames, IsEmpty());  // no workflows directory
  EXPECT_THAT(g.AllGroupIDs(), ElementsAre("a", "w", "b"));
  EXPECT_THAT(g.DefaultGroupIDs(), ElementsAre("b"));
}

TEST(ListSkillDirs, FollowsLinksAndSkipsDanglingOnesAndFiles) {
  Sandbox sb;
  sb.Skill("real");
  sb.Skill(".hidden");
  sb.Write(sb.repo + "/elsewhere/SKILL.md", "");
  Sandbox::Link(sb.repo + "/elsewhere", sb.SkillSrc("linked"));
  Sandbox::Link(sb.repo + "/nowhere", sb.SkillSrc("dangling"));
  sb.Write(sb.SkillSrc("file"), "");
  auto names = listSkillDirs(sb.repo);
  ASSERT_TRUE(names.Ok());
  EXPECT_THAT(*names, ElementsAre(".hidden", "linked", "real"));
}

TEST(ListWorkflowNames, OnlyRegularJsFiles) {
  Sandbox sb;
  EXPECT_THAT(listWorkflowNames(sb.repo), IsEmpty());
  sb.Workflow("build");
  sb.Workflow("alpha");
  sb.Write(sb.WorkflowSrc("notes.md"), "");
  sb.Write(sb.WorkflowSrc("README"), "");
  testing::stdfs::create_directories(sb.WorkflowSrc("x.js"));
  EXPECT_THAT(listWorkflowNames(sb.repo), ElementsAre("alpha", "build"));
}

TEST(ValidateGroupIDs, NamesTheFirstUnknownAndListsAvailable) {
  GroupedSkills gs;
  gs.Groups = {SkillGroup{"a", "A", "", false, {}, false}, SkillGroup{"b", "B", "", false, {}, false}};
  EXPECT_FALSE(gs.ValidateGroupIDs({}));
  EXPECT_FALSE(gs.ValidateGroupIDs({"b", "a", "a"}));
  EXPECT_EQ(gs.ValidateGroupIDs({"a", "zz", "yy"}).Text(), R"(unknown skill group "zz" (available: a, b))");
  EXPECT_EQ(gs.ValidateGroupIDs({"A"}).Text(), R"(unknown skill group "A" (available: a, b))");
}

}  // namespace
}  // namespace nuv::skills
