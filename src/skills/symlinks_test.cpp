#include "skills/symlinks_internal.h"

#include <sys/stat.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "config/config.h"
#include "skills/test_fixture.h"

namespace nuv::skills {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::Sandbox;
namespace stdfs = testing::stdfs;

std::vector<std::string> Texts(const std::vector<Error>& errs) {
  std::vector<std::string> out;
  for (const auto& e : errs) out.push_back(e.Text());
  return out;
}

class SymlinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* s : {"alpha", "beta", "gamma"}) sb_.Skill(s);
    sb_.Workflow("build");
    sb_.Workflow("deploy");
  }
  Sandbox sb_;
};

TEST_F(SymlinkTest, CreateLinksEverySkillAndMakesTheDirectory) {
  Names r = createSymlinks(skillClass, sb_.repo, sb_.home, nullptr);
  ASSERT_FALSE(r.err) << r.err.Text();
  EXPECT_THAT(r.names, ElementsAre("alpha", "beta", "gamma"));
  struct stat st {};
  ASSERT_EQ(stat((sb_.home + "/.claude/skills").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0755u);
  EXPECT_EQ(Sandbox::Target(sb_.SkillLink("beta")), sb_.SkillSrc("beta"));

  r = createSymlinks(skillClass, sb_.repo, sb_.home, nullptr);  // already correct: nothing listed
  ASSERT_FALSE(r.err);
  EXPECT_THAT(r.names, IsEmpty());
}

TEST_F(SymlinkTest, CreateSkipsRealEntriesAndReplacesOtherLinks) {
  stdfs::create_directories(sb_.SkillLink("alpha"));                            // a real directory
  Sandbox::Link("/other/checkout/.claude/skills/beta", sb_.SkillLink("beta"));  // foreign
  Sandbox::Link("../../repo/.claude/skills/gamma", sb_.SkillLink("gamma"));     // relative
  for (int run = 0; run < 2; ++run) {
    Names r = createSymlinks(skillClass, sb_.repo, sb_.home, nullptr);
    ASSERT_FALSE(r.err) << r.err.Text();
    if (run == 0) {
      EXPECT_THAT(r.names, ElementsAre("beta", "gamma"));
    } else {
      EXPECT_THAT(r.names, IsEmpty());
    }
    EXPECT_THAT(r.skipped, ElementsAre("alpha"));
    EXPECT_TRUE(stdfs::is_directory(stdfs::symlink_status(sb_.SkillLink("alpha"))));
  }
  EXPECT_EQ(Sandbox::Target(sb_.SkillLink("beta")), sb_.SkillSrc("beta"));
  EXPECT_EQ(Sandbox::Target(sb_.SkillLink("gamma")), sb_.SkillSrc("gamma"));
}

TEST_F(SymlinkTest, CreateReplacesOnlyLinksIntoAKit) {
  sb_.Write(sb_.Root() + "/kit2/nuv.yaml", "name: nuv\n");            // another checkout of the kit
  sb_.Write(sb_.Root() + "/proj/.claude/skills/alpha/SKILL.md", "");  // a project of the user's
  struct Case {
    std::string target;
    bool replaced;
  };
  const Case cases[] = {
      {"/gone/checkout/.claude/skills/alpha", true},     {sb_.Root() + "/kit2/.claude/skills/alpha", true},
      {"../../../kit2/.claude/skills/alpha", true},      {sb_.Root() + "/proj/.claude/skills/alpha", false},
      {sb_.Root() + "/my-skills/alpha", false},          {"/gone/checkout/.claude/skills/other", false},
      {"/gone/checkout/.claude/workflows/alpha", false},
  };
  const NameSet alpha{"alpha"};
  for (const auto& c : cases) {
    stdfs::remove(sb_.SkillLink("alpha"));
    Sandbox::Link(c.target, sb_.SkillLink("alpha"));
    Names r = createSymlinks(skillClass, sb_.repo, sb_.home, &alpha);
    ASSERT_FALSE(r.err) << c.target;
    EXPECT_EQ(r.names, std::vector<std::string>(c.replaced ? 1 : 0, "alpha")) << c.target;
    EXPECT_EQ(r.skipped, std::vector<std::string>(c.replaced ? 0 : 1, "alpha")) << c.target;
    EXPECT_EQ(Sandbox::Target(sb_.SkillLink("alpha")), c.replaced ? sb_.SkillSrc("alpha") : c.target) << c.target;
  }
}

TEST_F(SymlinkTest, CreateFiltered) {
  const NameSet skills{"beta", "nosuch"};
  Names r = createSymlinks(skillClass, sb_.repo, sb_.home, &skills);
  EXPECT_THAT(r.names, ElementsAre("beta"));
  const NameSet workflows{"build"};
  r = createSymlinks(workflowClass, sb_.repo, sb_.home, &workflows);
  EXPECT_THAT(r.names, ElementsAre("build.js"));
  EXPECT_THAT(Sandbox::List(sb_.home + "/.claude/workflows"), ElementsAre("build.js"));
  EXPECT_EQ(Sandbox::Target(sb_.WorkflowLink("build.js")), sb_.WorkflowSrc("build.js"));
  r = createSymlinks(workflowClass, sb_.repo, sb_.home, nullptr);  // absent filter: all
  EXPECT_THAT(r.names, ElementsAre("deploy.js"));
}

TEST_F(SymlinkTest, CreateErrors) {
  Sandbox bare;
  Names r = createSymlinks(skillClass, bare.repo, bare.home, nullptr);
  const std::string src = bare.repo + "/.claude/skills";
  EXPECT_EQ(r.err.Text(), "read skills dir " + src + ": open " + src + ": no such file or directory");
  r = createSymlinks(workflowClass, bare.repo, bare.home, nullptr);  // optional class: nothing, no error
  EXPECT_FALSE(r.err);
  EXPECT_FALSE(stdfs::exists(bare.home + "/.claude"));

  sb_.Write(sb_.home + "/.claude", "a file");
  r = createSymlinks(skillClass, sb_.repo, sb_.home, nullptr);
  EXPECT_THAT(r.err.Text(), ::testing::StartsWith("mkdir " + sb_.home + "/.claude/skills: "));
}

TEST_F(SymlinkTest, CreateReportsTheLinkFailure) {
  // A target directory where no link can be made (even by root).
  stdfs::create_directories(sb_.home + "/.claude");
  Sandbox::Link("/proc", sb_.home + "/.claude/skills");
  Names r = createSymlinks(skillClass, sb_.repo, sb_.home, nullptr);
  ASSERT_TRUE(r.err);
  const std::string link = sb_.home + "/.claude/skills/alpha";
  EXPECT_THAT(r.err.Text(), ::testing::StartsWith("symlink " + link + " → " + sb_.SkillSrc("alpha") + ": symlink " +
                                                  sb_.SkillSrc("alpha") + " " + link + ": "));
  EXPECT_THAT(r.names, IsEmpty());
}

TEST_F(SymlinkTest, RemoveAllTakesOnlyOurLinks) {
  ASSERT_FALSE(LinkSkillArtifacts(sb_.repo, sb_.home).err);
  stdfs::create_directories(sb_.SkillLink("realdir"));
  Sandbox::Link("/elsewhere/.claude/skills/x", sb_.SkillLink("foreign"));
  Sandbox::Link("../../repo/.claude/skills/alpha", sb_.SkillLink("relative"));
  Sandbox::Link(sb_.repo + "/.claude/skills", sb_.SkillLink("whole"));         // the directory itself
  Sandbox::Link(sb_.repo + "/.claude/skillsX/a", sb_.SkillLink("lookalike"));  // prefix without the slash

  Names r = RemoveOurSymlinks(skillClass, sb_.repo, sb_.home);
  ASSERT_FALSE(r.err);
  EXPECT_THAT(r.names, ElementsAre("alpha", "beta", "gamma", "whole"));
  EXPECT_THAT(Sandbox::List(sb_.home + "/.claude/skills"), ElementsAre("foreign", "lookalike", "realdir", "relative"));

  r = RemoveOurSymlinks(workflowClass, sb_.repo, sb_.home);
  EXPECT_THAT(r.names, ElementsAre("build.js", "deploy.js"));
}

TEST_F(SymlinkTest, RemoveExceptKeepsTheKeepSet) {
  ASSERT_FALSE(LinkSkillArtifacts(sb_.repo, sb_.home).err);
  const NameSet keep{"beta"};
  EXPECT_THAT(RemoveOurSymlinks(skillClass, sb_.repo, sb_.home, &keep).names, ElementsAre("alpha", "gamma"));
  EXPECT_THAT(Sandbox::List(sb_.home + "/.claude/skills"), ElementsAre("beta"));
  const NameSet keep_wf{"deploy"};
  EXPECT_THAT(RemoveOurSymlinks(workflowClass, sb_.repo, sb_.home, &keep_wf).names, ElementsAre("build.js"));
  // An absent keep set keeps nothing.
  EXPECT_THAT(RemoveOurSymlinks(skillClass, sb_.repo, sb_.home, nullptr).names, ElementsAre("beta"));
  EXPECT_THAT(RemoveOurSymlinks(workflowClass, sb_.repo, sb_.home, nullptr).names, ElementsAre("deploy.js"));
}

TEST_F(SymlinkTest, RemoveWithMissingDirectories) {
  Names r = RemoveOurSymlinks(skillClass, sb_.repo, sb_.home);
  const std::string dst = sb_.home + "/.claude/skills";
  EXPECT_EQ(r.err.Text(), "read " + dst + ": open " + dst + ": no such file or directory");
  r = RemoveOurSymlinks(workflowClass, sb_.repo, sb_.home);
  EXPECT_FALSE(r.err);
  EXPECT_THAT(r.names, IsEmpty());
}

TEST_F(SymlinkTest, OrphansAreReportedThenRemoved) {
  ASSERT_FALSE(LinkSkillArtifacts(sb_.repo, sb_.home).err);
  Sandbox::Link("/elsewhere/gone", sb_.SkillLink("foreign-dangling"));
  Sandbox::Link("../../repo/.claude/skills/vanished", sb_.SkillLink("relative-dangling"));
  stdfs::remove_all(sb_.SkillSrc("beta"));
  stdfs::remove(sb_.WorkflowSrc("deploy.js"));

  EXPECT_THAT(Texts(validateSymlinks(skillClass, sb_.repo, sb_.home)),
              ElementsAre(sb_.SkillLink("beta") + ": broken symlink → " + sb_.SkillSrc("beta")));
  EXPECT_THAT(Texts(validateSymlinks(workflowClass, sb_.repo, sb_.home)),
              ElementsAre(sb_.WorkflowLink("deploy.js") + ": broken symlink → " + sb_.WorkflowSrc("deploy.js")));

  EXPECT_THAT(RemoveOrphanedSymlinks(skillClass, sb_.repo, sb_.home), ElementsAre("beta"));
  EXPECT_THAT(RemoveOrphanedSymlinks(workflowClass, sb_.repo, sb_.home), ElementsAre("deploy.js"));
  EXPECT_THAT(Sandbox::List(sb_.home + "/.claude/skills"),
              ElementsAre("alpha", "foreign-dangling", "gamma", "relative-dangling"));
  EXPECT_THAT(validateSymlinks(skillClass, sb_.repo, sb_.home), IsEmpty());
  EXPECT_THAT(RemoveOrphanedSymlinks(skillClass, sb_.repo, sb_.home), IsEmpty());
}

TEST_F(SymlinkTest, ValidateAndOrphansWithMissingDirectories) {
  const std::string dst = sb_.home + "/.claude/skills";
  EXPECT_THAT(Texts(validateSymlinks(skillClass, sb_.repo, sb_.home)),
              ElementsAre("read " + dst + ": open " + dst + ": no such file or directory"));
  EXPECT_THAT(validateSymlinks(workflowClass, sb_.repo, sb_.home), IsEmpty());
  EXPECT_THAT(RemoveOrphanedSymlinks(skillClass, sb_.repo, sb_.home), IsEmpty());
}

TEST_F(SymlinkTest, CountUnlinked) {
  EXPECT_EQ(CountUnlinked(skillClass, sb_.repo, sb_.home), 3);  // no ~/.claude/skills at all
  EXPECT_EQ(CountUnlinked(workflowClass, sb_.repo, sb_.home), 2);
  const NameSet one{"alpha"};
  createSymlinks(skillClass, sb_.repo, sb_.home, &one);
  sb_.Write(sb_.SkillLink("beta"), "blocking file");
  EXPECT_EQ(CountUnlinked(skillClass, sb_.repo, sb_.home), 1);  // gamma only
  Sandbox::Link("/elsewhere", sb_.SkillLink("gamma"));
  EXPECT_EQ(CountUnlinked(skillClass, sb_.repo, sb_.home), 0);
  Sandbox bare;
  EXPECT_EQ(CountUnlinked(skillClass, bare.repo, bare.home), 0);
}

TEST_F(SymlinkTest, LinkSkillArtifactsLinksBothClasses) {
  Linked r = LinkSkillArtifacts(sb_.repo, sb_.home);
  ASSERT_FALSE(r.err);
  EXPECT_THAT(r.skills, ElementsAre("alpha", "beta", "gamma"));
  EXPECT_THAT(r.workflows, ElementsAre("build.js", "deploy.js"));

  Sandbox bare;
  bare.Workflow("w");
  r = LinkSkillArtifacts(bare.repo, bare.home);
  EXPECT_TRUE(r.err);
  EXPECT_THAT(r.workflows, IsEmpty());
  EXPECT_FALSE(stdfs::exists(bare.home + "/.claude/workflows"));
}

class SelectionLinkTest : public SymlinkTest {
 protected:
  void SetUp() override {
    SymlinkTest::SetUp();
    sb_.Manifest(R"({"groups":[
      {"id":"a","name":"A","default":true,"skills":["alpha","beta"]},
      {"id":"g","name":"G","skills":["gamma"]},
      {"id":"w","name":"W","workflows":true}]})");
    auto loaded = LoadSkillGroups(sb_.repo);
    ASSERT_TRUE(loaded.Ok() && loaded->has_value());
    gs_ = **loaded;
  }
  GroupedSkills gs_;
};

