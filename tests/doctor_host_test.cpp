// The doctor's view of the host on a real installation made by `nuv init`
// from the demo kit: settings files the host refuses, managed settings (in a
// private mount namespace) and the Claude Code release on PATH.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>

#include "base/fs.h"
#include "base/json.h"
#include "base/process.h"
#include "kit_repo.h"
#include "testutil.h"

namespace nuv {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using testutil::RunNuv;
using testutil::TempHome;

class DoctorHost : public ::testing::Test {
 public:
  void SetUp() override {
    std::string upstream = testutil::MakeKitUpstream(home);
    testutil::WriteGitConfig(home, testutil::InsteadOf(upstream, testutil::SSHRepoURL()));
    auto r = RunNuv(home, {"init", "--yes", "--register-mcp"});
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    testutil::WriteGitConfig(home);
    ASSERT_FALSE(fs::MkdirAll(home / "workspace/orvane", 0755));
    ASSERT_FALSE(fs::MkdirAll(bin.Path(), 0755));
    settings = home / ".claude/settings.json";
  }

  // doctor with PATH holding the fake hosts first; argv0 runs it another way.
  process::Outcome Doctor(const std::vector<std::string>& args, const std::string& dir = "") {
    testutil::RunOptions opts;
    opts.dir = dir;
    opts.env_set = {"PATH=" + bin.Path() + ":/usr/bin:/bin"};
    std::vector<std::string> all = {"doctor"};
    all.insert(all.end(), args.begin(), args.end());
    return RunNuv(home, all, opts);
  }

  // The check's JSON record.
  json::Value Check(const std::string& name, const std::string& dir = "") {
    auto r = Doctor({"--json"}, dir);
    auto doc = json::Parse(r.out);
    EXPECT_TRUE(doc.Ok()) << r.out << r.err;
    if (!doc) return json::Value();
    for (const auto& c : (*doc)["checks"]) {
      if (c["name"] == name) return c;
    }
    ADD_FAILURE() << "no check " << name << " in " << r.out;
    return json::Value();
  }

  // Adds a matcher group to the user's PreToolUse list.
  void AddPreToolUseGroup(const std::string& group) {
    json::Value s = json::Parse(home.Read(".claude/settings.json")).value();
    s["hooks"]["PreToolUse"].push_back(json::Parse(group).value());
    home.Write(".claude/settings.json", s.dump());
  }

  void FakeHost(const std::string& script) {
    ASSERT_FALSE(fs::WriteFile(bin / "claude", "#!/bin/sh\n" + script + "\n", 0755));
  }

