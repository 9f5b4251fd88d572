#include "install/migrate_v1_internal.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "base/fs.h"
#include "base/path.h"
#include "base/test_support.h"

namespace nuv::install {
namespace {

using ::testing::HasSubstr;

class MigrateV1Test : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = temp_.Path();
    skills_ = dir_ + "/skills";
  }

  void RealSkill(const std::string& name) {
    ASSERT_FALSE(fs::MkdirAll(skills_ + "/" + name, 0755));
    ASSERT_FALSE(fs::WriteFile(skills_ + "/" + name + "/SKILL.md", "v1 " + name + "\n", 0644));
  }
  bool IsRealDir(const std::string& name) {
    auto info = fs::Lstat(skills_ + "/" + name);
    return info && info->is_dir && !info->is_symlink;
  }

  fixtures::TempDir temp_{"nuv-migrate-"};
  std::string dir_;
  std::string skills_;
};

TEST_F(MigrateV1Test, Detect) {
  EXPECT_EQ(DetectV1(skills_).value_or(true), false);  // no skills directory at all
  ASSERT_FALSE(fs::MkdirAll(skills_, 0755));
  ASSERT_FALSE(fs::Symlink(dir_, skills_ + "/nuv-linked"));
  RealSkill("mine");
  EXPECT_EQ(DetectV1(skills_).value_or(true), false);  // links and other names do not count
  RealSkill("nuv-a");
  EXPECT_EQ(DetectV1(skills_).value_or(false), true);
}

TEST_F(MigrateV1Test, LinkFailureForTheThirdRollsBackAll) {
  // The repo path runs through a regular file, so looking the skills up fails
  // (not with absence: they count as provided), and it is so long that only
  // the link to the third, longest name exceeds the system's path limit.
  ASSERT_FALSE(fs::WriteFile(dir_ + "/file", "", 0644));
  std::string repo = dir_ + "/file";
  const std::string long_name = "z" + std::string(200, 'x');
  while (repo.size() + std::string("/.claude/skills/a1").size() < 4000) repo += "/" + std::string(100, 'r');
  ASSERT_LT(repo.size() + 18, 4096u);
  ASSERT_GE(repo.size() + 16 + long_name.size(), 4096u);
  RealSkill("a1");
  RealSkill("a2");
  RealSkill(long_name);

  std::ostringstream out;
  Error err = MigrateV1(out, repo, skills_);
  ASSERT_TRUE(err);
  EXPECT_THAT(err.Text(), ::testing::StartsWith("symlink " + long_name + ": symlink "));
  EXPECT_THAT(out.str(), HasSubstr("Migrating 3 skill directories to symlinks...\n  a1 \u2192 "));
  for (const std::string& name : {std::string("a1"), std::string("a2"), long_name}) {
    EXPECT_TRUE(IsRealDir(name)) << name;
    EXPECT_EQ(fs::ReadFile(skills_ + "/" + name + "/SKILL.md").value_or(""), "v1 " + name + "\n");
    EXPECT_FALSE(fs::Lstat(skills_ + "/" + name + ".v1.bak").Ok());
  }
  // Nothing is left beside the skills directory either.
  EXPECT_EQ(fs::ReadDir(dir_).value_or(std::vector<std::string>{}), (std::vector<std::string>{"file", "skills"}));
}

TEST_F(MigrateV1Test, ReplacedDirectoriesAreKeptInOneBackupFolder) {
  // The user's own skills share names with the repo's: they are replaced by
  // links, and every file of theirs survives in the dated folder.
  const std::string repo = dir_ + "/repo";
  for (const char* name : {"go-testing", "jira-ticket", "nuv-a"}) {
    ASSERT_FALSE(fs::MkdirAll(repo + "/.claude/skills/" + std::string(name), 0755));
  }
  RealSkill("nuv-a");
  RealSkill("go-testing");
  ASSERT_FALSE(fs::MkdirAll(skills_ + "/go-testing/deep/er", 0755));
  ASSERT_FALSE(fs::WriteFile(skills_ + "/go-testing/deep/er/notes.md", "mine\n", 0644));
  RealSkill("jira-ticket");
  RealSkill("unrelated");

  std::ostringstream out;
  ASSERT_FALSE(MigrateV1(out, repo, skills_));
  auto beside = fs::ReadDir(dir_).value_or(std::vector<std::string>{});
  ASSERT_EQ(beside.size(), 3u);  // repo, skills and the backup folder
  const std::string backup = dir_ + "/" + beside[2];
  EXPECT_THAT(beside[2], ::testing::StartsWith("skills.nuv-v1-backup-"));
  EXPECT_THAT(out.str(), ::testing::EndsWith("Migration complete: 3 skills converted to symlinks.\n"
                                             "The replaced directories are kept in " +
                                             backup + "\n"));
  for (const char* name : {"go-testing", "jira-ticket", "nuv-a"}) {
    EXPECT_EQ(fs::Readlink(skills_ + "/" + name).value_or(""), repo + "/.claude/skills/" + name);
    EXPECT_EQ(fs::ReadFile(backup + "/" + name + "/SKILL.md").value_or(""), "v1 " + std::string(name) + "\n");
  }
  EXPECT_EQ(fs::ReadFile(backup + "/go-testing/deep/er/notes.md").value_or(""), "mine\n");
  EXPECT_TRUE(IsRealDir("unrelated"));
  EXPECT_EQ(fs::ReadDir(skills_).value_or(std::vector<std::string>{}),
            (std::vector<std::string>{"go-testing", "jira-ticket", "nuv-a", "unrelated"}));  // no .v1.bak left
  EXPECT_FALSE(DetectV1(skills_).value_or(true));
}

TEST_F(MigrateV1Test, NothingProvidedKeepsBookkeeping) {
  ASSERT_FALSE(fs::MkdirAll(dir_ + "/repo/.claude/skills", 0755));
  RealSkill("nuv-old");
  std::ostringstream out;
  EXPECT_FALSE(MigrateV1(out, dir_ + "/repo", skills_));
  EXPECT_EQ(out.str(), "No v1 skill directories to migrate.\n");
  EXPECT_TRUE(IsRealDir("nuv-old"));
}

}  // namespace
}  // namespace nuv::install