TEST_F(SelectionLinkTest, ApplySelectionNarrowsToTheSelection) {
  ASSERT_FALSE(LinkSkillArtifacts(sb_.repo, sb_.home).err);
  Sandbox::Link("/elsewhere/.claude/skills/other", sb_.SkillLink("other"));
  Linked r = applySelection(sb_.repo, sb_.home, gs_, Selection{{"a"}, {}, {"deploy"}});
  ASSERT_FALSE(r.err);
  EXPECT_THAT(r.skills, IsEmpty());  // already linked
  EXPECT_THAT(r.workflows, IsEmpty());
  EXPECT_THAT(Sandbox::List(sb_.home + "/.claude/skills"), ElementsAre("alpha", "beta", "other"));
  EXPECT_THAT(Sandbox::List(sb_.home + "/.claude/workflows"), ElementsAre("deploy.js"));

  r = applySelection(sb_.repo, sb_.home, gs_, Selection{{"g", "w"}, {"beta"}, {}});
  EXPECT_THAT(r.skills, ElementsAre("gamma"));
  EXPECT_THAT(r.workflows, ElementsAre("build.js"));
  EXPECT_THAT(Sandbox::List(sb_.home + "/.claude/skills"), ElementsAre("beta", "gamma", "other"));
}

TEST_F(SelectionLinkTest, ApplySelectionStopsAtTheFirstError) {
  Sandbox::Link("/proc", sb_.home + "/.claude/workflows");
  Linked r = applySelection(sb_.repo, sb_.home, gs_, Selection{{"a", "w"}, {}, {}});
  ASSERT_TRUE(r.err);
  EXPECT_THAT(r.skills, ElementsAre("alpha", "beta"));
  EXPECT_THAT(r.err.Text(), ::testing::StartsWith("symlink " + sb_.WorkflowLink("build.js") + " → "));
}

