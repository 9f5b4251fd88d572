// nuv doctor against healthy and broken installations in a temporary HOME.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <sstream>

#include "base/fs.h"
#include "base/json.h"
#include "build_info.h"
#include "testutil.h"

namespace nuv {
namespace {

using testutil::RunNuv;
using testutil::TempHome;

class DoctorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    repo_ = home_ / ".claude/nuv";
    home_.Write(".claude/nuv/nuv.yaml", "name: nuv\n");
    ASSERT_FALSE(fs::MkdirAll(repo_ + "/nuv-mcp/wiki", 0755));
    home_.Write(".claude/nuv/nuv-mcp/spec-hooks.json",
                R"({"git_enforce_enabled":true,"git_inject_enabled":false,"db_inject_enabled":true})");
    home_.Write(".claude/nuv/nuv-mcp/golint-rules.json", R"({"post_fix_enabled":true})");
    home_.Write(".claude/nuv/docs/orvane-go-judgment-rules.md", "---\npaths: [\"**/*.go\"]\n---\n# Rules\n");
    testutil::MustRun(home_, {"git", "init", "-q"}, repo_);
    testutil::MustRun(
        home_, {"git", "remote", "add", "origin", std::string("git@") + build::kGitHost + ":orvane/nuv.git"}, repo_);
    ASSERT_FALSE(fs::MkdirAll(home_ / "projects", 0755));
    ASSERT_FALSE(fs::MkdirAll(home_ / ".claude/skills", 0755));
    home_.Write(".config/orvane-nuv/config.json",
                R"({"project_parent_dir":")" + (home_ / "projects") + R"(","repo_path":")" + repo_ + R"("})");
    home_.Write(".claude.json", R"({"mcpServers":{"nuv":{"command":"/bin/sh"}}})");
    bin_ = bin_dir_.Path();
    ASSERT_FALSE(fs::WriteFile(bin_ + "/nuv", "#!/bin/sh\n", 0755));
    ASSERT_FALSE(fs::MkdirAll(home_ / "tmp", 0755));
    WriteSettings(bin_ + "/nuv");
  }

  // The entries registration writes; session_start_exe "" leaves out the
  // SessionStart entry.
  void WriteSettings(const std::string& exe, const std::string& extra_pre = "") { WriteSettings(exe, extra_pre, exe); }
  void WriteSettings(const std::string& exe, const std::string& extra_pre, const std::string& session_start_exe) {
    std::string session_start;
    if (!session_start_exe.empty()) {
      session_start = R"(,"SessionStart":[{"matcher":"compact","hooks":[{"type":"command","command":")" +
                      session_start_exe + R"( hook session-start"}]}])";
    }
    home_.Write(".claude/settings.json",
                R"({"hooks":{"PostToolUse":[{"matcher":"Edit|Write|MultiEdit","hooks":[{"type":"command","command":")" +
                    exe + R"( hook go-lint-post"}]}],"PreToolUse":[)" + extra_pre +
                    R"({"matcher":"Bash|Edit|Write|MultiEdit","hooks":[{"type":"command","command":")" + exe +
                    R"( hook spec-context"}]}])" + session_start + "}}");
  }

  process::Outcome Doctor(const std::vector<std::string>& extra = {}, const std::string& dir = "") {
    std::vector<std::string> args = {"doctor"};
    args.insert(args.end(), extra.begin(), extra.end());
    // TMPDIR elsewhere, so the fake executable under HOME counts as a lasting install.
    testutil::RunOptions opts;
    opts.dir = dir;
    opts.env_set = {"TMPDIR=" + (home_ / "tmp"), "PATH=" + PathWithoutClaude()};
    return RunNuv(home_, args, opts);
  }

  // The machine's PATH without the directories that hold a `claude`, so that
  // a Claude Code installed on this machine stays out of the report.
  static std::string PathWithoutClaude() {
    std::string kept;
    std::stringstream path(getenv("PATH") ? getenv("PATH") : "");
    for (std::string dir; std::getline(path, dir, ':');) {
      if (access((dir + "/claude").c_str(), X_OK) == 0) continue;
      kept += (kept.empty() ? "" : ":") + dir;
    }
    return kept;
  }

  // The message of one check in the JSON report.
  std::string Message(const std::string& name, bool* ok = nullptr) {
    auto r = Doctor({"--json"});
    auto doc = json::Parse(r.out);
    EXPECT_TRUE(doc.Ok()) << r.out;
    for (const auto& c : (*doc)["checks"]) {
      if (c["name"] == name) {
        if (ok) *ok = c["ok"].get<bool>();
        return c.value("message", "");
      }
    }
    ADD_FAILURE() << "no check " << name;
    return "";
  }

  TempHome home_;
  // Hook executables under /tmp count as throw-away builds, so the fake
  // installed binary lives elsewhere.
  fixtures::TempDir bin_dir_{"nuv-doctor-bin-", "/var/tmp"};
  std::string repo_, bin_;
};

