// `nuv doctor --fix` on a real installation made by `nuv init` from the demo
// kit, after other programs damaged it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <tuple>

#include "base/fs.h"
#include "base/json.h"
#include "base/process.h"
#include "kit_repo.h"
#include "testutil.h"

namespace nuv {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;
using testutil::RunNuv;
using testutil::TempHome;

class DoctorFix : public ::testing::Test {
 public:
  void SetUp() override {
    std::string upstream = testutil::MakeKitUpstream(home);
    testutil::WriteGitConfig(home, testutil::InsteadOf(upstream, testutil::SSHRepoURL()));
    auto r = RunNuv(home, {"init", "--yes", "--link-skills", "--register-mcp"});
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    // Without the URL mapping the remote reads as the Git server's own URL.
    testutil::WriteGitConfig(home);
    ASSERT_FALSE(fs::MkdirAll(home / "workspace/orvane", 0755));
    repo = home / ".claude/nuv";
    settings = home / ".claude/settings.json";
    bin = testutil::NuvBinary();
    auto healthy = RunNuv(home, {"doctor"});
    ASSERT_EQ(healthy.exit_code, 0) << healthy.out << healthy.err;
  }

  // doctor with standard input closed.
  process::Outcome Doctor(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
    process::Command cmd;
    cmd.argv = {"/bin/sh", "-c", "exec \"$0\" \"$@\" <&-", bin, "doctor"};
    cmd.argv.insert(cmd.argv.end(), args.begin(), args.end());
    cmd.dir = home.Path();
    cmd.env_set = {"HOME=" + home.Path(), "NO_NUV_UPDATE_NOTIFIER=1"};
    cmd.env_set.insert(cmd.env_set.end(), env.begin(), env.end());
    cmd.err = process::Stream::kCapture;
    cmd.timeout = std::chrono::seconds(60);
    process::Outcome out;
    (void)process::Run(cmd, &out);
    return out;
  }

  json::Value ReadJSON(const std::string& rel) {
    auto v = json::Parse(home.Read(rel));
    EXPECT_TRUE(v.Ok()) << rel;
    return v.Ok() ? *v : json::Value();
  }

  std::vector<std::string> Backups(const std::string& rel) {
    std::vector<std::string> found;
    std::filesystem::path file(home / rel);
    std::string name = file.filename().string() + ".nuv-backup-";
    for (const auto& e : std::filesystem::directory_iterator(file.parent_path())) {
      if (e.path().filename().string().rfind(name, 0) == 0) found.push_back(e.path().string());
    }
    return found;
  }

  std::string Link(const std::string& rel) { return fs::Readlink(home / rel).value_or(""); }

  // Another process takes the advisory lock at lock_path and, once it holds
  // it, runs then() and exits with its result, the lock going with it. The
  // holder's pid, or -1 when it could not take the lock.
  static pid_t HoldLock(const std::string& lock_path, const std::function<int()>& then) {
    int ready[2];
    if (pipe(ready) != 0) return -1;
    const pid_t holder = fork();
    if (holder == 0) {
      int fd = open(lock_path.c_str(), O_RDWR | O_CREAT, 0600);
      if (fd < 0 || flock(fd, LOCK_EX) != 0 || write(ready[1], "x", 1) != 1) _exit(1);
      _exit(then());
    }
    close(ready[1]);
    char c;
    const bool held = read(ready[0], &c, 1) == 1;
    close(ready[0]);
    return held ? holder : -1;
  }

  // Every entry below HOME: kind, bytes or link target, modification time.
  std::map<std::string, std::string> Snapshot() {
    std::map<std::string, std::string> snap;
    namespace stdfs = std::filesystem;
    for (auto it = stdfs::recursive_directory_iterator(home.Path()); it != stdfs::recursive_directory_iterator();
         ++it) {
      struct stat st {};
      lstat(it->path().c_str(), &st);
      const struct timespec mtime = fs::Lstat(it->path().string()).value_or(fs::FileInfo{}).mtime;
      std::string state =
          std::to_string(st.st_mode) + "@" + std::to_string(mtime.tv_sec) + "." + std::to_string(mtime.tv_nsec) + ":";
      if (it->is_symlink()) {
        state += fs::Readlink(it->path().string()).value_or("?");
      } else if (it->is_regular_file()) {
        state += fs::ReadFile(it->path().string()).value_or("?");
      }
      snap[it->path().string()] = state;
    }
    return snap;
  }

