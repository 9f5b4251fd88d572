/*
 * Checks TopLevel and ReadBlobs against real repositories that the git command builds in a
 * temporary directory. The fixture's Git helper runs that command, and DetectIn enters a directory
 * for the TopLevel overload that takes none. Working directory and environment belong to the whole
 * process, so a change to either has to be undone before the next step relies on it.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include "base/env.h"
#include "base/fs.h"
#include "base/process.h"
#include "base/test_support.h"
#include "workspace/git.h"

namespace nuv::workspace {
namespace {

class GitTest : public ::testing::Test {
 protected:
  void SetUp() override { tmp_ = dir_.Path(); }
  void TearDown() override { env::ResetPlatform(); }
  // A git failure is recorded but ends just this helper, since ASSERT_FALSE returns from Git; the
  // calling test carries on.
  void Git(const std::vector<std::string>& args, const std::string& dir) {
    process::Command c;
    c.argv = {"git"};
    c.argv.insert(c.argv.end(), args.begin(), args.end());
    c.dir = dir;
    // Inherited values would aim init, add and commit at another repository instead of dir.
    c.env_unset = {"GIT_DIR", "GIT_WORK_TREE", "GIT_COMMON_DIR"};
    c.stdin_null = true;
    process::Outcome o;
    ASSERT_FALSE(process::Run(c, &o)) << o.err;
  }
  fixtures::TempDir dir_{"nuv-workspace-test-"};
  std::string tmp_;
};

// Runs TopLevel with dir as the working directory.
std::string DetectIn(const std::string& dir) {
  char old[4096];
  if (getcwd(old, sizeof(old)) == nullptr) return "getcwd failed";
  if (chdir(dir.c_str()) != 0) return "chdir failed";
  // A TopLevel error becomes "", which is how callers see that dir lies in no repository.
  std::string root = TopLevel().value_or("");
  if (chdir(old) != 0) return "chdir back failed";
  return root;
}

TEST_F(GitTest, TopLevel) {
  std::string work = tmp_ + "/work", other = tmp_ + "/other";
  ASSERT_FALSE(fs::MkdirAll(work + "/sub/dir", 0755));
  ASSERT_FALSE(fs::MkdirAll(other, 0755));
  Git({"init", "-q"}, work);
  Git({"init", "-q"}, other);
  EXPECT_EQ(DetectIn(work + "/sub/dir"), work);
  EXPECT_EQ(DetectIn(tmp_), "");

  // An inherited GIT_DIR pointing elsewhere does not change the answer.
  const char* saved = std::getenv("GIT_DIR");
  // Copied because setenv may invalidate the pointer getenv returned.
  std::string saved_value = saved != nullptr ? saved : "";
  setenv("GIT_DIR", (other + "/.git").c_str(), 1);
  setenv("GIT_WORK_TREE", other.c_str(), 1);
  std::string got = DetectIn(work + "/sub");
  if (saved != nullptr) {
    setenv("GIT_DIR", saved_value.c_str(), 1);
  } else {
    unsetenv("GIT_DIR");
  }
  unsetenv("GIT_WORK_TREE");
  EXPECT_EQ(got, work);
  EXPECT_EQ(*TopLevel(work + "/sub"), work);
  EXPECT_FALSE(TopLevel(tmp_));
}

// Blobs come back in request order, whatever the names hold; paths that
// name no blob (missing, a directory) come back empty-handed.
TEST_F(GitTest, ReadBlobs) {
  const std::string work = tmp_ + "/work";
  ASSERT_FALSE(fs::MkdirAll(work + "/dir", 0755));
  // Holds newlines and text shaped like git's "missing" replies, so reading names or replies line
  // by line would fall out of step.
  const std::string odd = "x missing\nHEAD:a.go missing\n.go";
  ASSERT_FALSE(fs::WriteFile(work + "/a.go", "package a\n", 0644));
  ASSERT_FALSE(fs::WriteFile(work + "/dir/empty.go", "", 0644));
  ASSERT_FALSE(fs::WriteFile(work + "/" + odd, "odd\n\n", 0644));
  Git({"init", "-q"}, work);
  Git({"add", "-A"}, work);
  Git({"-c", "user.name=t", "-c", "user.email=t@example.com", "commit", "-q", "-m", "A"}, work);
  // Changed after the commit, so getting "package a\n" back shows that the bytes come from HEAD
  // and not from the working tree.
  ASSERT_FALSE(fs::WriteFile(work + "/a.go", "changed since\n", 0644));

  auto blobs = ReadBlobs(work, "HEAD", {"a.go", "nope.go", odd, "dir", "dir/empty.go", "a.go"});
  ASSERT_TRUE(blobs) << blobs.error().Text();
  // An empty blob is "", distinct from nullopt, and the repeated a.go is answered twice.
  const std::vector<std::optional<std::string>> want = {"package a\n", std::nullopt, "odd\n\n",
                                                        std::nullopt,  "",           "package a\n"};
  EXPECT_EQ(*blobs, want);
  // Many paths at once take the other road (one listing of the tree) to the same answers.
  std::vector<std::string> many;
  std::vector<std::optional<std::string>> many_want;
  // Twelve rounds of 6 paths make 72 requests.
  for (int i = 0; i < 12; ++i) {
    many.insert(many.end(), {"a.go", "nope.go", odd, "dir", "dir/empty.go", "a.go"});
    many_want.insert(many_want.end(), want.begin(), want.end());
  }
  blobs = ReadBlobs(work, "HEAD", many);
  ASSERT_TRUE(blobs) << blobs.error().Text();
  EXPECT_EQ(*blobs, many_want);
  EXPECT_TRUE(ReadBlobs(work, "HEAD", {})->empty());
  EXPECT_FALSE(ReadBlobs(tmp_ + "/none", "HEAD", {"a.go"}));
}

}  // namespace
}  // namespace nuv::workspace
