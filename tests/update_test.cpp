// Black-box tests of `nuv update` against a clone of the demo kit whose
// upstream is a local bare repository; the registry is a local stand-in.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "base/fs.h"
#include "base/json.h"
#include "base/process.h"
#include "base/text.h"
#include "kit_repo.h"
#include "registry_server.h"
#include "testutil.h"

namespace nuv {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using testutil::MustRun;
using testutil::RegistryServer;
using testutil::RunNuv;
using testutil::RunOptions;
using testutil::TempHome;

class Update : public ::testing::Test {
 protected:
  void SetUp() override {
    testutil::WriteGitConfig(home_);
    testutil::MakeKitUpstream(home_);
    repo_ = home_ / ".claude/nuv";
    MustRun(home_, {"git", "clone", "-q", home_ / "upstream.git", repo_}, home_.Path());
    WriteConfig(false, "");
    server_.Latest("2.2.3");
  }

  void WriteConfig(bool linked, const std::string& groups) {
    home_.Write(".config/orvane-nuv/config.json",
                "{\n  \"project_parent_dir\": \"" + home_.Path() + "/projects\",\n  \"repo_path\": \"" + repo_ +
                    "\",\n  \"installed_at\": \"2025-01-02T03:04:05Z\",\n  \"clone_method\": \"ssh\",\n"
                    "  \"skills_linked\": " +
                    (linked ? "true" : "false") + ",\n" + groups + "  \"mcp_registered\": false\n}\n");
  }
  process::Outcome Run(std::vector<std::string> args, std::vector<std::string> env = {}) {
    RunOptions opts;
    opts.env_set = testutil::WithEnv({server_.Env()}, env);
    opts.env_unset = {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"};
    args.insert(args.begin(), "update");
    return RunNuv(home_, args, opts);
  }
  std::string Rev(const std::string& dir) { return text::TrimSpace(MustRun(home_, {"git", "rev-parse", "HEAD"}, dir)); }
  std::string Link(const std::string& rel) { return fs::Readlink(home_ / rel).value_or(""); }
  // One new upstream commit: go-testing retired, go-benchmarks added to the go group.
  void PushSkillChange() {
    std::string src = home_ / "kit-src";
    MustRun(home_, {"git", "rm", "-q", "-r", ".claude/skills/go-testing"}, src);
    home_.Write("kit-src/.claude/skills/go-benchmarks/SKILL.md", "---\ndescription: Benchmarks.\n---\n");
    std::string manifest = home_.Read("kit-src/.claude/skill-groups.json");
    size_t at = manifest.find("\"go-testing\"");
    manifest.replace(at, 12, "\"go-benchmarks\"");
    home_.Write("kit-src/.claude/skill-groups.json", manifest);
    testutil::PushKitChange(home_, "add go-benchmarks, retire go-testing");
  }
  // An existing user rules link: update repairs it quietly instead of
  // installing one (which prints a "Linked" line even in JSON mode).
  void LinkRules() {
    ASSERT_FALSE(fs::MkdirAll(home_ / ".claude/rules", 0755));
    ASSERT_FALSE(fs::Symlink(repo_ + "/docs/orvane-go-judgment-rules.md", home_ / ".claude/rules/orvane-go.md"));
  }
  bool LockExists() { return fs::Lstat(home_ / ".config/orvane-nuv/update.lock").Ok(); }

  TempHome home_;
  RegistryServer server_;
  std::string repo_;
};

TEST_F(Update, CheckUpToDate) {
  std::string rev = Rev(repo_);
  auto r = Run({"--check"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out,
            "\n> NUV CLI - Update\n\n"
            "Current CLI version: v2.2.3\nLatest CLI version: v2.2.3\n"
            "Already on the latest CLI version (v2.2.3)\n"
            "NUV repo is up to date (" +
                rev.substr(0, 12) + ")\n\nCheck complete.\n");
  EXPECT_EQ(r.err, "");
  EXPECT_FALSE(LockExists());
}

TEST_F(Update, CheckBehindNeverPulls) {
  std::string old_rev = Rev(repo_);
  PushSkillChange();
  std::string new_rev = Rev(home_ / "kit-src");
  server_.Latest("2.3.0");

  auto r = Run({"--check"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("CLI update available: v2.2.3 \u2192 v2.3.0\n"));
  EXPECT_THAT(r.out, HasSubstr("NUV repo update available: " + old_rev.substr(0, 12) + " \u2192 " +
                               new_rev.substr(0, 12) + "\n\nCheck complete.\n"));

  r = Run({"--check", "--json"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out,
            "{\"upgrade_available\":true,\"upgraded\":false,\"changed\":false,\"skipped_reason\":\"check mode\","
            "\"cli\":{\"current\":\"v2.2.3\",\"latest\":\"v2.3.0\",\"upgrade_available\":true,\"upgraded\":false,"
            "\"skipped\":true},\"repo\":{\"path\":\"" +
                repo_ + "\",\"current_rev\":\"" + old_rev + "\",\"latest_rev\":\"" + new_rev +
                "\",\"update_available\":true,\"updated\":false,\"changed\":false}}\n");
  EXPECT_EQ(Rev(repo_), old_rev);
}

TEST_F(Update, CheckFailures) {
  // An unreachable registry stops check mode.
  auto r = Run({"--check"}, {"NUV_REGISTRY_URL=http://127.0.0.1:9/latest"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_THAT(r.out, HasSubstr("CLI version check failed: "));
  EXPECT_THAT(r.err, ::testing::StartsWith("fetch latest release: "));
  // A branch without upstream.
  MustRun(home_, {"git", "branch", "-q", "--unset-upstream"}, repo_);
  r = Run({"--check"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_THAT(r.err, ::testing::StartsWith("check remote repo revision: resolve upstream: exit status "));
  EXPECT_FALSE(LockExists());
}

TEST_F(Update, PullWithChangelogAndUnlinkedCount) {
  std::string old_rev = Rev(repo_);
  PushSkillChange();
  auto r = Run({}, {"NUV_REGISTRY_URL=http://127.0.0.1:9/latest"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  std::string new_rev = Rev(repo_);
  ASSERT_NE(old_rev, new_rev);
  std::string log = text::TrimSpace(MustRun(home_, {"git", "log", "--oneline", "-1"}, repo_));
  EXPECT_THAT(r.out, HasSubstr("CLI version check failed: "));
  EXPECT_THAT(r.out, HasSubstr("Pulling latest in " + repo_ + " ...\n"));
  // 8 skills and 2 workflows, nothing linked.
  EXPECT_THAT(r.out, HasSubstr("\n10 skill/workflow item(s) in the repo are not linked. Run `nuv link-skills` to "
                               "enable them.\n\nChangelog:\n" +
                               log +
                               "\n\nUpdate complete.\n"
                               "Orvane Go lint post hook ensured (legacy PreToolUse entries removed).\n"
                               "Orvane spec-context hook ensured.\n"));
  EXPECT_THAT(r.out, HasSubstr("Linked " + home_.Path() + "/.claude/rules/orvane-go.md -> "));
  EXPECT_THAT(home_.Read(".claude/settings.json"), HasSubstr("hook spec-context"));
  EXPECT_FALSE(LockExists());

  // Nothing new the second time.
  r = Run({});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("NUV repo is already up to date.\nOrvane Go lint post hook ensured"));
  EXPECT_THAT(r.out, Not(HasSubstr("Linked ")));  // the user link exists and is repaired quietly
}

TEST_F(Update, RelinksEverythingWhenNoSelectionIsSaved) {
  // skills_linked with no saved lists: every skill and workflow is linked.
  WriteConfig(true, "");
  for (const char* dir : {"skills", "workflows"}) {
    std::string src = repo_ + "/.claude/" + dir;
    std::string dst = home_ / (std::string(".claude/") + dir);
    ASSERT_FALSE(fs::MkdirAll(dst, 0755));
    for (const std::string& name : fs::ReadDir(src).value_or({})) {
      ASSERT_FALSE(fs::Symlink(src + "/" + name, dst + "/" + name));
    }
  }
  PushSkillChange();
  auto r = Run({"--yes"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("New symlinks: go-benchmarks\nRemoved orphaned: go-testing\n"));
  EXPECT_EQ(Link(".claude/skills/go-benchmarks"), repo_ + "/.claude/skills/go-benchmarks");
  EXPECT_FALSE(fs::Lstat(home_ / ".claude/skills/go-testing").Ok());
  EXPECT_EQ(Link(".claude/skills/jira-ticket"), repo_ + "/.claude/skills/jira-ticket");
}

TEST_F(Update, ReappliesSavedGroupsInJSON) {
  WriteConfig(true, "  \"linked_groups\": [\n    \"go\"\n  ],\n");
  ASSERT_FALSE(fs::MkdirAll(home_ / ".claude/skills", 0755));
  ASSERT_FALSE(fs::Symlink(repo_ + "/.claude/skills/go-testing", home_ / ".claude/skills/go-testing"));
  std::string old_rev = Rev(repo_);
  PushSkillChange();
  LinkRules();
  auto r = Run({"--json"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  auto doc = json::Parse(r.out);
  ASSERT_TRUE(doc.Ok()) << r.out;
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1);
  EXPECT_EQ((*doc)["changed"], true);
  EXPECT_EQ((*doc)["repo"]["updated"], true);
  EXPECT_EQ((*doc)["repo"]["current_rev"], old_rev);
  EXPECT_EQ((*doc)["repo"]["latest_rev"], Rev(repo_));
  EXPECT_EQ((*doc)["repo"]["changelog"].size(), 1u);
  // The group's new member is linked; the retired one left the group and its
  // link goes with the selection (not as an orphan).
  EXPECT_EQ((*doc)["symlinks"]["created"], json::Value({"go-benchmarks", "go-error-handling", "go-service-layout"}));
  EXPECT_FALSE((*doc)["symlinks"].contains("removed"));
  EXPECT_FALSE(fs::Lstat(home_ / ".claude/skills/go-testing").Ok());
  EXPECT_FALSE(fs::Lstat(home_ / ".claude/skills/mongo-schema").Ok());
  EXPECT_FALSE(doc->contains("skipped_reason"));
}

// The relink follows the record as it is when the links are made: a
// link-skills or unlink-skills that holds the record's lock meanwhile is
// waited for, and its change is not undone.
TEST_F(Update, RelinkWaitsForTheRecordsLockAndFollowsItsChange) {
  WriteConfig(true, "  \"linked_groups\": [\n    \"go\"\n  ],\n");
  PushSkillChange();
  LinkRules();
  const std::string dir = home_ / ".config/orvane-nuv";
  home_.Write("unlinked-record", "{\"project_parent_dir\": \"" + home_.Path() + "/projects\", \"repo_path\": \"" +
                                     repo_ + "\", \"skills_linked\": false}\n");
  // Holds the record's lock (as an unlink-skills would) from before the run
  // until the run has read the record for its repo; the change made under it
  // is the one the relink must see.
  const char* script =
      "exec 9>\"$2/config.json.lock\"; flock 9\n"
      "(exec 9>&-; exec \"$1\" update --yes --json >\"$3/out\" 2>\"$3/err\") & pid=$!\n"
      "while [ ! -e \"$2/update.lock\" ]; do sleep 0.01; done\n"
      "cp \"$3/unlinked-record\" \"$2/config.json\"\n"
      "exec 9>&-; wait $pid; echo $?\n";
  process::Command cmd;
  cmd.argv = {"/bin/sh", "-c", script, "sh", testutil::NuvBinary(), dir, home_.Path()};
  cmd.env_set = {"HOME=" + home_.Path(), "NO_NUV_UPDATE_NOTIFIER=1", server_.Env()};
  cmd.env_unset = {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY", "NUV_INSTALL_NO_LOCK"};
  cmd.stdin_null = true;
  cmd.timeout = std::chrono::seconds(60);
  process::Outcome out;
  ASSERT_FALSE(process::Run(cmd, &out)) << out.err;
  EXPECT_EQ(out.out, "0\n") << home_.Read("err");
  auto doc = json::Parse(home_.Read("out"));
  ASSERT_TRUE(doc.Ok()) << home_.Read("out");
  EXPECT_EQ((*doc)["repo"]["updated"], true);
  EXPECT_FALSE(doc->contains("symlinks")) << home_.Read("out");  // nothing linked: the record says so now
  EXPECT_FALSE(fs::Lstat(home_ / ".claude/skills/go-benchmarks").Ok());
}

TEST_F(Update, SecondRunRefusedWhileLocked) {
  home_.Write(".config/orvane-nuv/update.lock", "");
  std::string lock = home_ / ".config/orvane-nuv/update.lock";
  auto r = Run({});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "another nuv update is already running (if stale, delete " + lock + ")\n");
  EXPECT_TRUE(LockExists());  // the other run's lock is left alone

  r = Run({"--json"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out,
            "{\"upgrade_available\":false,\"upgraded\":false,\"changed\":false,\"error\":"
            "\"another nuv update is already running (if stale, delete " +
                lock +
                ")\",\"cli\":{"
                "\"upgrade_available\":false,\"upgraded\":false,\"skipped\":false},\"repo\":{\"path\":\"" +
                repo_ + "\",\"update_available\":false,\"updated\":false,\"changed\":false}}\n");
}

TEST_F(Update, StaleLockOfAGoneRunIsTakenOver) {
  std::string lock = home_ / ".config/orvane-nuv/update.lock";
#if defined(__linux__)
  std::string boot = text::TrimSpace(fs::ReadFile("/proc/sys/kernel/random/boot_id").value_or(""));
#else
  process::Command sysctl;
  sysctl.argv = {"sysctl", "-n", "kern.bootsessionuuid"};
  process::Outcome uuid;
  (void)process::Run(sysctl, &uuid);
  std::string boot = text::TrimSpace(uuid.out);
#endif
  ASSERT_FALSE(boot.empty());
  struct Case {
    std::string content;
    bool taken_over;
    std::string pid;  // named in the notice
  };
  const Case cases[] = {
      {"", false, ""},  // an older version's lock: never judged
      {"pid " + std::to_string(getpid()) + "\nboot " + boot + "\n", false, ""},  // a live process
      {"pid 4194305\nboot " + boot + "\n", true, "4194305"},                     // beyond any pid: gone
      {"pid 1\nboot 00000000-0000-0000-0000-000000000000\n", true, "1"},         // another boot
  };
  for (const auto& c : cases) {
    home_.Write(".config/orvane-nuv/update.lock", c.content);
    auto r = Run({"--json"});
    if (!c.taken_over) {
      EXPECT_EQ(r.exit_code, 1) << c.content;
      EXPECT_THAT(r.out, HasSubstr("another nuv update is already running (if stale, delete " + lock + ")"));
      EXPECT_EQ(home_.Read(".config/orvane-nuv/update.lock"), c.content);
      continue;
    }
    EXPECT_EQ(r.exit_code, 0) << c.content << r.err;
    EXPECT_EQ(r.err, "warn: took over " + lock + " left by process " + c.pid + ", which is no longer running\n");
    EXPECT_FALSE(LockExists()) << c.content;
  }
}

TEST_F(Update, LockGoesWhenTheRunIsTerminatedOrHungUp) {
  server_.Answer(200, "{\"version\":\"2.2.3\"}", std::chrono::milliseconds(3000));  // the run waits here
  const std::string lock = home_ / ".config/orvane-nuv/update.lock";
  const char* script =
      "\"$1\" update --yes --json >/dev/null 2>&1 & pid=$!\n"
      "while [ ! -e \"$2\" ]; do sleep 0.02; done\n"
      "kill -\"$3\" $pid; wait $pid; echo $?\n";
  for (const char* sig : {"TERM", "HUP"}) {
    process::Command cmd;
    cmd.argv = {"/bin/sh", "-c", script, "sh", testutil::NuvBinary(), lock, sig};
    cmd.env_set = {"HOME=" + home_.Path(), "NO_NUV_UPDATE_NOTIFIER=1", server_.Env()};
    cmd.stdin_null = true;
    cmd.timeout = std::chrono::seconds(60);
    process::Outcome out;
    ASSERT_FALSE(process::Run(cmd, &out)) << out.err;
    EXPECT_EQ(out.out, std::string(sig) == "TERM" ? "143\n" : "129\n") << sig;  // died of the signal
    EXPECT_FALSE(LockExists()) << sig;
  }
}

TEST_F(Update, FailingPull) {
  // Local and upstream histories diverge: a fast-forward is impossible.
  home_.Write(".claude/nuv/local.txt", "mine\n");
  MustRun(home_, {"git", "add", "local.txt"}, repo_);
  MustRun(home_, {"git", "commit", "-q", "-m", "local"}, repo_);
  PushSkillChange();
  std::string before = Rev(repo_);
  std::string hint = "\n  Try: git -C " + repo_ + " stash && git -C " + repo_ + " pull --ff-only";

  auto r = Run({});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_THAT(r.err, ::testing::EndsWith("git pull failed: exit status 128" + hint + "\n"));
  EXPECT_EQ(Rev(repo_), before);

  r = Run({"--json"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "");  // git's own complaint is discarded too
  auto doc = json::Parse(r.out);
  ASSERT_TRUE(doc.Ok()) << r.out;
  EXPECT_EQ((*doc)["error"], "git pull failed: exit status 128" + hint);
  EXPECT_EQ((*doc)["repo"]["current_rev"], before);
  EXPECT_FALSE(LockExists());
}

TEST_F(Update, MissingRepo) {
  MustRun(home_, {"rm", "-rf", repo_}, home_.Path());
  auto r = Run({});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "nuv repo not found at " + repo_ + " — run `nuv init` first\n");
}

TEST_F(Update, CLIUpgradeDeclinedWithoutTerminal) {
  server_.Latest("2.3.0");
  PushSkillChange();
  LinkRules();
  auto r = Run({"--json"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  auto doc = json::Parse(r.out);
  ASSERT_TRUE(doc.Ok()) << r.out;
  EXPECT_EQ((*doc)["skipped_reason"], "cli upgrade declined");
  EXPECT_EQ((*doc)["cli"]["skipped"], true);
  EXPECT_EQ((*doc)["repo"]["updated"], true);  // the repo is still pulled
}

TEST_F(Update, RulesLinkRepairedNotInstalled) {
  // A stale user link is re-pointed; the project without a link gets none.
  home_.Write(".claude/rules/.keep", "");
  ASSERT_FALSE(fs::Symlink("/nowhere/orvane-go.md", home_ / ".claude/rules/orvane-go.md"));
  home_.Write("projects/svc/main.go", "package main\n");
  MustRun(home_, {"git", "init", "-q"}, home_ / "projects/svc");
  RunOptions opts;
  opts.dir = home_ / "projects/svc";
  opts.env_set = {server_.Env()};
  auto r = RunNuv(home_, {"update"}, opts);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(Link(".claude/rules/orvane-go.md"), repo_ + "/docs/orvane-go-judgment-rules.md");
  EXPECT_FALSE(fs::Lstat(home_ / "projects/svc/.claude/rules/orvane-go.md").Ok());
  EXPECT_THAT(r.out, Not(HasSubstr("Linked ")));

  // Without the document the link is left and a warning explains why.
  MustRun(home_, {"git", "rm", "-q", "docs/orvane-go-judgment-rules.md"}, repo_);
  r = RunNuv(home_, {"update"}, opts);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_THAT(r.err, HasSubstr("warn: rules link skipped: judgment-rules doc not found at " + repo_ +
                               "/docs/orvane-go-judgment-rules.md\n"));
}

TEST_F(Update, JSONModeInstallsTheRulesLinkWithoutProse) {
  // No link anywhere: update installs the user-scope one; the document stays
  // the only output.
  auto r = Run({"--json"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(Link(".claude/rules/orvane-go.md"), repo_ + "/docs/orvane-go-judgment-rules.md");
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;
  EXPECT_TRUE(json::Parse(r.out).Ok()) << r.out;

  // In text mode the new link is announced.
  ASSERT_FALSE(fs::Remove(home_ / ".claude/rules/orvane-go.md"));
  r = Run({});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("Linked " + home_.Path() + "/.claude/rules/orvane-go.md -> " + repo_ +
                               "/docs/orvane-go-judgment-rules.md\n"));
}

}  // namespace
}  // namespace nuv
