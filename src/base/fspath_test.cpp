#include "base/fspath.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "base/env.h"
#include "base/fs.h"
#include "base/path.h"
#include "base/test_support.h"

namespace nuv::fspath {
namespace {

class HookPath : public ::testing::Test {
 protected:
  std::string At(const std::string& rel) const { return path::Join({dir_.Path(), rel}); }
  fixtures::TempDir dir_{"nuv-fspath-"};
};

TEST(Absolutize, Examples) {
  EXPECT_EQ(absolutize("/a/../b.go", "/w"), "/b.go");
  EXPECT_EQ(absolutize("/a/../b.go", ""), "/b.go");
  EXPECT_EQ(absolutize("x/y.go", "/w"), "/w/x/y.go");
  EXPECT_EQ(absolutize("./x.go", "/w"), "/w/x.go");
  EXPECT_EQ(absolutize("../x.go", "/w/sub"), "/w/x.go");
  EXPECT_EQ(absolutize("x.go", "rel"), "rel/x.go");
  char buf[4096];
  ASSERT_NE(getcwd(buf, sizeof buf), nullptr);
  EXPECT_EQ(absolutize("./x.go", ""), path::Join({buf, "x.go"}));
}

TEST_F(HookPath, UnderDir) {
  ASSERT_FALSE(fs::MkdirAll(At("projects/svc"), 0755));
  ASSERT_FALSE(fs::Symlink(At("projects"), At("link")));
  EXPECT_TRUE(underDir(At("projects"), At("projects")));
  EXPECT_TRUE(underDir(At("projects/svc/x.go"), At("projects/")));
  EXPECT_TRUE(underDir(At("projects/svc"), At("link")));   // the directory is resolved
  EXPECT_FALSE(underDir(At("link/svc"), At("projects")));  // the path is not
  EXPECT_FALSE(underDir(At("projects-old/x"), At("projects")));
  EXPECT_TRUE(underDir("/nowhere/a/b", "/nowhere/a/../a"));  // unresolvable: cleaned form
  // As given: neither cleaned nor resolved.
  EXPECT_FALSE(underDir(At("projects/svc"), At("link"), DirForm::kAsGiven));
  EXPECT_FALSE(underDir("/a/b", "/a/", DirForm::kAsGiven));
  EXPECT_TRUE(underDir("/a//b", "/a/", DirForm::kAsGiven));
  EXPECT_TRUE(underDir("/a/b", "/a", DirForm::kAsGiven));
  EXPECT_FALSE(underDir("/ab", "/a", DirForm::kAsGiven));
}

TEST_F(HookPath, UnderDirOnDarwinAsksTheFileSystem) {
  // On a volume that ignores case (APFS), "Projects" names the directory
  // "projects"; here a link stands in for that second spelling: the same
  // directory under another name.
  ASSERT_FALSE(fs::MkdirAll(At("projects/svc"), 0755));
  ASSERT_FALSE(fs::MkdirAll(At("other"), 0755));
  ASSERT_FALSE(fs::Symlink(At("projects"), At("Projects")));
  const std::string dir = At("projects");
  struct Case {
    std::string p;
    bool ignores_case;
    bool under;
  };
  const Case cases[] = {
      {At("Projects/svc/x.go"), true, true},    {At("Projects"), true, true},
      {At("Projects/new/file.go"), true, true},  // the part below need not exist
      {At("Projects/svc/x.go"), false, false},   // a case-sensitive volume: other names, other places
      {At("projects/svc/x.go"), false, true},    // the same bytes always match
      {At("other/x.go"), true, false},          {At("Projects-old/x"), true, false},
      {"relative/Projects/x", true, false},     {"/", true, false},
  };
  std::vector<std::string> asked;
  env::Current().goos = "darwin";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.p);
    env::Current().names_ignore_case = [&](const std::string& d) {
      asked.push_back(d);
      return c.ignores_case;
    };
    EXPECT_EQ(underDir(c.p, dir), c.under);
    EXPECT_EQ(underDir(c.p, dir, DirForm::kAsGiven), c.under);
  }
  EXPECT_NE(std::find(asked.begin(), asked.end(), dir), asked.end()) << "the directory's volume is asked";
  // Linux compares bytes only and never asks.
  env::Current().goos = "linux";
  env::Current().names_ignore_case = [](const std::string&) -> bool {
    ADD_FAILURE() << "asked on linux";
    return true;
  };
  EXPECT_FALSE(underDir(At("Projects/svc/x.go"), dir));
  env::ResetPlatform();
}

TEST_F(HookPath, ResolveExistingPrefix) {
  ASSERT_FALSE(fs::MkdirAll(At("data/proj"), 0755));
  ASSERT_FALSE(fs::WriteFile(At("data/proj/f.go"), "", 0644));
  ASSERT_FALSE(fs::Symlink(At("data/proj"), At("proj")));
  ASSERT_FALSE(fs::Symlink(At("data/proj/f.go"), At("flink")));
  ASSERT_FALSE(fs::Symlink(At("missing"), At("dangling")));
  EXPECT_EQ(resolveExistingPrefix(At("proj/new/file.go")), At("data/proj/new/file.go"));
  EXPECT_EQ(resolveExistingPrefix(At("proj/f.go")), At("data/proj/f.go"));
  EXPECT_EQ(resolveExistingPrefix(At("flink")), At("data/proj/f.go"));
  EXPECT_EQ(resolveExistingPrefix(At("dangling/x")), At("dangling/x"));  // resolution fails
  EXPECT_EQ(resolveExistingPrefix("/nonexistent/x"), "/nonexistent/x");
  EXPECT_EQ(resolveExistingPrefix(At("data/./proj/../proj/a/b")), At("data/proj/a/b"));
  EXPECT_EQ(resolveExistingPrefix(At("data/proj/x/../../proj/y/")), At("data/proj/y"));
  EXPECT_EQ(resolveExistingPrefix(At("proj")), At("data/proj"));
  // Beyond what the system takes, the walk still ends at the existing part.
  std::string deep = At("proj/new");
  for (int i = 0; i < 5000; ++i) deep += "/d";
  EXPECT_EQ(resolveExistingPrefix(deep), At("data/proj/new") + deep.substr(At("proj/new").size()));
}

TEST_F(HookPath, ResolveExistingPrefixOfRelativePaths) {
  ASSERT_FALSE(fs::MkdirAll(At("w/sub"), 0755));
  char old[4096];
  ASSERT_NE(getcwd(old, sizeof old), nullptr);
  ASSERT_EQ(chdir(At("w").c_str()), 0);
  EXPECT_EQ(resolveExistingPrefix("new.go"), At("w/new.go"));
  EXPECT_EQ(resolveExistingPrefix("sub/a/b.go"), At("w/sub/a/b.go"));
  EXPECT_EQ(resolveExistingPrefix("sub"), At("w/sub"));
  ASSERT_EQ(chdir(old), 0);
}

}  // namespace
}  // namespace nuv::fspath
