// The edit guard, run as Claude Code runs it: an event on standard input,
// inside real git work trees.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "base/fs.h"
#include "testutil.h"

namespace nuv {
namespace {

using testutil::RunNuv;
using testutil::TempHome;

constexpr const char* kBuiltinList =
    "nuv-mcp/wiki/**, nuv-mcp/wiki, .claude/skills/**, .claude/agents/**, .claude/rules/**, plans/**, docs/**";

class GuardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(fs::MkdirAll(home_ / "work", 0755));
    testutil::MustRun(home_, {"git", "init", "-q", "work"}, home_.Path());
    root_ = home_ / "work";
    // The git root as git reports it (the temporary directory may sit behind a link).
    root_ = testutil::MustRun(home_, {"git", "rev-parse", "--show-toplevel"}, root_);
    while (!root_.empty() && root_.back() == '\n') root_.pop_back();
  }

  process::Outcome Edit(const std::string& tool, const std::string& file, const std::string& dir = "") {
    std::string event = R"({"tool_name":")" + tool + R"(","tool_input":{"file_path":")" + file + R"("}})";
    testutil::RunOptions opts;
    opts.stdin_data = event;
    opts.dir = dir.empty() ? root_ : dir;
    return RunNuv(home_, {"hook", "guard"}, opts);
  }

  TempHome home_;
  std::string root_;
};

TEST_F(GuardTest, BuiltinPatternsAllowKitPathsAndBlockTheRest) {
  for (const char* rel : {"docs/guide.md", ".claude/skills/x/SKILL.md", "plans/p.md", "nuv-mcp/wiki/a/b.md"}) {
    auto r = Edit("Write", root_ + "/" + rel);
    EXPECT_EQ(r.exit_code, 0) << rel << ": " << r.err;
    EXPECT_EQ(r.err, "") << rel;
  }
  auto r = Edit("Edit", root_ + "/src/main.go");
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "NUV GUARD: edit blocked — " + root_ + "/src/main.go is outside the kit-controlled allowlist.\n" +
                       "Workspace root: " + root_ + "\nAllowed patterns: " + kBuiltinList + "\n");
}

TEST_F(GuardTest, RelativePathsAreJudgedFromTheWorkingDirectory) {
  ASSERT_FALSE(fs::MkdirAll(root_ + "/docs", 0755));
  EXPECT_EQ(Edit("Write", "./guide.md", root_ + "/docs").exit_code, 0);
  auto r = Edit("Write", "main.go", root_ + "/docs/..");
  EXPECT_EQ(r.exit_code, 2) << r.err;
}