  TempHome home;
  fixtures::TempDir bin{"nuv-host-bin-", "/var/tmp"};
  std::string settings;
};

TEST_F(DoctorHost, CleanInstallPasses) {
  FakeHost("echo '2.1.358 (Claude Code)'");
  auto r = Doctor({});
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_THAT(r.out, HasSubstr("[OK ] host-settings                  every hook entry loads (" + settings + ")\n"));
  EXPECT_THAT(r.out, HasSubstr("[OK ] managed-settings               none in /etc/claude-code\n"));
  EXPECT_THAT(r.out,
              HasSubstr("[OK ] host-version                   Claude Code 2.1.358 (" + (bin / "claude") + ")\n"));
}

TEST_F(DoctorHost, TheHomeDirectoryIsNotAProjectOfItsOwn) {
  // HOME through a link, run in the home directory itself: one file, checked once.
  AddPreToolUseGroup(R"({"hooks":[{"type":"nope"}],"matcher":"Bash"})");
  const std::string link = bin / "home";
  ASSERT_FALSE(fs::Symlink(home.Path(), link));
  testutil::RunOptions opts;
  opts.env_set = {"HOME=" + link, "PATH=" + bin.Path() + ":/usr/bin:/bin"};
  auto r = RunNuv(home, {"doctor"}, opts);
  EXPECT_THAT(r.out, HasSubstr("[FAIL] host-settings                  " + link +
                               "/.claude/settings.json hooks.PreToolUse.1.hooks.0: unknown type \"nope\" (Claude "
                               "Code loads none of this file's hooks) — fix or remove it by hand"));
  EXPECT_THAT(r.out, Not(HasSubstr("; ")));
}

TEST_F(DoctorHost, AUsersRefusedEntryIsNamedAndNeverEdited) {
  const std::string group = R"({"hooks":[{"command":"my-lint","timeout":"5","type":"command"}],"matcher":"Bash"})";
  AddPreToolUseGroup(group);
  const std::string named = settings + R"( hooks.PreToolUse.1.hooks.0 ("my-lint"): timeout is not a number)"
                                       R"( (Claude Code loads none of this file's hooks))";
  auto r = Doctor({});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_THAT(r.out, HasSubstr("[FAIL] host-settings                  " + named +
                               " — fix or remove it by hand (`nuv doctor --fix` edits only nuv's own entries)\n"));

  const std::string before = home.Read(".claude/settings.json");
  for (int run = 0; run < 2; ++run) {
    auto fix = Doctor({"--fix"});
    EXPECT_EQ(fix.exit_code, 1) << fix.out;
    EXPECT_THAT(fix.out,
                HasSubstr("could not fix host-settings: not nuv's: " + named + " — fix or remove it by hand\n"));
    EXPECT_THAT(fix.out, HasSubstr("[FAIL] host-settings "));
    EXPECT_EQ(home.Read(".claude/settings.json"), before) << "nothing of the file changes";
  }
  auto fixed_json = Doctor({"--fix", "--json"});
  auto doc = json::Parse(fixed_json.out);
  ASSERT_TRUE(doc.Ok()) << fixed_json.out;
  ASSERT_EQ((*doc)["fixed"].size(), 1u) << fixed_json.out;
  EXPECT_EQ((*doc)["fixed"][0]["check"], "host-settings");
  EXPECT_EQ((*doc)["fixed"][0]["action"], "leave " + settings + " hooks.PreToolUse.1.hooks.0 as it is");
  EXPECT_EQ((*doc)["fixed"][0]["error"], "not nuv's: " + named + " — fix or remove it by hand");

  // Mended by hand, the file loads again.
  json::Value s = json::Parse(before).value();
  s["hooks"]["PreToolUse"][1]["hooks"][0]["timeout"] = 5;
  home.Write(".claude/settings.json", s.dump());
  EXPECT_EQ(Doctor({}).exit_code, 0);
}

TEST_F(DoctorHost, NuvsOwnRefusedEntryIsRegisteredAgain) {
  json::Value s = json::Parse(home.Read(".claude/settings.json")).value();
  json::Value& entry = s["hooks"]["PreToolUse"][0]["hooks"][0];
  const std::string command = entry["command"].get<std::string>();
  ASSERT_THAT(command, HasSubstr(" hook spec-context"));
  entry["timeout"] = "5";
  home.Write(".claude/settings.json", s.dump());
  json::Value check = Check("host-settings");
  EXPECT_EQ(check["ok"], false);
  EXPECT_THAT(check["message"].get<std::string>(),
              HasSubstr("hooks.PreToolUse.0.hooks.0 (\"" + command + "\"): timeout is not a number"));
  EXPECT_THAT(check["message"].get<std::string>(), HasSubstr(" — run `nuv doctor --fix`"));

  auto fix = Doctor({"--fix"});
  EXPECT_EQ(fix.exit_code, 0) << fix.out;
  EXPECT_THAT(fix.out, HasSubstr("fixed spec-context-hook: registered " + command + " in " + settings + "\n"));
  EXPECT_THAT(fix.out, Not(HasSubstr("could not fix")));
  EXPECT_EQ(Check("host-settings")["ok"], true);
  EXPECT_EQ(Doctor({"--fix"}).out.rfind("nothing to fix\n", 0), 0u) << "a second run writes nothing";
}

TEST_F(DoctorHost, AProjectsRefusedFileIsNamedAndLeftAlone) {
  const std::string project = home / "workspace/orvane/svc";
  ASSERT_FALSE(fs::MkdirAll(project + "/.claude", 0755));
  const std::string local = R"({"hooks":[{"matcher":"Edit","hooks":[{"type":"command","command":"x"}]}]})";
  ASSERT_FALSE(fs::WriteFile(project + "/.claude/settings.local.json", local, 0644));
  ASSERT_FALSE(fs::WriteFile(project + "/.claude/settings.json", "{", 0644));
  json::Value check = Check("host-settings", project);
  EXPECT_EQ(check["ok"], false);
  EXPECT_EQ(check["message"], project + "/.claude/settings.json: invalid JSON: unexpected end of JSON input (Claude " +
                                  "Code ignores the file); " + project +
                                  "/.claude/settings.local.json hooks: hooks is not an object (Claude Code loads " +
                                  "none of this file's hooks) — fix or remove it by hand (`nuv doctor --fix` edits " +
                                  "only nuv's own entries)");
  auto fix = Doctor({"--fix"}, project);
  EXPECT_EQ(fix.exit_code, 1);
  EXPECT_THAT(fix.out, HasSubstr("could not fix host-settings: invalid JSON: unexpected end of JSON input, and nuv "
                                 "edits only its own entries — repair or remove it by hand\n"));
  EXPECT_EQ(fs::ReadFile(project + "/.claude/settings.local.json").value_or(""), local);
  EXPECT_EQ(fs::ReadFile(project + "/.claude/settings.json").value_or(""), "{");
}

TEST_F(DoctorHost, DisableAllHooksFails) {
  json::Value s = json::Parse(home.Read(".claude/settings.json")).value();
  s["disableAllHooks"] = true;
  home.Write(".claude/settings.json", s.dump());
  json::Value check = Check("host-settings");
  EXPECT_EQ(check["ok"], false);
  EXPECT_THAT(check["message"].get<std::string>(),
              HasSubstr(settings + " disableAllHooks: disableAllHooks is true (Claude Code runs no hooks at all)"));
}

TEST_F(DoctorHost, TheReleaseOnPathAgainstTheFloors) {
  struct Case {
    std::string script;
    bool ok;
    std::string message;  // after "Claude Code " unless it starts with "`"
  };
  const std::string at = " (" + (bin / "claude") + ")";
  const std::string range = " (supported: 2.1.69 to 2.1.358)";
  const Case cases[] = {
      {"echo '2.1.358 (Claude Code)'", true, "2.1.358" + at},
      {"echo '2.1.288 (Claude Code)'", true, "2.1.288" + at},
      {"echo '2.1.1000 (Claude Code)'", true, "2.1.1000" + at + ", newer than the newest tested (2.1.358)"},
      {"echo '2.1.287 (Claude Code)'", false,
       "2.1.287" + at +
           ": below 2.1.288: rules documents load only when a matching file is read, not when one is edited or "
           "written — upgrade Claude Code to 2.1.288 or newer" +
           range},
      {"echo '2.1.100 (Claude Code)'", false,
       "2.1.100" + at +
           ": below 2.1.154: workflows in ~/.claude/workflows do not load; below 2.1.288: rules documents load only "
           "when a matching file is read, not when one is edited or written — upgrade Claude Code to 2.1.288 or "
           "newer" +
           range},
      {"echo '2.1.8 (Claude Code)'", false,
       "2.1.8" + at +
           ": below 2.1.9: additionalContext in PreToolUse output is dropped, so no convention is injected; below "
           "2.1.69: hook events carry no agent_id, so a subagent uses up the main agent's injections; below 2.1.69: "
           "rules documents in ~/.claude/rules do not load; below 2.1.154: workflows in ~/.claude/workflows do not "
           "load; below 2.1.288: rules documents load only when a matching file is read, not when one is edited or "
           "written — upgrade Claude Code to 2.1.288 or newer" +
           range},
      {"echo 'Claude Code'", false, "`" + (bin / "claude") + " --version` printed no version: \"Claude Code\""},
      {"exit 3", false, "`" + (bin / "claude") + " --version` failed: exit status 3"},
  };
  for (const Case& c : cases) {
    FakeHost(c.script);
    json::Value check = Check("host-version");
    EXPECT_EQ(check["ok"], c.ok) << c.script;
    EXPECT_EQ(check["message"], c.message[0] == '`' ? c.message : "Claude Code " + c.message) << c.script;
  }
  ASSERT_FALSE(fs::Remove(bin / "claude"));
  json::Value absent = Check("host-version");
  EXPECT_EQ(absent["ok"], true);
  EXPECT_EQ(absent["message"], "Claude Code not found on PATH — not checked");
}

TEST_F(DoctorHost, AHostThatDoesNotAnswerIsKilledAfterFiveSeconds) {
  FakeHost("echo $$ >'" + (bin / "pid") + "'\nexec sleep 60");
  auto started = std::chrono::steady_clock::now();
  json::Value check = Check("host-version");
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
  EXPECT_EQ(check["ok"], false);
  EXPECT_EQ(check["message"], "`" + (bin / "claude") + " --version` gave no answer within 5 s");
  pid_t pid = std::stoi(fs::ReadFile(bin / "pid").value_or("0"));
  ASSERT_GT(pid, 0);
  EXPECT_NE(kill(pid, 0), 0) << "the child is gone";
}

// The managed settings location is /etc/claude-code, reached here in a
// private mount namespace (an overlay over /etc whose upper layer alone
// holds it), so the machine's /etc never changes.
TEST_F(DoctorHost, ManagedSettingsThatSwitchUserHooksOff) {
  if (geteuid() != 0 || !process::LookPath("unshare")) GTEST_SKIP() << "needs root and unshare";
  fixtures::TempDir ns{"nuv-managed-", "/var/tmp"};
  ASSERT_FALSE(fs::MkdirAll(ns / "etc/managed-settings.d", 0755));
  ASSERT_FALSE(fs::MkdirAll(ns / "upper", 0755));
  ASSERT_FALSE(fs::MkdirAll(ns / "work", 0755));
  auto doctor = [&]() {
    process::Command cmd;
    cmd.argv = {"unshare",
                "-m",
                "--propagation",
                "private",
                "sh",
                "-c",
                "mount -t overlay overlay -o lowerdir=/etc,upperdir=\"$1/upper\",workdir=\"$1/work\" /etc && "
                "mkdir -p /etc/claude-code && mount --bind \"$1/etc\" /etc/claude-code && shift && exec \"$@\"",
                "sh",
                ns.Path(),
                testutil::NuvBinary(),
                "doctor",
                "--json"};
    cmd.dir = home.Path();
    cmd.env_set = {"HOME=" + home.Path(), "NO_NUV_UPDATE_NOTIFIER=1", "PATH=" + bin.Path() + ":/usr/bin:/bin"};
    cmd.err = process::Stream::kCapture;
    process::Outcome out;
    (void)process::Run(cmd, &out);
    auto doc = json::Parse(out.out);
    if (!doc) return json::Value(out.err);
    for (const auto& c : (*doc)["checks"]) {
      if (c["name"] == "managed-settings") return c;
    }
    return json::Value();
  };
  json::Value none = doctor();
  if (none.is_string()) GTEST_SKIP() << "no private mount namespace here: " << none.get<std::string>();
  EXPECT_EQ(none["ok"], true);
  EXPECT_EQ(none["message"], "none in /etc/claude-code");

  ASSERT_FALSE(fs::WriteFile(ns / "etc/managed-settings.json", R"({"allowManagedHooksOnly":false})", 0644));
  ASSERT_FALSE(fs::WriteFile(ns / "etc/managed-settings.d/10-notes.txt", "not read", 0644));
  json::Value on = doctor();
  EXPECT_EQ(on["ok"], true);
  EXPECT_EQ(on["message"], "user hooks allowed (/etc/claude-code/managed-settings.json)");

  ASSERT_FALSE(fs::WriteFile(ns / "etc/managed-settings.json", R"({"allowManagedHooksOnly":true})", 0644));
  ASSERT_FALSE(fs::WriteFile(ns / "etc/managed-settings.d/50-policy.json", R"({"disableAllHooks":true})", 0644));
  ASSERT_FALSE(fs::WriteFile(ns / "etc/managed-settings.d/60-broken.json", "{", 0644));
  json::Value off = doctor();
  EXPECT_EQ(off["ok"], false);
  EXPECT_EQ(off["message"],
            "/etc/claude-code/managed-settings.json: allowManagedHooksOnly is true, so Claude Code runs managed hooks "
            "only, none of nuv's; /etc/claude-code/managed-settings.d/50-policy.json: disableAllHooks is true, so "
            "Claude Code runs no hooks at all; /etc/claude-code/managed-settings.d/60-broken.json: invalid JSON: "
            "unexpected end of JSON input, so Claude Code applies none of its settings — ask this machine's "
            "administrator (nuv never changes managed settings)");
  EXPECT_FALSE(fs::Exists("/etc/claude-code/managed-settings.json")) << "the machine's /etc is untouched";
}

}  // namespace
}  // namespace nuv
