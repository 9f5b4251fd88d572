#include "config/config.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "base/env.h"
#include "base/fs.h"
#include "base/test_support.h"

namespace nuv::config {
namespace {

class ConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = temp_home_.Path();
    old_umask_ = umask(022);
  }
  void TearDown() override { umask(old_umask_); }
  void WriteConfig(const std::string& bytes) {
    ASSERT_FALSE(fs::MkdirAll(home_ + "/.config/orvane-nuv", 0755));
    ASSERT_FALSE(fs::WriteFile(ConfigPath(), bytes, 0644));
  }
  mode_t Mode(const std::string& p) {
    auto st = fs::Stat(p);
    return st ? st->mode : 0;
  }
  // The names in dir that end in ".tmp".
  static std::vector<std::string> TempNames(const std::string& dir) {
    std::vector<std::string> out;
    for (const std::string& n : fs::ReadDir(dir).value_or(std::vector<std::string>{})) {
      if (n.size() > 4 && n.compare(n.size() - 4, 4, ".tmp") == 0) out.push_back(n);
    }
    return out;
  }

  fixtures::TempHome temp_home_{"nuv-config-test-"};
  std::string home_;
  mode_t old_umask_ = 0;
};

TEST_F(ConfigTest, Paths) {
  EXPECT_EQ(DefaultRepoPath(), home_ + "/.claude/nuv");
  EXPECT_EQ(ConfigDir(), home_ + "/.config/orvane-nuv");
  EXPECT_EQ(ConfigPath(), home_ + "/.config/orvane-nuv/config.json");
  env::Current().home = []() -> Result<std::string> { return Error::New("$HOME is not defined"); };
  EXPECT_EQ(DefaultRepoPath(), ".claude/nuv");
  EXPECT_EQ(ConfigDir(), ".config/orvane-nuv");
}

TEST_F(ConfigTest, MissingFileIsConfigNotFound) {
  auto c = Load();
  ASSERT_FALSE(c);
  EXPECT_TRUE(Is(c.error(), ErrConfigNotFound));
  EXPECT_EQ(c.error().Text(), "config not found");
  EXPECT_EQ(ResolvedPath(), home_ + "/.claude/nuv");
}

TEST_F(ConfigTest, ResolvedPathFollowsTheRecord) {
  WriteConfig(R"({"repo_path": ""})");
  EXPECT_EQ(ResolvedPath(), home_ + "/.claude/nuv");
  WriteConfig(R"({"repo_path": "/opt/kit", "other": 1})");
  EXPECT_EQ(ResolvedPath(), "/opt/kit");
  WriteConfig("{");
  EXPECT_EQ(ResolvedPath(), home_ + "/.claude/nuv");
}

TEST_F(ConfigTest, DecodeFailures) {
  struct Case {
    std::string bytes, want;
  };
  for (const Case& c : std::vector<Case>{
           {"", "parse config: unexpected end of JSON input"},
           {"[]", "parse config: json: cannot unmarshal array into Go value of type config.Config"},
           {R"({"skills_linked": "yes"})",
            "parse config: json: cannot unmarshal string into Go struct field Config.skills_linked of type bool"},
           {R"({"repo_path": 3})",
            "parse config: json: cannot unmarshal number into Go struct field Config.repo_path of type string"},
           {R"({"installed_at": 5})", "parse config: Time.UnmarshalJSON: input is not a JSON string"},
       }) {
    WriteConfig(c.bytes);
    auto got = Load();
    ASSERT_FALSE(got) << c.bytes;
    EXPECT_EQ(got.error().Text(), c.want);
    EXPECT_FALSE(Is(got.error(), ErrConfigNotFound));
  }
  WriteConfig(R"({"installed_at": "yesterday"})");
  auto got = Load();
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().Text().rfind("parse config: ", 0), 0u) << got.error().Text();
}

TEST_F(ConfigTest, UnreadableFileIsAReadError) {
  ASSERT_FALSE(fs::MkdirAll(ConfigPath(), 0755));  // a directory where the file belongs
  auto got = Load();
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().Text().rfind("read config: ", 0), 0u) << got.error().Text();
}

TEST_F(ConfigTest, SaveWritesTheRecordInFieldOrder) {
  Config c;
  c.ProjectParentDir = "/w/<proj>&co";
  c.RepoPath = "/k";
  c.InstalledAt = timefmt::Instant{1741064767, 123456000};
  c.CloneMethod = "ssh";
  c.SkillsLinked = true;
  c.LinkedSkills = {"a", "b"};
  ASSERT_FALSE(c.Save());
  EXPECT_EQ(*fs::ReadFile(ConfigPath()), R"({
  "project_parent_dir": "/w/\u003cproj\u003e\u0026co",
  "repo_path": "/k",
  "installed_at": "2025-03-04T05:06:07.123456Z",
  "clone_method": "ssh",
  "skills_linked": true,
  "linked_skills": [
    "a",
    "b"
  ],
  "mcp_registered": false
}
)");
  EXPECT_EQ(Mode(ConfigDir()), 0755u);
  EXPECT_EQ(Mode(ConfigPath()), 0644u);
  EXPECT_FALSE(fs::Exists(ConfigPath() + ".tmp"));

  auto back = Load();
  ASSERT_TRUE(back) << back.error().Text();
  EXPECT_EQ(Encode(*back), Encode(c));
}