TEST_F(GuardTest, OutsideTheWorkTreeIsBlockedWhateverTheAllowlist) {
  home_.Write(".claude/nuv/edit-guard-allowlist.json", R"({"version":"9","patterns":["/etc/**"]})");
  auto r = Edit("Edit", "/etc/hosts");
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.err, "NUV GUARD: edit blocked — /etc/hosts resolved outside workspace root " + root_ + "\n");
}

TEST_F(GuardTest, SymlinkEscapesAreBlockedAsOutside) {
  ASSERT_EQ(symlink("/tmp", (root_ + "/link").c_str()), 0);
  auto r = Edit("Write", root_ + "/link/x");
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_NE(r.err.find("resolved outside workspace root"), std::string::npos) << r.err;

  // A dangling link inside an allowed directory writes where its target points.
  ASSERT_FALSE(fs::MkdirAll(root_ + "/docs", 0755));
  ASSERT_EQ(symlink((home_ / "outside/new.md").c_str(), (root_ + "/docs/x").c_str()), 0);
  r = Edit("Write", root_ + "/docs/x");
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.err, "NUV GUARD: edit blocked — " + root_ + "/docs/x resolved outside workspace root " + root_ + "\n");

  // A dangling relative link that stays inside is judged by its target's place.
  ASSERT_EQ(symlink("../plans/new.md", (root_ + "/docs/y").c_str()), 0);
  EXPECT_EQ(Edit("Write", root_ + "/docs/y").exit_code, 0);
}

// A ".." after a link leaves the link's target, as the kernel walks the
// path, not the directory the link sits in.
TEST_F(GuardTest, DotDotAfterALinkLeavesTheTarget) {
  ASSERT_FALSE(fs::MkdirAll(root_ + "/docs/guide", 0755));
  ASSERT_FALSE(fs::MkdirAll(root_ + "/internal/app", 0755));
  ASSERT_FALSE(fs::MkdirAll(root_ + "/src", 0755));
  ASSERT_EQ(symlink("../internal/app", (root_ + "/docs/link").c_str()), 0);
  ASSERT_EQ(symlink((root_ + "/docs/guide").c_str(), (root_ + "/src/to-docs").c_str()), 0);
  ASSERT_EQ(symlink("link/..", (root_ + "/docs/chain").c_str()), 0);
  ASSERT_EQ(symlink("../loop2", (root_ + "/docs/loop1").c_str()), 0);
  ASSERT_EQ(symlink("docs/loop1", (root_ + "/loop2").c_str()), 0);
  struct Case {
    std::string file;
    int status;
  } cases[] = {
      {root_ + "/docs/link/../x.go", 2},           // internal/x.go
      {root_ + "/docs/link/../../docs/x.md", 0},   // docs/x.md
      {"docs/link/../x.go", 2},                    // relative to the work tree
      {root_ + "/docs/guide/../x.md", 0},          // no link: docs/x.md
      {root_ + "/src/to-docs/../x.md", 0},         // docs/x.md, though src/ is not allowed
      {root_ + "/src/to-docs/../../src/x.go", 2},  // src/x.go
      {root_ + "/docs/chain/x.md", 2},             // internal/docs/x.md
      {root_ + "/docs/loop1/x.md", 2},             // links that never end
      {root_ + "/docs/new/../link/../x.go", 2},    // missing first, then the link
  };
  for (const Case& c : cases) {
    auto r = Edit("Write", c.file);
    EXPECT_EQ(r.exit_code, c.status) << c.file << "\n" << r.err;
  }
}

TEST_F(GuardTest, NewFilesUnderMissingDirectories) {
  EXPECT_EQ(Edit("Write", root_ + "/docs/new/deep/file.md").exit_code, 0);
  EXPECT_EQ(Edit("Write", root_ + "/src/new/deep/file.go").exit_code, 2);
}

TEST_F(GuardTest, AllowlistFilesInBothLocations) {
  home_.Write(".claude/nuv/.claude/edit-guard-allowlist.json", R"({"version":"2","patterns":["src/*.go"]})");
  EXPECT_EQ(Edit("Edit", root_ + "/src/main.go").exit_code, 0);
  EXPECT_EQ(Edit("Edit", root_ + "/src/sub/main.go").exit_code, 2);
  EXPECT_EQ(Edit("Edit", root_ + "/docs/a.md").exit_code, 2);

  // The top-level file wins, and an empty list allows nothing.
  home_.Write(".claude/nuv/edit-guard-allowlist.json", R"({"version":"3","patterns":[]})");
  auto r = Edit("Edit", root_ + "/src/main.go");
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_NE(r.err.find("Allowed patterns: \n"), std::string::npos) << r.err;
}

TEST_F(GuardTest, AllowlistFromTheRecordedRepoPath) {
  home_.Write(".config/orvane-nuv/config.json", R"({"repo_path":")" + (home_ / "kit") + R"("})");
  home_.Write("kit/edit-guard-allowlist.json", R"({"version":"1","patterns":["/abs/never/**","src/**"]})");
  EXPECT_EQ(Edit("Edit", root_ + "/src/a/b.go").exit_code, 0);
}

TEST_F(GuardTest, MalformedFileAndPatternsWarn) {
  home_.Write(".claude/nuv/edit-guard-allowlist.json", "[1, 2]");
  auto r = Edit("Edit", root_ + "/docs/a.md");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.err, "nuv hook guard: warn: edit-guard-allowlist.json is malformed — using builtin defaults\n");

  home_.Write(".claude/nuv/edit-guard-allowlist.json", R"({"version":"1","patterns":["[abc","","docs/**"]})");
  r = Edit("Edit", root_ + "/docs/a.md");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.err, "NUV GUARD: warn: malformed allowlist pattern \"" + root_ + "/[abc\": syntax error in pattern\n");
}

TEST_F(GuardTest, DirectoryFormAndInnerDoubleStar) {
  ASSERT_FALSE(fs::MkdirAll(root_ + "/gen", 0755));
  home_.Write(".claude/nuv/edit-guard-allowlist.json", R"({"version":"1","patterns":["gen","src/**/gen.go"]})");
  EXPECT_EQ(Edit("Edit", root_ + "/gen/p/q.go").exit_code, 0);
  EXPECT_EQ(Edit("Edit", root_ + "/src/a/b/gen.go").exit_code, 2);
  EXPECT_EQ(Edit("Edit", root_ + "/src/a/gen.go").exit_code, 0);
}

