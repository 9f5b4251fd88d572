#include "registrar/lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/env.h"
#include "base/fs.h"
#include "registrar/hooks.h"
#include "registrar/mutate.h"
#include "registrar/test_support.h"

namespace nuv::registrar {
namespace {

using testing::ReadText;
using testing::TempDir;
using testing::WriteText;
using Clock = std::chrono::steady_clock;

// Another process holding the advisory lock: for hold_ms, or until Release().
class LockHolder {
 public:
  LockHolder(const std::string& lock_path, int hold_ms) {
    int ready[2];
    int release[2];
    if (pipe(ready) != 0 || pipe(release) != 0) std::abort();
    pid_ = fork();
    if (pid_ == 0) {
      close(ready[0]);
      close(release[1]);
      int fd = open(lock_path.c_str(), O_RDWR | O_CREAT, 0600);
      if (fd < 0 || flock(fd, LOCK_EX) != 0) _exit(1);
      if (write(ready[1], "x", 1) != 1) _exit(1);
      if (hold_ms > 0) {
        usleep(static_cast<useconds_t>(hold_ms) * 1000);
      } else {
        char c;
        (void)!read(release[0], &c, 1);
      }
      _exit(0);
    }
    close(ready[1]);
    close(release[0]);
    release_fd_ = release[1];
    char c;
    if (read(ready[0], &c, 1) != 1) std::abort();
    close(ready[0]);
  }
  ~LockHolder() { Release(); }
  void Release() {
    if (pid_ <= 0) return;
    close(release_fd_);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int release_fd_ = -1;
};

Error Touch(const std::string& path) {
  return mutateJSONAtomic(path, [](json::Value& root) -> Error {
    root["touched"] = true;
    return {};
  });
}

TEST(AcquireFlock, FailsAfterTheWaitWhileAnotherProcessHoldsTheLock) {
  TempDir dir;
  std::string t = dir / "settings.json";
  WriteText(t, "{\"user\":1}");
  LockHolder holder(t + ".lock", 0);
  auto start = Clock::now();
  Error err = Touch(t);
  auto waited = Clock::now() - start;
  EXPECT_EQ(err.Text(), "another nuv invocation is holding the install lock at " + t + ".lock (waited 3s)");
  EXPECT_GE(waited, std::chrono::milliseconds(3000));
  EXPECT_LT(waited, std::chrono::milliseconds(6000));
  EXPECT_EQ(ReadText(t), "{\"user\":1}");
  EXPECT_THAT(testing::NamesWithPrefix(dir.Path(), "settings.json.nuv-backup-"), ::testing::IsEmpty());
}

TEST(AcquireFlock, ProceedsWhenTheOtherProcessReleasesWithinTheWait) {
  TempDir dir;
  std::string t = dir / "settings.json";
  LockHolder holder(t + ".lock", 700);
  auto start = Clock::now();
  ASSERT_FALSE(Touch(t));
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(600));
  EXPECT_EQ(ReadText(t), "{\n  \"touched\": true\n}\n");
}

TEST(AcquireFlock, ReportsALockFileThatCannotBeOpened) {
  TempDir dir;
  std::string lock = dir / "t.json.lock";
  ASSERT_EQ(mkdir(lock.c_str(), 0755), 0);
  Error err = Touch(dir / "t.json");
  EXPECT_EQ(err.Text(), "open lock " + lock + ": open " + lock + ": is a directory");
}

// A symbolic link planted at the lock path is not followed: nothing appears
// at its target and the mutation fails with the lock error.
TEST(AcquireFlock, RefusesASymbolicLinkAtTheLockPath) {
  TempDir dir;
  std::string lock = dir / "t.json.lock";
  ASSERT_EQ(symlink((dir / "planted").c_str(), lock.c_str()), 0);
  Error err = Touch(dir / "t.json");
  EXPECT_EQ(err.Text(), "open lock " + lock + ": open " + lock + ": too many levels of symbolic links");
  EXPECT_FALSE(testing::PathExists(dir / "planted"));
  EXPECT_FALSE(testing::PathExists(dir / "t.json"));
}

TEST(AcquireFlock, LockFileIsNeverTruncated) {
  TempDir dir;
  std::string t = dir / "t.json";
  WriteText(t + ".lock", "left by someone");
  ASSERT_FALSE(Touch(t));
  EXPECT_EQ(ReadText(t + ".lock"), "left by someone");
}

// ~/.claude.json is locked the way Claude Code locks it: the directory
// "~/.claude.json.lock" exists while nuv holds the lock and is gone after.
TEST(AcquireDirLock, ClaudeJSONIsLockedWithALockDirectoryThatIsRemovedAfter) {
  TempDir dir;
  std::string t = dir / ".claude.json";
  bool held = false;
  ASSERT_FALSE(mutateJSONAtomic(t, [&](json::Value& root) -> Error {
    auto st = fs::Lstat(t + ".lock");
    held = st && st->is_dir;
    root["x"] = 1;
    return {};
  }));
  EXPECT_TRUE(held);
  EXPECT_FALSE(testing::PathExists(t + ".lock"));
  // Also when the mutation refuses.
  EXPECT_TRUE(mutateJSONAtomic(t, [](json::Value&) -> Error { return Error::New("no"); }));
  EXPECT_FALSE(testing::PathExists(t + ".lock"));
  // The other files keep their advisory lock file.
  ASSERT_FALSE(Touch(dir / "settings.json"));
  EXPECT_TRUE(fs::Lstat(dir / "settings.json.lock")->is_regular);
}

// Sets a path's modification time to now plus offset_ms.
void SetAge(const std::string& p, long offset_ms) {
  struct timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  long long ns = static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec + offset_ms * 1000000LL;
  struct timespec times[2];
  times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(ns / 1000000000LL);
  times[0].tv_nsec = times[1].tv_nsec = static_cast<long>(ns % 1000000000LL);
  ASSERT_EQ(utimensat(AT_FDCWD, p.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << p;
}

// What another holder leaves at the lock path, and what nuv makes of it.
TEST(AcquireDirLock, ExistingLocks) {
  struct Case {
    const char* name;
    std::function<void(const std::string& lock)> make;
    std::string error;  // "" when the mutation goes ahead at once
  };
  const std::vector<Case> cases = {
      // A holder that died more than 10 seconds ago.
      {"stale directory",
       [](const std::string& l) {
         ASSERT_EQ(mkdir(l.c_str(), 0755), 0);
         SetAge(l, -10500);
       },
       ""},
      // The flock file of earlier versions of nuv.
      {"empty regular file",
       [](const std::string& l) {
         WriteText(l, "");
         SetAge(l, -3600 * 1000L);
       },
       ""},
      {"fresh empty regular file", [](const std::string& l) { WriteText(l, ""); }, ""},
      {"stale file with content",
       [](const std::string& l) {
         WriteText(l, "x");
         SetAge(l, -60000);
       },
       "remove stale lock {lock}: remove {lock}: not a directory"},
      {"stale directory with content",
       [](const std::string& l) {
         ASSERT_EQ(mkdir(l.c_str(), 0755), 0);
         WriteText(l + "/x", "");
         SetAge(l, -60000);
       },
       "remove stale lock {lock}: remove {lock}: directory not empty"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    std::string t = dir / ".claude.json";
    std::string lock = t + ".lock";
    WriteText(t, "{\"user\":1}");
    c.make(lock);
    auto start = Clock::now();
    Error err = Touch(t);
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(2500)) << c.name;  // well short of the wait
    if (c.error.empty()) {
      EXPECT_FALSE(err) << c.name << ": " << err.Text();
      EXPECT_EQ(ReadText(t), "{\n  \"touched\": true,\n  \"user\": 1\n}\n") << c.name;
      EXPECT_FALSE(testing::PathExists(lock)) << c.name;
      continue;
    }
    std::string want = c.error;
    for (size_t at; (at = want.find("{lock}")) != std::string::npos;) want.replace(at, 6, lock);
    EXPECT_EQ(err.Text(), want) << c.name;
    EXPECT_EQ(ReadText(t), "{\"user\":1}") << c.name;
    EXPECT_TRUE(testing::PathExists(lock)) << c.name;
  }
}

// A live lock (younger than 10 seconds, or stamped ahead as Claude Code's
// first lock of a session is) is waited for with the advisory lock's limit
// and message, and left in place.
TEST(AcquireDirLock, WaitsForALiveLockThenGivesUp) {
  for (long age_ms : {-5000L, 900L}) {
    TempDir dir;
    std::string t = dir / ".claude.json";
    std::string lock = t + ".lock";
    WriteText(t, "{\"user\":1}");
    ASSERT_EQ(mkdir(lock.c_str(), 0755), 0);
    SetAge(lock, age_ms);
    auto start = Clock::now();
    Error err = Touch(t);
    auto waited = Clock::now() - start;
    EXPECT_EQ(err.Text(), "another nuv invocation is holding the install lock at " + lock + " (waited 3s)");
    EXPECT_GE(waited, std::chrono::milliseconds(3000));
    EXPECT_LT(waited, std::chrono::milliseconds(6000));
    ASSERT_TRUE(fs::Lstat(lock).Ok());
    EXPECT_TRUE(fs::Lstat(lock)->is_dir);
    EXPECT_EQ(ReadText(t), "{\"user\":1}");
  }
}

// A holder that releases within the wait (as Claude Code does, by rmdir):
// nuv proceeds and then removes its own lock directory.
TEST(AcquireDirLock, ProceedsWhenTheHolderReleases) {
  TempDir dir;
  std::string t = dir / ".claude.json";
  std::string lock = t + ".lock";
  ASSERT_EQ(mkdir(lock.c_str(), 0755), 0);
  std::thread holder([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    rmdir(lock.c_str());
  });
  auto start = Clock::now();
  Error err = Touch(t);
  holder.join();
  ASSERT_FALSE(err) << err.Text();
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(350));
  EXPECT_FALSE(testing::PathExists(lock));
}

// A holder slower than the stale limit may have lost the lock to another
// process: releasing then leaves that process's lock directory alone.
TEST(AcquireDirLock, ReleaseLeavesALockDirectoryItDidNotMake) {
  TempDir dir;
  std::string t = dir / ".claude.json";
  std::string lock = t + ".lock";
  ASSERT_FALSE(mutateJSONAtomic(t, [&](json::Value&) -> Error {
    // The other process's directory, made while nuv's still exists, so that
    // the two never share an inode number.
    EXPECT_EQ(mkdir((lock + ".other").c_str(), 0755), 0);
    EXPECT_EQ(rmdir(lock.c_str()), 0);
    EXPECT_EQ(rename((lock + ".other").c_str(), lock.c_str()), 0);
    return {};
  }));
  EXPECT_TRUE(fs::Lstat(lock)->is_dir);
}

TEST(AcquireDirLock, BypassTakesNoLockAndWaitsForNone) {
  TempDir dir;
  std::string t = dir / ".claude.json";
  std::string lock = t + ".lock";
  ASSERT_EQ(mkdir(lock.c_str(), 0755), 0);
  env::Current().getenv = [](const std::string& name) -> std::optional<std::string> {
    if (name == "NUV_INSTALL_NO_LOCK") return "1";
    return std::nullopt;
  };
  ::testing::internal::CaptureStderr();
  Error err = Touch(t);
  std::string warning = ::testing::internal::GetCapturedStderr();
  env::ResetPlatform();
  EXPECT_FALSE(err);
  EXPECT_THAT(warning, ::testing::HasSubstr("skipping advisory lock"));
  EXPECT_TRUE(fs::Lstat(lock)->is_dir);
}

TEST(FormatDuration, WritesGoDurations) {
  using std::chrono::milliseconds;
  EXPECT_EQ(FormatDuration(milliseconds(3000)), "3s");
  EXPECT_EQ(FormatDuration(milliseconds(1500)), "1.5s");
  EXPECT_EQ(FormatDuration(milliseconds(250)), "250ms");
  EXPECT_EQ(FormatDuration(milliseconds(0)), "0s");
  EXPECT_EQ(FormatDuration(milliseconds(90000)), "1m30s");
  EXPECT_EQ(FormatDuration(milliseconds(3600000)), "1h0m0s");
}

// 32 processes unregister and register both hooks concurrently against one
// settings file holding the user's own entries. The file lives in memory
// when /dev/shm exists, so that the test exercises the locking, not the disk.
// A process that gives up after the 3-second lock wait (160 locked writes on
// a loaded machine, or under the sanitizers, can take longer than that) tries
// the same step again, as a user would: the wait limit is tested above, and
// here what counts is that no registration is lost or doubled.
TEST(MutateJSONAtomicStress, ConcurrentRegistrationsLoseNothing) {
  TempDir dir("nuv-registrar-", access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "");
  std::string settings = dir / ".claude/settings.json";
  ASSERT_EQ(mkdir((dir / ".claude").c_str(), 0755), 0);
  WriteText(settings, R"json({
    "model": "opus",
    "permissions": {"allow": ["Bash(ls:*)"]},
    "hooks": {
      "PreToolUse": [
        {"matcher": "Bash", "hooks": [{"type": "command", "command": "/usr/local/bin/audit-bash"}]},
        {"matcher": "Bash|Edit|Write|MultiEdit", "hooks": [{"type": "command", "command": "/usr/local/bin/user-pre"}]}
      ],
      "PostToolUse": [
        {"matcher": "Edit|Write|MultiEdit", "hooks": [{"type": "command", "command": "prettier --write"}]}
      ],
      "Stop": [{"hooks": [{"type": "command", "command": "notify-send done"}]}]
    }
  })json");

  constexpr int kProcs = 32;
  std::vector<pid_t> pids;
  for (int i = 0; i < kProcs; ++i) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      const std::string exe = "/opt/nuv-" + std::to_string(i) + "/nuv";
      Error err;
      auto patiently = [&err](auto step) {
        for (int attempt = 0; attempt < 20; ++attempt) {
          err = step();
          if (!err || err.Text().rfind("another nuv invocation is holding the install lock", 0) != 0) break;
        }
        return !err;
      };
      // unregister-spec-context, then register-go-lint and register-spec-context.
      if (patiently([&] { return RemoveSpecContextHook(settings); }) &&
          patiently([&] { return RemoveGoRulesHook(settings); }) &&
          patiently([&] { return RemoveGoLintHook(settings); }) &&
          patiently([&] { return InjectGoLintPostHook(settings, exe); }) &&
          patiently([&] { return InjectSpecContextHook(settings, exe); })) {
        _exit(0);
      }
      std::fprintf(stderr, "child %d: %s\n", i, err.Text().c_str());
      _exit(1);
    }
    pids.push_back(pid);
  }
  int failures = 0;
  for (pid_t pid : pids) {
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ++failures;
  }
  EXPECT_EQ(failures, 0);

