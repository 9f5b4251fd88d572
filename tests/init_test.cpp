// Black-box tests of `nuv init` against the demo kit served from a local bare
// repository: git's insteadOf maps the Git server's SSH and HTTPS URLs to it
// (or to a missing path, to make a method fail).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "base/fs.h"
#include "base/json.h"
#include "base/path.h"
#include "base/process.h"
#include "kit_repo.h"
#include "testutil.h"

namespace nuv {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using testutil::HTTPSRepoURL;
using testutil::InsteadOf;
using testutil::MustRun;
using testutil::RunNuv;
using testutil::RunOptions;
using testutil::SSHRepoURL;
using testutil::TempHome;

class Init : public ::testing::Test {
 protected:
  void SetUp() override { upstream_ = testutil::MakeKitUpstream(home_); }

  // Which of the two URLs reach the kit; the other leads nowhere.
  void Serve(bool ssh, bool https) {
    std::string missing = home_ / "missing.git";
    testutil::WriteGitConfig(home_, InsteadOf(ssh ? upstream_ : missing, SSHRepoURL()) +
                                        InsteadOf(https ? upstream_ : missing, HTTPSRepoURL()));
  }
  json::Value Config() {
    auto v = json::Parse(home_.Read(".config/orvane-nuv/config.json"));
    EXPECT_TRUE(v.Ok());
    return v.Ok() ? *v : json::Value();
  }
  std::string Link(const std::string& rel) { return fs::Readlink(home_ / rel).value_or(""); }