TEST_F(GuardTest, QuietOutcomes) {
  struct Case {
    const char* input;
    int status;
    const char* err;
  } cases[] = {
      {R"({"tool_name":"MultiEdit","tool_input":{"file_path":"/etc/hosts"}})", 0, ""},
      {R"({"tool_name":"Bash","tool_input":{"command":"rm -rf /"}})", 0, ""},
      {R"({"tool_name":"Edit","tool_input":{}})", 0, ""},
      {R"({"tool_name":"Edit","tool_input":{"file_path":7}})", 0, ""},
      {"not json", 0, "nuv hook guard: parse event: invalid character 'o' in literal null (expecting 'u')\n"},
      {R"({"tool_name":3})", 0,
       "nuv hook guard: parse event: json: cannot unmarshal number into Go struct field HookEvent.tool_name of "
       "type string\n"},
  };
  for (const auto& c : cases) {
    testutil::RunOptions opts;
    opts.stdin_data = c.input;
    opts.dir = root_;
    auto r = RunNuv(home_, {"hook", "guard"}, opts);
    EXPECT_EQ(r.exit_code, c.status) << c.input;
    EXPECT_EQ(r.err, c.err) << c.input;
    EXPECT_EQ(r.out, "") << c.input;
  }
}

// The workspace root is the work tree on disk around the working directory,
// whatever git makes of it.
TEST_F(GuardTest, RootIsTheWorkTreeOnDisk) {
  testutil::MustRun(
      home_, {"git", "-c", "user.name=t", "-c", "user.email=t@example.com", "commit", "-q", "--allow-empty", "-m", "A"},
      root_);
  testutil::MustRun(home_, {"git", "worktree", "add", "-q", root_ + "-wt"}, root_);
  home_.Write("broken/.git", "gitdir: " + (home_ / "gone") + "\n");
  testutil::MustRun(home_, {"mkdir", "-p", root_ + "/sub/.git"}, root_);  // not a repository: git looks further up
  testutil::MustRun(home_, {"git", "config", "core.worktree", home_.Path()}, root_);
  struct Case {
    std::string dir, root;
  } cases[] = {
      {root_ + "-wt", root_ + "-wt"},
      {home_ / "broken", home_ / "broken"},
      {root_ + "/sub", root_},
      {root_, root_},
  };
  for (const Case& c : cases) {
    auto r = Edit("Edit", c.root + "/src/main.go", c.dir);
    EXPECT_EQ(r.exit_code, 2) << c.dir;
    EXPECT_EQ(r.err, "NUV GUARD: edit blocked — " + c.root +
                         "/src/main.go is outside the kit-controlled allowlist.\nWorkspace root: " + c.root +
                         "\nAllowed patterns: " + kBuiltinList + "\n")
        << c.dir;
  }
}

TEST_F(GuardTest, InactiveOutsideAnyWorkTree) {
  ASSERT_FALSE(fs::MkdirAll(home_ / "plain", 0755));
  auto r = Edit("Edit", "/etc/hosts", home_ / "plain");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.err, "nuv hook guard: no git root detected — guard inactive, all edits allowed\n");
}

}  // namespace
}  // namespace nuv
