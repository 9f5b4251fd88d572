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

// Work trees are found on disk the way git's discovery walks, through every
// kind of .git entry git writes, and without asking git.
TEST_F(GitTest, FindWorkTree) {
  const std::string main = tmp_ + "/main";
  ASSERT_FALSE(fs::MkdirAll(main + "/sub/deeper", 0755));
  ASSERT_FALSE(fs::MkdirAll(tmp_ + "/lib", 0755));
  Git({"init", "-q", "-b", "master"}, main);
  Git({"init", "-q", "-b", "master"}, tmp_ + "/lib");
  for (const std::string& repo : {main, tmp_ + "/lib"}) {
    Git({"-c", "user.name=t", "-c", "user.email=t@example.com", "commit", "-q", "--allow-empty", "-m", "A"}, repo);
  }
  Git({"worktree", "add", "-q", tmp_ + "/wt"}, main);
  Git({"-c", "protocol.file.allow=always", "submodule", "add", "-q", tmp_ + "/lib", "lib"}, main);
  Git({"init", "-q", "--bare", "bare.git"}, main);
  ASSERT_FALSE(fs::MkdirAll(main + "/stray/.git", 0755));  // not a repository: git walks on
  ASSERT_FALSE(fs::MkdirAll(main + "/nongit", 0755));
  ASSERT_FALSE(fs::WriteFile(main + "/nongit/.git", "not a gitdir line\n", 0644));
  ASSERT_FALSE(fs::Symlink(main + "/sub", tmp_ + "/link"));

  struct Case {
    std::string dir;
    std::string top, git_dir;  // both "" for no work tree
  } cases[] = {
      {main, main, main + "/.git"},
      {main + "/sub/deeper", main, main + "/.git"},
      {tmp_ + "/link", main, main + "/.git"},  // links resolved first, as git does
      {tmp_ + "/wt", tmp_ + "/wt", main + "/.git/worktrees/wt"},
      {main + "/lib", main + "/lib", main + "/.git/modules/lib"},
      {main + "/stray", main, main + "/.git"},
      {main + "/nongit", main + "/nongit", ""},  // a broken .git file still marks a work tree
      {main + "/.git", "", ""},
      {main + "/.git/refs", "", ""},
      {main + "/bare.git", "", ""},
      {main + "/missing", "", ""},
      {tmp_, "", ""},
  };
  for (const Case& c : cases) {
    std::optional<WorkTree> tree = FindWorkTree(c.dir);
    EXPECT_EQ(tree ? tree->top : "", c.top) << c.dir;
    EXPECT_EQ(tree ? tree->git_dir : "", c.git_dir) << c.dir;
  }
  // Relative to the current directory.
  char old[4096];
  ASSERT_NE(getcwd(old, sizeof(old)), nullptr);
  ASSERT_EQ(chdir((main + "/sub").c_str()), 0);
  std::optional<WorkTree> here = FindWorkTree(""), parent = FindWorkTree("deeper/..");
  ASSERT_EQ(chdir(old), 0);
  EXPECT_EQ(here ? here->top : "", main);
  EXPECT_EQ(parent ? parent->top : "", main);
}

TEST_F(GitTest, GitDirOf) {
  ASSERT_FALSE(fs::MkdirAll(tmp_ + "/d/.git", 0755));
  ASSERT_FALSE(fs::MkdirAll(tmp_ + "/gitdirs/x", 0755));
  struct Case {
    std::string content;  // of <tmp>/f/.git; "" for none
    std::string want;     // "" for none
  } cases[] = {
      {"gitdir: " + tmp_ + "/gitdirs/x\n", tmp_ + "/gitdirs/x"},
      {"gitdir: ../gitdirs/x", tmp_ + "/gitdirs/x"},
      {"gitdir: ../gitdirs/x/\r\n", tmp_ + "/gitdirs/x"},
      {"gitdir: ../gitdirs/none\n", ""},
      {"gitdir: \n", ""},
      {"gitdir:../gitdirs/x\n", ""},
      {"../gitdirs/x\n", ""},
  };
  for (const Case& c : cases) {
    ASSERT_FALSE(fs::MkdirAll(tmp_ + "/f", 0755));
    ASSERT_FALSE(fs::WriteFile(tmp_ + "/f/.git", c.content, 0644));
    EXPECT_EQ(GitDirOf(tmp_ + "/f/.git").value_or(""), c.want) << c.content;
  }
  EXPECT_EQ(GitDirOf(tmp_ + "/d/.git").value_or(""), tmp_ + "/d/.git");
  EXPECT_EQ(GitDirOf(tmp_ + "/none/.git"), std::nullopt);
}

// The hooks' questions about one file: whether the index knows it, and its
// bytes at HEAD exactly as committed.
TEST_F(GitTest, IsTrackedAndHeadBlob) {
  const std::string work = tmp_ + "/work";
  ASSERT_FALSE(fs::MkdirAll(work + "/dir", 0755));
  Git({"init", "-q"}, work);
  const WorkTree tree{work, work + "/.git"};
  ASSERT_FALSE(fs::WriteFile(work + "/dir/a.go", "package a\r\n", 0644));
  EXPECT_EQ(IsTracked(tree, work + "/dir/a.go").value_or(true), false);
  Git({"add", "-A"}, work);
  EXPECT_EQ(IsTracked(tree, work + "/dir/a.go").value_or(false), true);
  EXPECT_FALSE(HeadBlob(tree, work + "/dir/a.go"));  // no commit yet
  Git({"-c", "user.name=t", "-c", "user.email=t@example.com", "commit", "-q", "-m", "A"}, work);
  // Attributes that would convert the text on its way out of git change nothing.
  ASSERT_FALSE(fs::WriteFile(work + "/.git/info/attributes", "*.go text eol=lf filter=x\n", 0644));
  Git({"config", "filter.x.smudge", "false"}, work);
  ASSERT_FALSE(fs::WriteFile(work + "/b.go", "new\n", 0644));
  Git({"add", "b.go"}, work);

  struct Case {
    std::string file;
    std::optional<std::string> want;
  } cases[] = {
      {work + "/dir/a.go", "package a\r\n"},
      {work + "/b.go", std::nullopt},  // tracked, not yet committed
      {work + "/dir", std::nullopt},
      {work + "/none.go", std::nullopt},
  };
  for (const Case& c : cases) {
    Result<std::optional<std::string>> got = HeadBlob(tree, c.file);
    ASSERT_TRUE(got) << c.file << ": " << got.error().Text();
    EXPECT_EQ(*got, c.want) << c.file;
  }
  EXPECT_FALSE(HeadBlob(tree, tmp_ + "/elsewhere.go"));
  EXPECT_FALSE(IsTracked(WorkTree{tmp_, tmp_ + "/.git"}, tmp_ + "/x.go"));
  EXPECT_FALSE(IsTracked(WorkTree{work, ""}, work + "/dir/a.go"));  // a .git file that names nothing
  EXPECT_FALSE(HeadBlob(WorkTree{work, ""}, work + "/dir/a.go"));
}

}  // namespace
}  // namespace nuv::workspace