TEST_F(SelectionLinkTest, ReapplyingTheSavedSelection) {
  config::Config cfg;
  Linked r = LinkSkillArtifactsForSelection(sb_.repo, sb_.home, cfg);  // nothing saved: everything
  EXPECT_THAT(r.skills, ElementsAre("alpha", "beta", "gamma"));
  EXPECT_THAT(r.workflows, ElementsAre("build.js", "deploy.js"));

  cfg.LinkedGroups = {"gone", "g"};  // unknown IDs are dropped, the rest applied
  cfg.LinkedWorkflows = {"build"};
  r = LinkSkillArtifactsForSelection(sb_.repo, sb_.home, cfg);
  ASSERT_FALSE(r.err) << r.err.Text();
  EXPECT_THAT(Sandbox::List(sb_.home + "/.claude/skills"), ElementsAre("gamma"));
  EXPECT_THAT(Sandbox::List(sb_.home + "/.claude/workflows"), ElementsAre("build.js"));

  stdfs::remove(sb_.repo + "/.claude/skill-groups.json");  // no manifest: everything
  r = LinkSkillArtifactsForSelection(sb_.repo, sb_.home, cfg);
  EXPECT_THAT(r.skills, ElementsAre("alpha", "beta"));
  EXPECT_THAT(r.workflows, ElementsAre("deploy.js"));

  sb_.Manifest("{");  // a broken manifest is an error
  r = LinkSkillArtifactsForSelection(sb_.repo, sb_.home, cfg);
  EXPECT_THAT(r.err.Text(), ::testing::StartsWith("parse "));
}

}  // namespace
}  // namespace nuv::skills