  auto doc = json::Parse(ReadText(settings));
  ASSERT_TRUE(doc) << doc.error().Text();
  int go_lint_post = 0;
  int spec_context = 0;
  int session_start = 0;
  std::vector<std::string> commands;
  for (const auto& [event, groups] : (*doc)["hooks"].items()) {
    for (const auto& group : groups) {
      for (const auto& entry : group["hooks"]) {
        std::string cmd = entry["command"].get<std::string>();
        if (isGoLintPostCommand(cmd)) {
          ++go_lint_post;
          EXPECT_EQ(event, "PostToolUse");
          EXPECT_EQ(group["matcher"], "Edit|Write|MultiEdit");
        } else if (isSpecContextCommand(cmd)) {
          ++spec_context;
          EXPECT_EQ(event, "PreToolUse");
          EXPECT_EQ(group["matcher"], "Bash|Edit|Write|MultiEdit");
        } else if (IsSessionStartCommand(cmd)) {
          ++session_start;
          EXPECT_EQ(event, "SessionStart");
          EXPECT_EQ(group["matcher"], "compact");
        } else {
          commands.push_back(event + ":" + cmd);
        }
      }
    }
  }
  EXPECT_EQ(go_lint_post, 3);  // one entry per condition
  EXPECT_EQ(spec_context, 1);
  EXPECT_EQ(session_start, 1);
  EXPECT_THAT(commands, ::testing::UnorderedElementsAre("PreToolUse:/usr/local/bin/audit-bash",
                                                        "PreToolUse:/usr/local/bin/user-pre",
                                                        "PostToolUse:prettier --write", "Stop:notify-send done"));
  EXPECT_EQ((*doc)["model"], "opus");
  EXPECT_EQ((*doc)["permissions"]["allow"][0], "Bash(ls:*)");
  EXPECT_EQ(testing::NamesWithPrefix(dir / ".claude", "settings.json.nuv-backup-").size(), 3u);
  EXPECT_FALSE(testing::PathExists(settings + ".tmp"));
}

}  // namespace
}  // namespace nuv::registrar