  std::string HookLine(const char* check, const char* subcommand) {
    return std::string("fixed ") + check + ": registered " + bin + " " + subcommand + " in " + settings + "\n";
  }

  TempHome home;
  std::string repo, settings, bin;
};

// One kind of damage, what --fix says it did, and what must hold afterwards.
struct Damage {
  const char* name;
  std::function<void(DoctorFix&)> damage;
  std::function<std::vector<std::pair<std::string, std::string>>(DoctorFix&)> fixed;  // check, action
  std::function<void(DoctorFix&)> verify;
};

std::vector<Damage> Damages() {
  const std::string env_and_status = R"({"env":{"A":"1"},"statusLine":{"type":"command","command":"status.sh"}})";
  auto hooks_back = [](DoctorFix& t) {
    json::Value s = t.ReadJSON(".claude/settings.json");
    EXPECT_EQ(s["hooks"]["PostToolUse"][0]["hooks"][0]["command"], t.bin + " hook go-lint-post");
    EXPECT_EQ(s["hooks"]["PreToolUse"][0]["hooks"][0]["command"], t.bin + " hook spec-context");
    EXPECT_EQ(s["hooks"]["SessionStart"][0]["hooks"][0]["command"], t.bin + " hook session-start");
    EXPECT_EQ(s["hooks"]["SessionStart"][0]["matcher"], "compact");
  };
  auto hook_fixes = [](DoctorFix& t) {
    return std::vector<std::pair<std::string, std::string>>{
        {"go-lint-post-hook", "registered " + t.bin + " hook go-lint-post in " + t.settings},
        {"spec-context-hook", "registered " + t.bin + " hook spec-context in " + t.settings},
    };
  };
  return {
      {"settings rewritten without hooks", [=](DoctorFix& t) { t.home.Write(".claude/settings.json", env_and_status); },
       hook_fixes,
       [=](DoctorFix& t) {
         hooks_back(t);
         json::Value s = t.ReadJSON(".claude/settings.json");
         EXPECT_EQ(s["env"], json::Parse(R"({"A":"1"})").value());
         EXPECT_EQ(s["statusLine"]["command"], "status.sh");
         std::vector<std::string> backups = t.Backups(".claude/settings.json");
         bool damaged_kept = false;
         for (const std::string& b : backups) {
           auto backup = json::Parse(fs::ReadFile(b).value_or(""));
           damaged_kept = damaged_kept || (backup.Ok() && *backup == json::Parse(env_and_status).value());
         }
         EXPECT_TRUE(damaged_kept) << "a backup holds the damaged file";
       }},
      {"settings emptied", [](DoctorFix& t) { t.home.Write(".claude/settings.json", "{}"); }, hook_fixes, hooks_back},
      {"settings deleted", [](DoctorFix& t) { ASSERT_FALSE(fs::Remove(t.settings)); }, hook_fixes, hooks_back},
      {"mcp entry lost",
       [](DoctorFix& t) {
         t.home.Write(".claude.json", R"({"numStartups":3,"mcpServers":{"other":{"command":"o"}}})");
       },
       [](DoctorFix& t) {
         return std::vector<std::pair<std::string, std::string>>{
             {"mcp-registration", "registered mcpServers.nuv in " + (t.home / ".claude.json")}};
       },
       [](DoctorFix& t) {
         json::Value c = t.ReadJSON(".claude.json");
         EXPECT_EQ(c["numStartups"], 3);
         EXPECT_EQ(c["mcpServers"]["other"]["command"], "o");
         EXPECT_EQ(c["mcpServers"]["nuv"]["cwd"], t.repo);
       }},
      {"skill links deleted and dangling",
       [](DoctorFix& t) {
         ASSERT_FALSE(fs::Remove(t.home / ".claude/skills/go-testing"));
         ASSERT_FALSE(fs::Remove(t.home / ".claude/workflows/ship-feature.js"));
         ASSERT_FALSE(fs::Symlink(t.repo + "/.claude/skills/retired", t.home / ".claude/skills/retired"));
         ASSERT_FALSE(fs::Symlink("/nowhere/else", t.home / ".claude/skills/foreign"));
         ASSERT_FALSE(fs::MkdirAll(t.home / ".claude/skills/mine", 0755));
       },
       [](DoctorFix&) {
         return std::vector<std::pair<std::string, std::string>>{
             {"skill-symlinks", "linked go-testing, ship-feature.js; removed dangling retired"}};
       },
       [](DoctorFix& t) {
         EXPECT_EQ(t.Link(".claude/skills/go-testing"), t.repo + "/.claude/skills/go-testing");
         EXPECT_EQ(t.Link(".claude/workflows/ship-feature.js"), t.repo + "/.claude/workflows/ship-feature.js");
         EXPECT_FALSE(fs::Lstat(t.home / ".claude/skills/retired").Ok());
         EXPECT_EQ(t.Link(".claude/skills/foreign"), "/nowhere/else");
         EXPECT_TRUE(fs::Exists(t.home / ".claude/skills/mine"));
       }},
      {"rules link broken",
       [](DoctorFix& t) {
         ASSERT_FALSE(fs::Remove(t.home / ".claude/rules/orvane-go.md"));
         ASSERT_FALSE(fs::Symlink(t.repo + "/docs/moved.md", t.home / ".claude/rules/orvane-go.md"));
       },
       [](DoctorFix& t) {
         std::string link = t.home / ".claude/rules/orvane-go.md";
         return std::vector<std::pair<std::string, std::string>>{
             {"go-rules-file", "re-linked " + link + " -> " + t.repo + "/docs/orvane-go-judgment-rules.md"}};
       },
       [](DoctorFix& t) {
         EXPECT_EQ(t.Link(".claude/rules/orvane-go.md"), t.repo + "/docs/orvane-go-judgment-rules.md");
       }},
      {"session-start entry removed",
       [](DoctorFix& t) {
         json::Value s = t.ReadJSON(".claude/settings.json");
         s["hooks"].erase("SessionStart");
         t.home.Write(".claude/settings.json", s.dump());
       },
       [](DoctorFix& t) {
         return std::vector<std::pair<std::string, std::string>>{
             {"spec-context-hook", "registered " + t.bin + " hook spec-context in " + t.settings}};
       },
       hooks_back},
      {"retired hook entries",
       [](DoctorFix& t) {
         json::Value s = t.ReadJSON(".claude/settings.json");
         s["hooks"]["PreToolUse"].push_back(
             json::Parse(
                 R"({"matcher":"Edit|Write|MultiEdit","hooks":[{"type":"command","command":"/old/nuv hook go-lint"}]})")
                 .value());
         s["hooks"]["PreToolUse"].push_back(
             json::Parse(R"({"matcher":"Bash","hooks":[{"type":"command","command":"/old/nuv hook go-rules"}]})")
                 .value());
         t.home.Write(".claude/settings.json", s.dump());
       },
       [](DoctorFix&) {
         return std::vector<std::pair<std::string, std::string>>{
             {"stale-go-hooks", "removed retired PreToolUse entries (/old/nuv hook go-rules; /old/nuv hook go-lint)"}};
       },
       [](DoctorFix& t) {
         json::Value s = t.ReadJSON(".claude/settings.json");
         EXPECT_EQ(s["hooks"]["PreToolUse"].size(), 1u) << s.dump();
       }},
  };
}

class DoctorFixDamage : public DoctorFix, public ::testing::WithParamInterface<std::tuple<size_t, bool>> {};

TEST_P(DoctorFixDamage, IsRepaired) {
  const auto [index, json_mode] = GetParam();
  const Damage d = Damages()[index];
  SCOPED_TRACE(d.name);
  d.damage(*this);
  auto r = Doctor(json_mode ? std::vector<std::string>{"--fix", "--json"} : std::vector<std::string>{"--fix"});
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(r.err, "");
  auto want = d.fixed(*this);
  if (json_mode) {
    auto doc = json::Parse(r.out);
    ASSERT_TRUE(doc.Ok()) << r.out;
    json::Value fixed = json::Value::array();
    for (const auto& [check, action] : want) fixed.push_back(json::Value{{"check", check}, {"action", action}});
    EXPECT_EQ((*doc)["fixed"], fixed) << r.out;
    EXPECT_EQ((*doc)["ok"], true);
    EXPECT_EQ((*doc)["checks"].size(), 14u);
  } else {
    std::string lines;
    for (const auto& [check, action] : want) lines += "fixed " + check + ": " + action + "\n";
    EXPECT_THAT(r.out, StartsWith(lines + "[OK ] repo-exists "));
    EXPECT_THAT(r.out, HasSubstr("\nAll checks passed.\n"));
  }
  d.verify(*this);
}

INSTANTIATE_TEST_SUITE_P(Damages, DoctorFixDamage,
                         ::testing::Combine(::testing::Range(size_t{0}, Damages().size()), ::testing::Bool()));

TEST_F(DoctorFix, SecondRunChangesNothing) {
  home.Write(".claude/settings.json", "{}");
  home.Write(".claude.json", "{}");
  ASSERT_FALSE(fs::Remove(home / ".claude/skills/go-testing"));
  ASSERT_FALSE(fs::Remove(home / ".claude/rules/orvane-go.md"));
  ASSERT_FALSE(fs::Symlink(repo + "/docs/moved.md", home / ".claude/rules/orvane-go.md"));
  auto first = Doctor({"--fix"});
  ASSERT_EQ(first.exit_code, 0) << first.out << first.err;
  ASSERT_THAT(first.out, StartsWith("fixed skill-symlinks: linked go-testing\n"));

  auto before = Snapshot();
  auto second = Doctor({"--fix"});
  EXPECT_EQ(second.exit_code, 0) << second.out << second.err;
  EXPECT_THAT(second.out, StartsWith("nothing to fix\n[OK ] repo-exists "));
  auto third = Doctor({"--fix", "--json"});
  EXPECT_EQ(third.exit_code, 0);
  EXPECT_THAT(third.out, HasSubstr("\n  \"fixed\": [],\n  \"ok\": true\n}\n"));
  EXPECT_EQ(Snapshot(), before) << "no file changed, no backup added";
}

TEST_F(DoctorFix, WithoutFixTheDocumentHasNoFixedMember) {
  auto r = Doctor({"--json"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_THAT(r.out, Not(HasSubstr("\"fixed\"")));
  auto t = Doctor({});
  EXPECT_THAT(t.out, StartsWith("[OK ] repo-exists "));
}

TEST_F(DoctorFix, RecordWithoutMCPLeavesClaudeJSONAlone) {
  json::Value cfg = ReadJSON(".config/orvane-nuv/config.json");
  cfg["mcp_registered"] = false;
  home.Write(".config/orvane-nuv/config.json", cfg.dump(2) + "\n");
  home.Write(".claude.json", R"({"mcpServers":{}})");
  for (const char* mode : {"text", "json"}) {
    SCOPED_TRACE(mode);
    auto r = Doctor(std::string(mode) == "json" ? std::vector<std::string>{"--fix", "--json"}
                                                : std::vector<std::string>{"--fix"});
    EXPECT_EQ(r.exit_code, 1);
    if (std::string(mode) == "json") {
      EXPECT_EQ((*json::Parse(r.out))["fixed"], json::Value::array());
    } else {
      EXPECT_THAT(r.out, StartsWith("nothing to fix\n"));
      EXPECT_THAT(r.out, HasSubstr("[FAIL] mcp-registration               mcpServers.nuv missing — run `nuv init`\n"));
    }
    EXPECT_EQ(home.Read(".claude.json"), R"({"mcpServers":{}})");
    EXPECT_TRUE(Backups(".claude.json").empty());
  }
}

TEST_F(DoctorFix, MissingRepoWritesNothing) {
  home.Write(".claude/settings.json", "{}");
  ASSERT_FALSE(fs::RemoveAll(repo));
  auto before = Snapshot();
  auto r = Doctor({"--fix"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_THAT(r.out, StartsWith("nothing to fix\n[FAIL] repo-exists                    " + repo +
                                " not found — run `nuv init`\n"));
  EXPECT_THAT(r.err, HasSubstr("doctor: one or more checks failed"));
  auto j = Doctor({"--fix", "--json"});
  EXPECT_EQ(j.exit_code, 1);
  EXPECT_EQ((*json::Parse(j.out))["fixed"], json::Value::array());
  EXPECT_EQ(Snapshot(), before);
}

TEST_F(DoctorFix, MissingRulesLinkIsNotInstalled) {
  ASSERT_FALSE(fs::Remove(home / ".claude/rules/orvane-go.md"));
  auto r = Doctor({"--fix"});
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_THAT(r.out, StartsWith("nothing to fix\n"));
  EXPECT_THAT(r.out, HasSubstr("[OK ] go-rules-file                  not installed — run `nuv rules install`\n"));
  EXPECT_FALSE(fs::Lstat(home / ".claude/rules/orvane-go.md").Ok());
}

TEST_F(DoctorFix, RefusedExecutableIsReportedAndOtherRepairsStillRun) {
  home.Write(".claude/settings.json", R"({"env":{"A":"1"}})");
  home.Write(".claude.json", "{}");
  // The running executable now lies below the temporary directory.
  std::string tmpdir = std::filesystem::path(bin).parent_path().parent_path().string();
  auto r = Doctor({"--fix"}, {"TMPDIR=" + tmpdir});
  EXPECT_EQ(r.exit_code, 1) << "the checks pass, but repairs could not be made";
  EXPECT_THAT(r.err, HasSubstr("doctor: one or more repairs could not be made"));
  const std::string refused =
      "refusing to register " + bin + " as a hook command: temp-dir binary will not survive cleanup";
  EXPECT_THAT(r.out, StartsWith("fixed mcp-registration: registered mcpServers.nuv in " + (home / ".claude.json") +
                                "\ncould not fix go-lint-post-hook: " + refused +
                                "\ncould not fix spec-context-hook: " + refused + "\n"));
  EXPECT_EQ(home.Read(".claude/settings.json"), R"({"env":{"A":"1"}})");

  auto j = Doctor({"--fix", "--json"}, {"TMPDIR=" + tmpdir});
  EXPECT_EQ(j.exit_code, 1);
  auto doc = json::Parse(j.out);
  ASSERT_TRUE(doc.Ok()) << j.out;
  EXPECT_EQ(
      (*doc)["fixed"],
      json::Parse(R"([{"check":"go-lint-post-hook","action":"register the go-lint-post hook","error":")" + refused +
                  R"("},{"check":"spec-context-hook","action":"register the spec-context hook","error":")" + refused +
                  R"("}])")
          .value());
}

// Repairs that cannot be made end the command with status 1: a settings
// file that is not JSON (its checks fail too), and one whose lock another
// process holds beyond the wait (its checks pass: nothing is registered).
TEST_F(DoctorFix, RepairsThatCannotBeMadeFailTheCommand) {
  const std::string settings_path = home / ".claude/settings.json";
  home.Write(".claude/settings.json", "{\"hooks\": ");
  auto r = Doctor({"--fix"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_THAT(r.out, HasSubstr("could not fix go-lint-post-hook: " + settings_path + ": invalid JSON: "));
  EXPECT_THAT(r.out, HasSubstr("[FAIL] go-lint-post-hook              " + settings_path + ": invalid JSON: "));
  EXPECT_EQ(home.Read(".claude/settings.json"), "{\"hooks\": ");

  home.Write(".claude/settings.json", "{}");
  // Another process holds the lock until it is killed.
  const pid_t holder = HoldLock(settings_path + ".lock", [] {
    pause();
    return 0;
  });
  ASSERT_GT(holder, 0);
  auto locked = Doctor({"--fix"});
  kill(holder, SIGKILL);
  waitpid(holder, nullptr, 0);
  EXPECT_EQ(locked.exit_code, 1) << locked.out;
  EXPECT_THAT(locked.out,
              HasSubstr("could not fix go-lint-post-hook: another nuv invocation is holding the install lock at " +
                        settings_path + ".lock (waited 3s)\n"));
  EXPECT_THAT(locked.out, HasSubstr("All checks passed."));
  EXPECT_THAT(locked.err, HasSubstr("doctor: one or more repairs could not be made"));
}

// The skill repair follows the record as it is once its lock is free: an
// unlink-skills that holds the lock while doctor starts is not undone.
TEST_F(DoctorFix, SkillRepairWaitsForTheRecordsLockAndReadsItAgain) {
  const std::string record = home / ".config/orvane-nuv/config.json";
  ASSERT_FALSE(fs::Remove(home / ".claude/skills/go-testing"));
  json::Value unlinked = ReadJSON(".config/orvane-nuv/config.json");
  unlinked["skills_linked"] = false;
  const pid_t holder = HoldLock(record + ".lock", [&] {
    usleep(1000 * 1000);  // doctor starts meanwhile and reads the record as it was
    return fs::WriteFile(record, unlinked.dump(2) + "\n", 0644) ? 1 : 0;
  });
  ASSERT_GT(holder, 0);
  auto r = Doctor({"--fix"});
  int status = 0;
  waitpid(holder, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_THAT(r.out, Not(HasSubstr("linked go-testing"))) << r.out;
  EXPECT_FALSE(fs::Lstat(home / ".claude/skills/go-testing").Ok());
}

// The empty lock file earlier versions of nuv left beside ~/.claude.json
// breaks Claude Code's own lock: doctor reports it, --fix removes it, and
// anything else at that path is not nuv's to remove.
TEST_F(DoctorFix, LeftoverLockFileBesideClaudeJSON) {
  const std::string lock = home / ".claude.json.lock";
  home.Write(".claude.json.lock", "");
  auto r = Doctor({});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_THAT(r.out,
              HasSubstr("[FAIL] mcp-registration               mcpServers.nuv present; leftover lock file " + lock +
                        " from an earlier nuv breaks Claude Code's lock on ~/.claude.json — run `nuv doctor --fix`\n"));
  auto fixed = Doctor({"--fix"});
  EXPECT_EQ(fixed.exit_code, 0) << fixed.out << fixed.err;
  EXPECT_THAT(fixed.out, StartsWith("fixed mcp-registration: removed leftover lock file " + lock + "\n"));
  EXPECT_THAT(fixed.out, HasSubstr("[OK ] mcp-registration               mcpServers.nuv present\n"));
  EXPECT_FALSE(fs::Lstat(lock).Ok());

  for (const char* kind : {"file with content", "directory"}) {
    SCOPED_TRACE(kind);
    if (std::string(kind) == "directory") {
      ASSERT_EQ(mkdir(lock.c_str(), 0755), 0);
    } else {
      home.Write(".claude.json.lock", "someone's");
    }
    auto left = Doctor({"--fix"});
    EXPECT_THAT(left.out, StartsWith("nothing to fix\n"));
    EXPECT_THAT(left.out, HasSubstr("[OK ] mcp-registration               mcpServers.nuv present\n"));
    EXPECT_TRUE(fs::Lstat(lock).Ok());
    ASSERT_FALSE(fs::RemoveAll(lock));
  }
}

TEST_F(DoctorFix, HelpShowsFix) {
  auto r = RunNuv(home, {"doctor", "--help"});
  EXPECT_THAT(r.out, HasSubstr("--fix"));
  auto c = RunNuv(home, {"completion", "bash"});
  EXPECT_THAT(c.out, HasSubstr("--fix"));
}

}  // namespace
}  // namespace nuv
