// Black-box tests of `nuv rules install` and `nuv rules remove`.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "base/fs.h"
#include "kit_repo.h"
#include "testutil.h"

namespace nuv {
namespace {

using ::testing::HasSubstr;
using testutil::MustRun;
using testutil::RunNuv;
using testutil::RunOptions;
using testutil::TempHome;

// Each test gets a fresh temporary home with a kit repository holding the rules document, a
// configuration pointing at it, and a git project. Tests run the real command through Run and then
// compare exit code, exact output and the links and files left behind.
class Rules : public ::testing::Test {
 protected:
  void SetUp() override {
    testutil::WriteGitConfig(home_);
    repo_ = home_ / "kit";
    target_ = repo_ + "/docs/orvane-go-judgment-rules.md";
    home_.Write("kit/docs/orvane-go-judgment-rules.md", "---\npaths: [\"**/*.go\"]\n---\n# Rules\n");
    home_.Write(".config/orvane-nuv/config.json", "{\"repo_path\": \"" + repo_ + "\"}\n");
    home_.Write("projects/svc/pkg/x.go", "package pkg\n");
    // Project scope needs a real work tree, and one test asks git itself for the status here.
    MustRun(home_, {"git", "init", "-q"}, home_ / "projects/svc");
    user_link_ = home_ / ".claude/rules/orvane-go.md";
    project_link_ = home_ / "projects/svc/.claude/rules/orvane-go.md";
    exclude_ = home_ / "projects/svc/.git/info/exclude";
  }
  process::Outcome Run(const std::vector<std::string>& args, const std::string& dir = "") {
    RunOptions opts;
    opts.dir = dir;
    return RunNuv(home_, args, opts);
  }
  // A failed read becomes "", so a missing link shows up as a failed comparison with the target.
  std::string Link(const std::string& p) { return fs::Readlink(p).value_or(""); }
  bool Present(const std::string& p) { return fs::Lstat(p).Ok(); }

  TempHome home_;
  std::string repo_, target_, user_link_, project_link_, exclude_;
};

TEST_F(Rules, InstallUserScopeWithoutAsking) {
  auto r = Run({"rules", "install"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "Linked " + user_link_ + " -> " + target_ + "\n");
  EXPECT_EQ(Link(user_link_), target_);
  // An existing link is replaced, whatever it pointed at.
  ASSERT_FALSE(fs::Remove(user_link_));
  // These helpers return an error value that is true on failure, hence ASSERT_FALSE for success.
  // The new target need not exist.
  ASSERT_FALSE(fs::Symlink("/elsewhere/rules.md", user_link_));
  ASSERT_EQ(Run({"rules", "install", "--scope", "user"}).exit_code, 0);
  EXPECT_EQ(Link(user_link_), target_);
}

TEST_F(Rules, InvalidScope) {
  // The capital U shows that scope names are matched case-sensitively; the message quotes the
  // value as typed.
  auto r = Run({"rules", "install", "--scope", "User"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "invalid --scope \"User\" (expected user or project)\n");
  EXPECT_FALSE(Present(user_link_));
}

TEST_F(Rules, ProjectScopeNeedsAWorkTree) {
  home_.Write("plain/.keep", "");
  auto r = Run({"rules", "install", "--scope", "project"}, home_ / "plain");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "project scope requires the current directory to be inside a git repository (cwd: " + home_.Path() +
                       "/plain)\n");
  // Checking the directory and not just the link shows that the refusal comes before anything is
  // created.
  EXPECT_FALSE(Present(home_ / "plain/.claude"));
}

TEST_F(Rules, ProjectScopeAddsOneExcludeEntry) {
  // Without care for the missing line feed, the new entry would be glued to "*.log" and neither
  // pattern would work.
  home_.Write("projects/svc/.git/info/exclude", "# local\n*.log");  // no final line feed
  // The second round finds the link and the entry in place and must print the same line without
  // adding a second entry. Running from pkg shows that the link goes to the top of the work tree,
  // not to the current directory.
  for (int i = 0; i < 2; ++i) {
    auto r = Run({"rules", "install", "--scope", "project"}, home_ / "projects/svc/pkg");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "Linked " + project_link_ + " -> " + target_ + "\n");
  }
  EXPECT_EQ(Link(project_link_), target_);
  EXPECT_EQ(home_.Read("projects/svc/.git/info/exclude"), "# local\n*.log\n.claude/rules/orvane-go.md\n");
  // Only pkg/ is listed as untracked: the exclude entry hides the link from git.
  EXPECT_EQ(MustRun(home_, {"git", "status", "--porcelain"}, home_ / "projects/svc"), "?? pkg/\n");

  // remove takes the user link, the project link and the exclude entry.
  ASSERT_EQ(Run({"rules", "install"}).exit_code, 0);
  // Run inside the project, because remove finds the project link through the current directory.
  auto r = Run({"rules", "remove"}, home_ / "projects/svc");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_FALSE(Present(project_link_));
  EXPECT_FALSE(Present(user_link_));
  // The entry is gone, but the line feed that install put after "*.log" stays.
  EXPECT_EQ(home_.Read("projects/svc/.git/info/exclude"), "# local\n*.log\n");
}

TEST_F(Rules, RegularFileIsNeverTouched) {
  // A regular file sits where the user link would go. Both commands must fail with their own
  // message and leave its content alone.
  home_.Write(".claude/rules/orvane-go.md", "my own rules\n");
  auto r = Run({"rules", "install"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, user_link_ + " exists and is not a symlink — move it aside and retry\n");
  r = Run({"rules", "remove"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, user_link_ + " is not a symlink — refusing to delete\n");
  EXPECT_EQ(home_.Read(".claude/rules/orvane-go.md"), "my own rules\n");
}

TEST_F(Rules, RemoveOutsideWorkTreeAndWhenNothingIsLinked) {
  ASSERT_EQ(Run({"rules", "install"}).exit_code, 0);
  ASSERT_EQ(Run({"rules", "install", "--scope", "project"}, home_ / "projects/svc").exit_code, 0);
  auto r = Run({"rules", "remove"});  // HOME is no work tree
  EXPECT_EQ(r.exit_code, 0);
  // Joining both streams checks with one comparison that neither printed anything.
  EXPECT_EQ(r.out + r.err, "");
  EXPECT_FALSE(Present(user_link_));
  EXPECT_TRUE(Present(project_link_));
  // Nothing is left to remove at user scope; that counts as success, not as an error.
  r = Run({"rules", "remove"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out + r.err, "");
}

TEST_F(Rules, MissingDocument) {
  // Only the document goes; the configuration still names the repository, so the message can give
  // both paths.
  ASSERT_FALSE(fs::Remove(target_));
  auto r = Run({"rules", "install"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "judgment-rules doc not found at " + target_ + " — run `nuv update` (or `git -C " + repo_ +
                       " pull`) to sync the nuv repo, then retry\n");
  // A failed install must not leave a dangling link.
  EXPECT_FALSE(Present(user_link_));
}

}  // namespace
}  // namespace nuv
