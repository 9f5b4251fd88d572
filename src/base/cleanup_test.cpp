#include "base/cleanup.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "base/fs.h"
#include "base/test_support.h"

namespace nuv::cleanup {
namespace {

using fixtures::TempDir;

// Runs body in a child process and returns its wait status.
int InChild(const std::function<void()>& body) {
  const pid_t pid = fork();
  if (pid == 0) {
    body();
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

// A signal removes what is registered, in any number, and still ends the
// process with its own status; what was forgotten, or is no longer the lock
// directory that was registered, stays.
TEST(OnSignal, SignalsRemoveWhatIsRegisteredAndKeepTheirStatus) {
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    TempDir dir;
    for (const char* f : {"a.tmp", "b.tmp", "kept.tmp"}) ASSERT_FALSE(fs::WriteFile(dir / f, "x", 0600));
    ASSERT_FALSE(fs::MkdirAll(dir / "lock", 0755));
    ASSERT_FALSE(fs::MkdirAll(dir / "other-lock", 0755));
    const int status = InChild([&] {
      OnSignal a = OnSignal::File(dir / "a.tmp");
      OnSignal b = OnSignal::File(dir / "b.tmp");
      OnSignal kept = OnSignal::File(dir / "kept.tmp");
      kept.Forget();
      auto st = fs::Lstat(dir / "lock");
      OnSignal lock = OnSignal::Dir(dir / "lock", st->dev, st->ino);
      // Registered with another directory's identity: taken over meanwhile.
      OnSignal other = OnSignal::Dir(dir / "other-lock", st->dev, st->ino);
      raise(sig);
      _exit(0);  // not reached
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << sig;
    EXPECT_EQ(WTERMSIG(status), sig);
    EXPECT_FALSE(fs::Lstat(dir / "a.tmp").Ok()) << sig;
    EXPECT_FALSE(fs::Lstat(dir / "b.tmp").Ok()) << sig;
    EXPECT_FALSE(fs::Lstat(dir / "lock").Ok()) << sig;
    EXPECT_TRUE(fs::Lstat(dir / "kept.tmp").Ok()) << sig;
    EXPECT_TRUE(fs::Lstat(dir / "other-lock").Ok()) << sig;
  }
}

// A signal the process ignored before (nohup) stays ignored; the handlers go
// when nothing is registered any more.
TEST(OnSignal, IgnoredSignalsStayIgnoredAndHandlersGoAway) {
  TempDir dir;
  ASSERT_FALSE(fs::WriteFile(dir / "a.tmp", "x", 0600));
  const int status = InChild([&] {
    signal(SIGHUP, SIG_IGN);
    {
      OnSignal a = OnSignal::File(dir / "a.tmp");
      raise(SIGHUP);
      struct sigaction now {};
      sigaction(SIGTERM, nullptr, &now);
      if (now.sa_handler == SIG_DFL) _exit(3);  // a handler is installed while a path is registered
    }
    struct sigaction now {};
    sigaction(SIGTERM, nullptr, &now);
    _exit(now.sa_handler == SIG_DFL ? 7 : 4);
  });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 7);
  EXPECT_TRUE(fs::Lstat(dir / "a.tmp").Ok());
}

// A signal held meanwhile arrives when HoldSignals goes, and finds the path registered.
TEST(HoldSignals, DefersTheSignalUntilTheRegistrationIsMade) {
  TempDir dir;
  const int status = InChild([&] {
    OnSignal tmp;
    {
      HoldSignals hold;
      raise(SIGTERM);
      if (!fs::WriteFile(dir / "made.tmp", "x", 0600)) tmp = OnSignal::File(dir / "made.tmp");
    }
    _exit(0);  // not reached
  });
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  EXPECT_FALSE(fs::Lstat(dir / "made.tmp").Ok());
}

}  // namespace
}  // namespace nuv::cleanup