  TempHome home_;
  std::string upstream_;
};

TEST_F(Init, SSHFailsThenHTTPS) {
  Serve(false, true);
  auto r = RunNuv(home_, {"init", "--yes"});
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  std::string repo = home_ / ".claude/nuv";
  EXPECT_THAT(r.out, HasSubstr("Cloning " + SSHRepoURL() + " \u2192 " + repo + " ...\n"));
  EXPECT_THAT(r.out, HasSubstr("SSH clone failed, trying HTTPS: " + HTTPSRepoURL() + "\n"));
  EXPECT_THAT(r.out, HasSubstr("Run `nuv link-skills` later to enable skill symlinks globally.\n"));
  EXPECT_THAT(r.out, HasSubstr("To register MCP manually, add to ~/.claude.json mcpServers:\n"
                               "  command: /bin/sh -c cd '" +
                               repo + "' && exec '" + repo + "/nuv-mcp/nuv-mcp' serve --config nuv.yaml\n"));
  EXPECT_THAT(r.out, HasSubstr("Linked " + home_.Path() + "/.claude/rules/orvane-go.md -> " + repo +
                               "/docs/orvane-go-judgment-rules.md\n"));
  EXPECT_THAT(r.out, HasSubstr("\nnuv init complete:\n"
                               "  repo:     " +
                               repo +
                               "\n"
                               "  skills:   not linked (opt-in)\n"
                               "  mcp:      not registered (opt-in)\n"
                               "  go-lint:  post hook registered\n"
                               "  spec-ctx: hook registered\n"
                               "  config:   " +
                               home_.Path() +
                               "/.config/orvane-nuv/config.json\n"
                               "  projects: " +
                               home_.Path() + "/workspace/orvane\n"));

  json::Value cfg = Config();
  EXPECT_EQ(cfg["clone_method"], "https");
  EXPECT_EQ(cfg["repo_path"], repo);
  EXPECT_EQ(cfg["project_parent_dir"], home_.Path() + "/workspace/orvane");
  EXPECT_EQ(cfg["skills_linked"], false);
  EXPECT_EQ(cfg["mcp_registered"], false);
  EXPECT_FALSE(cfg.contains("linked_groups"));
  EXPECT_TRUE(fs::Exists(repo + "/nuv.yaml"));
  EXPECT_FALSE(fs::Exists(home_ / ".claude.json"));
  std::string settings = home_.Read(".claude/settings.json");
  EXPECT_THAT(settings, HasSubstr(" hook go-lint-post\""));
  EXPECT_THAT(settings, HasSubstr(" hook spec-context\""));
  EXPECT_EQ(Link(".claude/rules/orvane-go.md"), repo + "/docs/orvane-go-judgment-rules.md");
}

TEST_F(Init, SSHLinksSkillsRegistersMCPAndStoresAbsolutePaths) {
  Serve(true, false);
  home_.Write("work/.keep", "");
  RunOptions opts;
  opts.dir = home_ / "work";
  auto r = RunNuv(
      home_, {"init", "--yes", "--link-skills", "--register-mcp", "--project-parent", "projects/../svc", "kits/nuv"},
      opts);
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  std::string repo = home_ / "work/kits/nuv";
  EXPECT_THAT(r.out, Not(HasSubstr("SSH clone failed")));
  EXPECT_THAT(r.out, HasSubstr("  skills:   linked\n  mcp:      registered\n"));
  EXPECT_THAT(r.out, Not(HasSubstr("To register MCP manually")));

  json::Value cfg = Config();
  EXPECT_EQ(cfg["clone_method"], "ssh");
  EXPECT_EQ(cfg["repo_path"], repo);
  // A relative project parent is stored absolute, or the hooks could never match it.
  EXPECT_EQ(cfg["project_parent_dir"], home_.Path() + "/work/svc");
  EXPECT_EQ(cfg["skills_linked"], true);
  EXPECT_EQ(cfg["mcp_registered"], true);
  // Non-interactive: the manifest's default groups.
  EXPECT_EQ(cfg["linked_groups"], json::Value({"go", "data", "workflows"}));

  EXPECT_EQ(Link(".claude/skills/go-testing"), repo + "/.claude/skills/go-testing");
  EXPECT_EQ(Link(".claude/skills/redis-keys"), repo + "/.claude/skills/redis-keys");
  EXPECT_EQ(Link(".claude/workflows/ship-feature.js"), repo + "/.claude/workflows/ship-feature.js");
  EXPECT_FALSE(fs::Lstat(home_ / ".claude/skills/jira-ticket").Ok());  // "task" is not a default group
  // The rules link names the document of the repo being installed, not the default path.
  EXPECT_EQ(Link(".claude/rules/orvane-go.md"), repo + "/docs/orvane-go-judgment-rules.md");

  auto claude = json::Parse(home_.Read(".claude.json"));
  ASSERT_TRUE(claude.Ok());
  EXPECT_EQ((*claude)["mcpServers"]["nuv"]["cwd"], repo);
}

TEST_F(Init, BothMethodsFail) {
  Serve(false, false);
  auto r = RunNuv(home_, {"init", "--yes"});
  EXPECT_EQ(r.exit_code, 1);
  std::string repo = home_ / ".claude/nuv";
  std::string msg = "clone failed via SSH and HTTPS.\n  Verify access: ssh -T git@" + std::string(build::kGitHost) +
                    "\n  Or try: git clone " + HTTPSRepoURL() + " " + repo + "\n";
  EXPECT_THAT(r.err, HasSubstr("Error: " + msg));
  EXPECT_THAT(r.err, HasSubstr("Usage:"));
  EXPECT_THAT(r.err, ::testing::EndsWith(msg));
  EXPECT_FALSE(fs::Exists(home_ / ".config/orvane-nuv/config.json"));
  EXPECT_FALSE(fs::Exists(home_ / ".claude/settings.json"));
}

// A kit whose wiki holds no file is cloned without nuv-mcp/wiki/: init fails
// on the layout and removes its clone, so once the kit is fixed the next init
// clones it (instead of failing on the leftover and blaming SSH access).
TEST_F(Init, AKitThatIsNoKitLeavesNoCloneBehind) {
  Serve(true, true);
  std::string src = home_ / "kit-src";
  MustRun(home_, {"git", "rm", "-q", "-r", "nuv-mcp/wiki"}, src);
  testutil::PushKitChange(home_, "drop the wiki");
  auto r = RunNuv(home_, {"init", "--yes"});
  EXPECT_EQ(r.exit_code, 1);
  std::string repo = home_ / ".claude/nuv";
  EXPECT_THAT(r.err, HasSubstr("clone produced unexpected layout: " + repo + ": missing nuv-mcp/wiki/"));
  EXPECT_FALSE(fs::Lstat(repo).Ok());

  home_.Write("kit-src/nuv-mcp/wiki/.gitkeep", "");
  testutil::PushKitChange(home_, "keep the wiki");
  r = RunNuv(home_, {"init", "--yes"});
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_THAT(r.out, Not(HasSubstr("SSH clone failed")));
}

TEST_F(Init, AlreadyInitializedChangesNothing) {
  Serve(true, true);
  ASSERT_EQ(RunNuv(home_, {"init", "--yes"}).exit_code, 0);
  std::string before = home_.Read(".config/orvane-nuv/config.json");
  auto r = RunNuv(home_, {"init", "--yes", "--link-skills"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out,
            "Already initialized at " + home_.Path() + "/.claude/nuv\nRun `nuv update` to pull latest changes.\n");
  EXPECT_EQ(home_.Read(".config/orvane-nuv/config.json"), before);
  EXPECT_FALSE(fs::Exists(home_ / ".claude/skills"));
}

TEST_F(Init, RefusesHomeDirectory) {
  Serve(true, true);
  for (const char* p : {"~", "~/"}) {
    auto r = RunNuv(home_, {"init", "--yes", p});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_THAT(r.err, HasSubstr("install path resolves to home directory (" + home_.Path() +
                                 ") — please specify a subdirectory\n"));
  }
}

TEST_F(Init, MigratesV1Install) {
  Serve(true, true);
  home_.Write(".claude/skills/nuv-old/SKILL.md", "v1 only\n");       // not in the repo: stays
  home_.Write(".claude/skills/go-testing/SKILL.md", "v1 copy\n");    // provided: becomes a link
  home_.Write(".claude/skills/mongo-schema/SKILL.md", "v1 copy\n");  // provided: becomes a link
  home_.Write(".claude/skills/go-testing/deep/notes.md", "the user's own\n");
  home_.Write(".config/orvane-nuv/metadata.json", "{}");
  home_.Write(".config/orvane-nuv/workspace", "x");
  auto r = RunNuv(home_, {"init", "--yes"});
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  std::string repo = home_ / ".claude/nuv";
  std::string skills = home_ / ".claude/skills";
  EXPECT_THAT(r.out, HasSubstr("Detected v1 installation (embedded skills as regular directories).\n"));
  EXPECT_THAT(r.out, HasSubstr("Migrating 2 skill directories to symlinks...\n"
                               "  go-testing \u2192 " +
                               repo +
                               "/.claude/skills/go-testing\n"
                               "  mongo-schema \u2192 " +
                               repo +
                               "/.claude/skills/mongo-schema\n"
                               "Migration complete: 2 skills converted to symlinks.\n"));
  EXPECT_EQ(Link(".claude/skills/go-testing"), repo + "/.claude/skills/go-testing");
  EXPECT_EQ(Link(".claude/skills/mongo-schema"), repo + "/.claude/skills/mongo-schema");
  EXPECT_EQ(home_.Read(".claude/skills/nuv-old/SKILL.md"), "v1 only\n");
  EXPECT_FALSE(fs::Exists(skills + "/go-testing.v1.bak"));
  EXPECT_FALSE(fs::Exists(home_ / ".config/orvane-nuv/metadata.json"));
  EXPECT_FALSE(fs::Exists(home_ / ".config/orvane-nuv/workspace"));
  // Nothing replaced is deleted: it all sits in one dated folder, named in the summary.
  std::string folder;
  for (const std::string& name : fs::ReadDir(home_ / ".claude").value_or(std::vector<std::string>{})) {
    if (name.rfind("skills.nuv-v1-backup-", 0) == 0) folder = home_ / (".claude/" + name);
  }
  ASSERT_FALSE(folder.empty());
  EXPECT_THAT(r.out, HasSubstr("The replaced directories are kept in " + folder + "\n"));
  EXPECT_EQ(fs::ReadFile(folder + "/go-testing/SKILL.md").value_or(""), "v1 copy\n");
  EXPECT_EQ(fs::ReadFile(folder + "/go-testing/deep/notes.md").value_or(""), "the user's own\n");
  EXPECT_EQ(fs::ReadFile(folder + "/mongo-schema/SKILL.md").value_or(""), "v1 copy\n");
}

TEST_F(Init, FailedMigrationRollsBackAndRemovesClone) {
  Serve(true, true);
  home_.Write(".claude/skills/nuv-old/SKILL.md", "v1 only\n");
  home_.Write(".claude/skills/go-testing/SKILL.md", "v1 copy\n");
  home_.Write(".claude/skills/mongo-schema/SKILL.md", "v1 copy\n");
  // A leftover backup from an earlier run blocks moving mongo-schema aside.
  home_.Write(".claude/skills/mongo-schema.v1.bak/SKILL.md", "older\n");
  home_.Write(".config/orvane-nuv/metadata.json", "{}");
  auto r = RunNuv(home_, {"init", "--yes"});
  EXPECT_EQ(r.exit_code, 1);
  std::string skills = home_ / ".claude/skills";
  EXPECT_THAT(r.err, HasSubstr("v1 migration: rename mongo-schema \u2192 .v1.bak: rename " + skills + "/mongo-schema " +
                               skills + "/mongo-schema.v1.bak: "));
  // go-testing was swapped first and is a real directory again.
  auto info = fs::Lstat(skills + "/go-testing");
  ASSERT_TRUE(info.Ok());
  EXPECT_FALSE(info->is_symlink);
  EXPECT_EQ(home_.Read(".claude/skills/go-testing/SKILL.md"), "v1 copy\n");
  EXPECT_EQ(home_.Read(".claude/skills/mongo-schema/SKILL.md"), "v1 copy\n");
  EXPECT_FALSE(fs::Exists(skills + "/go-testing.v1.bak"));
  EXPECT_FALSE(fs::Exists(home_ / ".claude/nuv"));
  EXPECT_TRUE(fs::Exists(home_ / ".config/orvane-nuv/metadata.json"));
  EXPECT_FALSE(fs::Exists(home_ / ".config/orvane-nuv/config.json"));
}

// Runs `nuv init` on a pseudo-terminal (script(1)) fed with the answers;
// the output has the terminal's line ends turned back into line feeds.
process::Outcome RunOnTerminal(const TempHome& home, const std::string& answers) {
  process::Command c;
  c.argv = {"script", "-qec", testutil::NuvBinary() + " init", "/dev/null"};
  c.dir = home.Path();
  c.env_set = {"HOME=" + home.Path(), "NO_NUV_UPDATE_NOTIFIER=1", "GIT_CONFIG_NOSYSTEM=1"};
  c.stdin_data = answers;
  c.err = process::Stream::kCapture;
  c.timeout = std::chrono::seconds(60);
  process::Outcome out;
  (void)process::Run(c, &out);
  std::string text;
  for (char ch : out.out) {
    if (ch != '\r') text.push_back(ch);
  }
  out.out = text;
  return out;
}

TEST_F(Init, AsksOnATerminal) {
  Serve(true, true);
  if (!process::LookPath("script")) GTEST_SKIP() << "script(1) unavailable";
  // Install path, project parent, confirmation, link skills, register MCP, rules scope.
  auto r = RunOnTerminal(home_, "~/kits/nuv\n~/projects\n\nn\ny\nu\n");
  ASSERT_EQ(r.exit_code, 0) << r.out;
  std::string repo = home_ / "kits/nuv";
  EXPECT_THAT(r.out, HasSubstr("Where to install Orvane NUV? [" + home_.Path() + "/.claude/nuv] "));
  EXPECT_THAT(r.out, HasSubstr("Where is your Orvane project parent directory? [~/workspace/orvane] "));
  EXPECT_THAT(r.out, HasSubstr("I'll clone nuv repo to " + repo + " — proceed? [Y/n] "));
  EXPECT_THAT(r.out, HasSubstr("Link NUV skills and workflows to ~/.claude/? [y/N] "));
  EXPECT_THAT(r.out, HasSubstr("Register MCP server in ~/.claude.json? [y/N] "));
  EXPECT_THAT(r.out, HasSubstr("Install the Orvane Go rules file for [u]ser (~/.claude/rules) or [p]roject "
                               "(<git-root>/.claude/rules)? [u/p] "));
  EXPECT_THAT(r.out, HasSubstr("  skills:   not linked (opt-in)\n  mcp:      registered\n"));
  EXPECT_THAT(r.out, HasSubstr("  projects: " + home_.Path() + "/projects\n"));
  EXPECT_EQ(Link(".claude/rules/orvane-go.md"), repo + "/docs/orvane-go-judgment-rules.md");
  EXPECT_EQ(Config()["repo_path"], repo);
}

TEST_F(Init, DeclinedConfirmationWritesNothing) {
  Serve(true, true);
  if (!process::LookPath("script")) GTEST_SKIP() << "script(1) unavailable";
  auto r = RunOnTerminal(home_, "\n\nn\n");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_THAT(r.out, HasSubstr("Error: aborted by user\n"));
  EXPECT_FALSE(fs::Exists(home_ / ".claude"));
  EXPECT_FALSE(fs::Exists(home_ / ".config/orvane-nuv/config.json"));
}

}  // namespace
}  // namespace nuv