TEST_F(DoctorTest, HealthyInstallation) {
  if (fs::Exists("/etc/claude-code")) GTEST_SKIP() << "this machine has managed settings in /etc/claude-code";
  auto r = Doctor({"extra", "words"});
  std::string remote = std::string("git@") + build::kGitHost + ":orvane/nuv.git";
  EXPECT_EQ(
      r.out,
      "[OK ] repo-exists                    " + repo_ +
          "\n"
          "[OK ] repo-remote                    " +
          remote +
          "\n"
          "[OK ] skill-symlinks                 skills not linked (opt-in — run `nuv link-skills`)\n"
          "[OK ] mcp-registration               mcpServers.nuv present\n"
          "[OK ] config                         " +
          (home_ / ".config/orvane-nuv/config.json") +
          "\n"
          "[OK ] edit-guard                     builtin defaults (7 patterns) — add edit-guard-allowlist.json to "
          "customize\n"
          "[OK ] stale-go-hooks                 no retired PreToolUse entries\n"
          "[OK ] go-lint-post-hook              registered, binary executable, fix signal active (post_fix_enabled)\n"
          "[OK ] spec-context-hook              registered, binary executable, enforce on, git-inject off, db-inject "
          "on\n"
          "[OK ] go-rules-file                  not installed — run `nuv rules install`\n"
          "[OK ] orvane-test-mcp                not supported on linux/amd64 (darwin/arm64 only)\n"
          "[OK ] host-settings                  every hook entry loads (" +
          (home_ / ".claude/settings.json") +
          ")\n"
          "[OK ] managed-settings               none in /etc/claude-code\n"
          "[OK ] host-version                   Claude Code not found on PATH — not checked\n"
          "\nAll checks passed.\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.exit_code, 0);
}

TEST_F(DoctorTest, MissingClaudeJSONFailsOneCheckAndTheCommand) {
  ASSERT_FALSE(fs::Remove(home_ / ".claude.json"));
  auto r = Doctor();
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.out.find("[FAIL] mcp-registration               no ~/.claude.json — run `nuv init`\n"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("orvane-test-mcp"), std::string::npos) << "every check still runs";
  EXPECT_NE(r.out.find("\nSome checks failed. See above.\n"), std::string::npos);
  EXPECT_EQ(r.err.rfind("Error: doctor: one or more checks failed\n", 0), 0u) << r.err;
  EXPECT_TRUE(r.err.find("Usage:") != std::string::npos) << r.err;
  const std::string last = "\ndoctor: one or more checks failed\n";
  EXPECT_EQ(r.err.substr(r.err.size() - std::min(r.err.size(), last.size())), last) << r.err;

  auto j = Doctor({"--json"});
  EXPECT_EQ(j.exit_code, 1);
  auto doc = json::Parse(j.out);
  ASSERT_TRUE(doc.Ok()) << j.out;
  EXPECT_EQ((*doc)["ok"], false);
  EXPECT_EQ((*doc)["checks"].size(), 14u);
  EXPECT_EQ(j.out.substr(0, 51), "{\n  \"checks\": [\n    {\n      \"name\": \"repo-exists\",\n");
}

TEST_F(DoctorTest, CheckMessagesOnBrokenInstallations) {
  bool ok = true;
  testutil::MustRun(home_, {"git", "remote", "set-url", "origin", "https://example.com/orvane/nuv.git"}, repo_);
  EXPECT_EQ(Message("repo-remote", &ok), "unexpected remote: https://example.com/orvane/nuv.git");
  EXPECT_FALSE(ok);

  home_.Write(".claude.json", R"({"mcpServers":[]})");
  EXPECT_EQ(Message("mcp-registration", &ok), "mcpServers.nuv missing — run `nuv init`");
  home_.Write(".claude.json", "[1]");
  EXPECT_EQ(Message("mcp-registration"), "~/.claude.json: invalid JSON");

  home_.Write(".config/orvane-nuv/config.json", "{}");
  EXPECT_EQ(Message("config", &ok), "config is empty — run `nuv init`");
  home_.Write(".config/orvane-nuv/config.json", "");
  EXPECT_EQ(Message("config"), "parse config: unexpected end of JSON input");
  ASSERT_FALSE(fs::Remove(home_ / ".config/orvane-nuv/config.json"));
  EXPECT_EQ(Message("config"), "not found — run `nuv init`");
  ASSERT_FALSE(fs::RemoveAll(repo_ + "/.git"));
  EXPECT_EQ(Message("repo-exists", &ok), repo_ + " not found — run `nuv init`") << "default repo path";
  EXPECT_FALSE(ok);
}

// ~/.claude.json is read under the cap of Claude Code's files: beyond it the
// file is reported as an unreadable one, never read or parsed whole.
TEST_F(DoctorTest, ClaudeJSONOverItsCapIsReportedAsUnreadable) {
  std::string text = R"({"mcpServers":{"nuv":{"command":"/bin/sh"}}})";
  text.resize(size_t{64} << 20, ' ');
  home_.Write(".claude.json", text);
  bool ok = false;
  EXPECT_EQ(Message("mcp-registration", &ok), "mcpServers.nuv present");
  EXPECT_TRUE(ok);
  text += ' ';
  home_.Write(".claude.json", text);
  EXPECT_EQ(Message("mcp-registration", &ok), "no ~/.claude.json — run `nuv init`");
  EXPECT_FALSE(ok);
}

TEST_F(DoctorTest, EditGuardSources) {
  home_.Write(".claude/nuv/edit-guard-allowlist.json", R"({"version":"3","patterns":[]})");
  EXPECT_EQ(Message("edit-guard"), "v3 (0 patterns)");
  home_.Write(".claude/nuv/edit-guard-allowlist.json", "[1, 2]");
  bool ok = true;
  EXPECT_EQ(Message("edit-guard", &ok), "edit-guard-allowlist.json is malformed — using builtin defaults");
  EXPECT_FALSE(ok);
}

TEST_F(DoctorTest, HookEntries) {
  bool ok = true;
  WriteSettings(
      bin_ + "/nuv",
      R"({"matcher":"Edit","hooks":[{"type":"command","command":"/old/nuv hook go-rules"},{"type":"command","command":"/old/nuv hook go-lint"}]},)");
  EXPECT_EQ(Message("stale-go-hooks", &ok),
            "retired PreToolUse entries still registered (/old/nuv hook go-rules; /old/nuv hook go-lint) — run `nuv "
            "update` to migrate");
  EXPECT_FALSE(ok);

  WriteSettings(home_ / "tmp/nuv");
  EXPECT_EQ(Message("go-lint-post-hook", &ok),
            "registered command broken (temp-dir binary will not survive cleanup) — run `nuv register-go-lint`");
  EXPECT_FALSE(ok);

  WriteSettings(bin_ + "/absent");
  EXPECT_EQ(Message("spec-context-hook"),
            "registered command broken (binary missing) — run `nuv register-spec-context`");
  chmod((bin_ + "/nuv").c_str(), 0644);
  WriteSettings(bin_ + "/nuv");
  EXPECT_EQ(Message("go-lint-post-hook"),
            "registered command broken (binary not executable) — run `nuv register-go-lint`");
  chmod((bin_ + "/nuv").c_str(), 0755);

  // A path with a space is written single-quoted and read back unquoted.
  ASSERT_FALSE(fs::MkdirAll(bin_ + "/my bin", 0755));
  ASSERT_FALSE(fs::WriteFile(bin_ + "/my bin/nuv", "#!/bin/sh\n", 0755));
  WriteSettings("'" + bin_ + "/my bin/nuv'");
  EXPECT_EQ(Message("go-lint-post-hook", &ok), "registered, binary executable, fix signal active (post_fix_enabled)");
  EXPECT_TRUE(ok);

  WriteSettings(bin_ + "/nuv");
  home_.Write(".claude/nuv/nuv-mcp/golint-rules.json", R"({"post_fix_enabled":false})");
  EXPECT_EQ(Message("go-lint-post-hook"),
            "registered, binary executable, fix signal disabled (post_fix_enabled=false)");
  home_.Write(".claude/nuv/nuv-mcp/golint-rules.json", "[]");
  EXPECT_EQ(Message("go-lint-post-hook"), "registered, binary executable, fix signal OFF (rules config malformed)");
  ASSERT_FALSE(fs::Remove(repo_ + "/nuv-mcp/golint-rules.json"));
  EXPECT_EQ(Message("go-lint-post-hook"), "registered, binary executable, fix signal OFF (no rules config)");

  home_.Write(".config/orvane-nuv/config.json",
              R"({"project_parent_dir":")" + (home_ / "gone") + R"(","repo_path":")" + repo_ + R"("})");
  home_.Write(".claude/nuv/nuv-mcp/spec-hooks.json", "{");
  EXPECT_EQ(Message("spec-context-hook", &ok), "registered, binary executable; registered but ProjectParentDir " +
                                                   (home_ / "gone") +
                                                   " does not exist — hook is inert; spec-hooks.json is malformed");
  EXPECT_FALSE(ok);

  home_.Write(".config/orvane-nuv/config.json",
              R"({"project_parent_dir":")" + (home_ / "projects") + R"(","repo_path":")" + repo_ + R"("})");
  home_.Write(".claude/nuv/nuv-mcp/spec-hooks.json", "{}");
  WriteSettings(bin_ + "/nuv", "", "");
  EXPECT_EQ(Message("spec-context-hook", &ok),
            "registered, binary executable; SessionStart entry `hook session-start` missing — conventions are not "
            "injected again after a compaction, run `nuv register-spec-context`");
  EXPECT_FALSE(ok);
  WriteSettings(bin_ + "/nuv", "", bin_ + "/absent");
  EXPECT_EQ(Message("spec-context-hook", &ok),
            "registered, binary executable; session-start command broken (binary missing) — run `nuv "
            "register-spec-context`");
  EXPECT_FALSE(ok);

  home_.Write(".claude/settings.json", "{}");
  EXPECT_EQ(Message("spec-context-hook", &ok), "not registered — run `nuv register-spec-context`");
  EXPECT_TRUE(ok);
  EXPECT_EQ(Message("go-lint-post-hook"), "not registered — run `nuv register-go-lint`");
}

// A settings file Claude Code cannot use (it ignores it, and every hook in
// it) fails the hook checks with the file and the reason, whatever the file
// would otherwise hold.
TEST_F(DoctorTest, UnusableSettingsFailTheHookChecks) {
  const std::string file = home_ / ".claude/settings.json";
  struct Case {
    const char* name;
    std::function<void()> make;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {"unparseable", [&] { home_.Write(".claude/settings.json", R"({"hooks": {)"); },
       file + ": invalid JSON: unexpected end of JSON input"},
      {"not an object", [&] { home_.Write(".claude/settings.json", "[]"); },
       file + ": invalid JSON: json: cannot unmarshal array into Go value of type map[string]interface {}"},
      {"unreadable", [&] { ASSERT_EQ(mkfifo(file.c_str(), 0600), 0); }, "read " + file + ": not a regular file"},
      // A sparse file: its size alone is over what the program reads of Claude Code's files.
      {"oversized", [&] { ASSERT_EQ(truncate(file.c_str(), (off_t{64} << 20) + 1), 0); },
       "read " + file + ": file too large"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteSettings(bin_ + "/nuv");
    if (std::string(c.name) != "oversized") {
      ASSERT_FALSE(fs::Remove(file));
    }
    c.make();
    auto r = Doctor();
    EXPECT_EQ(r.exit_code, 1);
    const std::string why =
        c.reason + " — Claude Code ignores this file, so none of its hooks run; repair or remove it";
    for (const char* check : {"stale-go-hooks", "go-lint-post-hook", "spec-context-hook"}) {
      char head[64];
      std::snprintf(head, sizeof head, "[FAIL] %-30s ", check);
      EXPECT_NE(r.out.find(head + why + "\n"), std::string::npos) << r.out;
    }
    EXPECT_NE(r.out.find("\nSome checks failed. See above.\n"), std::string::npos);
    ASSERT_FALSE(fs::Remove(file));
  }
}

TEST_F(DoctorTest, HookEntriesAreFoundAsRegistrationRecognisesThem) {
  // Registration trims the command and ignores case; the doctor reads the entry the same way.
  home_.Write(
      ".claude/settings.json",
      R"({"hooks":{"PostToolUse":[{"matcher":"Edit|Write|MultiEdit","hooks":[{"type":"command","command":")" + bin_ +
          R"(/nuv HOOK GO-LINT-POST \n"}]}],"PreToolUse":[{"matcher":"Edit","hooks":[{"command":"/old/nuv hook go-rules "}]}]}})");
  bool ok = false;
  EXPECT_EQ(Message("go-lint-post-hook", &ok), "registered, binary executable, fix signal active (post_fix_enabled)");
  EXPECT_TRUE(ok);
  EXPECT_EQ(Message("stale-go-hooks", &ok),
            "retired PreToolUse entries still registered (/old/nuv hook go-rules ) — run `nuv update` to migrate");
  EXPECT_FALSE(ok);
}