TEST_F(ConfigTest, SavingALoadedRecordDropsUnknownKeysAndKeepsZeroTime) {
  WriteConfig(R"({"repo_path": "/k", "extra": {"x": 1}, "linked_groups": []})");
  auto c = Load();
  ASSERT_TRUE(c);
  ASSERT_FALSE(c->Save());
  EXPECT_EQ(*fs::ReadFile(ConfigPath()), R"({
  "project_parent_dir": "",
  "repo_path": "/k",
  "installed_at": "0001-01-01T00:00:00Z",
  "clone_method": "",
  "skills_linked": false,
  "mcp_registered": false
}
)");
}

// A record kept in a dotfiles repository stays linked; a link planted at the
// temporary name is replaced, never written through.
TEST_F(ConfigTest, SaveWritesThroughALinkAndNeverThroughTheTemporaryName) {
  ASSERT_FALSE(fs::MkdirAll(home_ + "/dotfiles", 0755));
  ASSERT_FALSE(fs::MkdirAll(ConfigDir(), 0755));
  ASSERT_FALSE(fs::WriteFile(home_ + "/dotfiles/nuv.json", "{}", 0644));
  ASSERT_FALSE(fs::Symlink("../../dotfiles/nuv.json", ConfigPath()));
  ASSERT_FALSE(fs::WriteFile(home_ + "/victim", "keep", 0644));
  ASSERT_FALSE(fs::Symlink(home_ + "/victim", ConfigPath() + ".tmp"));
  ASSERT_FALSE(fs::Symlink(home_ + "/victim", home_ + "/dotfiles/nuv.json.tmp"));
  Config c;
  c.RepoPath = "/k";
  ASSERT_FALSE(c.Save());
  EXPECT_TRUE(fs::Lstat(ConfigPath())->is_symlink);
  EXPECT_EQ(Encode(*Load()), Encode(c));
  EXPECT_EQ(*fs::ReadFile(home_ + "/dotfiles/nuv.json"), Encode(c));
  EXPECT_EQ(Mode(home_ + "/dotfiles/nuv.json"), 0644u);
  EXPECT_EQ(*fs::ReadFile(home_ + "/victim"), "keep");
  EXPECT_EQ(TempNames(home_ + "/dotfiles"), std::vector<std::string>{"nuv.json.tmp"});  // only the planted link

  ASSERT_FALSE(fs::Remove(home_ + "/dotfiles/nuv.json"));
  Error e = c.Save();
  EXPECT_THAT(e.Text(), ::testing::HasSubstr(" is a dangling symbolic link (to ../../dotfiles/nuv.json)"));
  EXPECT_TRUE(fs::Lstat(ConfigPath())->is_symlink);
}

TEST_F(ConfigTest, SaveFailures) {
  ASSERT_FALSE(fs::WriteFile(home_ + "/.config", "not a directory", 0644));
  Error e = Config{}.Save();
  EXPECT_EQ(e.Text().rfind("mkdir config dir: ", 0), 0u) << e.Text();

  ASSERT_FALSE(fs::Remove(home_ + "/.config"));
  ASSERT_FALSE(fs::MkdirAll(ConfigPath(), 0755));  // rename over a directory fails
  e = Config{}.Save();
  EXPECT_TRUE(e);
  EXPECT_EQ(e.Text().rfind("rename " + ConfigPath() + ".", 0), 0u) << e.Text();
  EXPECT_TRUE(TempNames(ConfigDir()).empty());  // the writer's own temporary file is gone
}

// Each save writes a temporary file of its own: one planted or left at the
// old fixed name (a directory, even) is no obstacle.
TEST_F(ConfigTest, SaveUsesATemporaryNameOfItsOwn) {
  ASSERT_FALSE(fs::MkdirAll(ConfigPath() + ".tmp/inner", 0755));
  Config c;
  c.RepoPath = "/k";
  ASSERT_FALSE(c.Save());
  EXPECT_EQ(Encode(*Load()), Encode(c));
  EXPECT_EQ(TempNames(ConfigDir()), std::vector<std::string>{"config.json.tmp"});
}

}  // namespace
}  // namespace nuv::config