TEST_F(DoctorTest, RulesLinks) {
  bool ok = true;
  ASSERT_FALSE(fs::MkdirAll(home_ / ".claude/rules", 0755));
  home_.Write("elsewhere/rules.md", "---\npaths: [\"**/*.go\"]\n---\n");
  ASSERT_EQ(symlink((home_ / "elsewhere/rules.md").c_str(), (home_ / ".claude/rules/orvane-go.md").c_str()), 0);
  EXPECT_EQ(Message("go-rules-file", &ok), "user scope: link destination outside the nuv repo (" +
                                               (home_ / "elsewhere/rules.md") + ") — run `nuv rules install`");
  EXPECT_FALSE(ok);

  ASSERT_FALSE(fs::Remove(home_ / ".claude/rules/orvane-go.md"));
  home_.Write(".claude/rules/orvane-go.md", "a regular file is not ours");
  EXPECT_EQ(Message("go-rules-file", &ok), "not installed — run `nuv rules install`");
  EXPECT_TRUE(ok);

  ASSERT_FALSE(fs::Remove(home_ / ".claude/rules/orvane-go.md"));
  std::string doc = repo_ + "/docs/orvane-go-judgment-rules.md";
  ASSERT_EQ(symlink(doc.c_str(), (home_ / ".claude/rules/orvane-go.md").c_str()), 0);
  EXPECT_EQ(Message("go-rules-file"), "linked (user scope)");

  home_.Write(".claude/nuv/docs/orvane-go-judgment-rules.md", "---\npaths:\n  - \"**/*.go\"\n---\n");
  EXPECT_EQ(
      Message("go-rules-file"),
      "user scope: doc missing `paths` frontmatter (Claude Code will not lazy-load it) — run `nuv rules install`");

  ASSERT_FALSE(fs::Remove(doc));
  EXPECT_EQ(Message("go-rules-file"), "user scope: broken link (doc missing at " + doc + ") — run `nuv rules install`");
}

TEST_F(DoctorTest, SkillLinks) {
  ASSERT_FALSE(fs::Remove(home_ / ".claude/skills"));
  EXPECT_EQ(Message("skill-symlinks"), "skills not linked — run `nuv unlink-skills` to clean up stale symlinks");

  ASSERT_FALSE(fs::MkdirAll(repo_ + "/.claude/skills/alpha", 0755));
  home_.Write(".claude/nuv/.claude/skills/alpha/SKILL.md", "---\ndescription: a\n---\n");
  ASSERT_FALSE(fs::MkdirAll(home_ / ".claude/skills", 0755));
  ASSERT_EQ(symlink((repo_ + "/.claude/skills/alpha").c_str(), (home_ / ".claude/skills/alpha").c_str()), 0);
  EXPECT_EQ(Message("skill-symlinks"), "all symlinks valid (auto-detected — run `nuv link-skills` to persist)");
}

}  // namespace
}  // namespace nuv
