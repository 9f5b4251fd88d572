#include "base/sys.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>

#include "base/fs.h"
#include "base/test_support.h"

namespace nuv::sys {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

bool Cloexec(int fd) { return (::fcntl(fd, F_GETFD) & FD_CLOEXEC) != 0; }

pid_t SpawnSleep(const char* seconds) {
  char sh[] = "/bin/sh";
  char c[] = "-c";
  std::string script = std::string("exec sleep ") + seconds;
  char* argv[] = {sh, c, script.data(), nullptr};
  pid_t pid = -1;
  EXPECT_EQ(::posix_spawn(&pid, "/bin/sh", nullptr, nullptr, argv, nullptr), 0);
  return pid;
}

TEST(Sys, PipeEndsAreCloseOnExec) {
  int fds[2];
  ASSERT_TRUE(PipeCloexec(fds));
  EXPECT_TRUE(Cloexec(fds[0]));
  EXPECT_TRUE(Cloexec(fds[1]));
  ASSERT_EQ(::write(fds[1], "x", 1), 1);
  char c = 0;
  EXPECT_EQ(::read(fds[0], &c, 1), 1);
  ::close(fds[0]);
  ::close(fds[1]);
}

TEST(Sys, StreamSocketIsNonBlockingCloseOnExecAndQuietOnAClosedPeer) {
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof(addr);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), len), 0);
  ASSERT_EQ(::listen(listener, 1), 0);
  ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len), 0);

  const int fd = StreamSocket(AF_INET);
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(Cloexec(fd));
  EXPECT_NE(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
  const int rc = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), len);
  EXPECT_TRUE(rc == 0 || errno == EINPROGRESS);
  const int peer = ::accept(listener, nullptr, nullptr);
  ASSERT_GE(peer, 0);
  // The peer goes away; writes then fail instead of raising SIGPIPE, which
  // would end this program (its action is the default here).
  ::close(peer);
  ::signal(SIGPIPE, SIG_DFL);
  int e = 0;
  for (int i = 0; i < 200 && e == 0; ++i) {
    if (::send(fd, "x", 1, MSG_NOSIGNAL) < 0 && errno != EAGAIN) e = errno;
    ::usleep(1000);
  }
  EXPECT_TRUE(e == EPIPE || e == ECONNRESET) << e;
  ::close(fd);
  ::close(listener);
}

TEST(Sys, DatagramSocketIsCloseOnExec) {
  const int fd = DatagramSocket(AF_INET6);
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(Cloexec(fd));
  ::close(fd);
}

TEST(Sys, AwaitChildExitWaitsForTheEndOrTheDeadline) {
  const pid_t quick = SpawnSleep("0");
  ASSERT_GT(quick, 0);
  EXPECT_TRUE(AwaitChildExit(quick, Clock::now() + std::chrono::seconds(30)));
  int status = -1;
  EXPECT_EQ(::waitpid(quick, &status, 0), quick) << "the child is left to reap";
  EXPECT_TRUE(WIFEXITED(status));

  const pid_t slow = SpawnSleep("30");
  ASSERT_GT(slow, 0);
  EXPECT_FALSE(AwaitChildExit(slow, Clock::now() + milliseconds(50)));
  EXPECT_EQ(::waitpid(slow, &status, WNOHANG), 0) << "still running";
  ::kill(slow, SIGKILL);
  EXPECT_TRUE(AwaitChildExit(slow, Clock::now() + std::chrono::seconds(30)));
  EXPECT_EQ(::waitpid(slow, &status, 0), slow);
  EXPECT_TRUE(WIFSIGNALED(status));
}

TEST(Sys, ConsumePendingSignalTakesTheBlockedSignal) {
  sigset_t set, old, pending;
  sigemptyset(&set);
  sigaddset(&set, SIGUSR2);
  ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &set, &old), 0);
  ASSERT_EQ(pthread_kill(pthread_self(), SIGUSR2), 0);
  sigpending(&pending);
  ASSERT_EQ(sigismember(&pending, SIGUSR2), 1);
  ConsumePendingSignal(SIGUSR2);
  sigpending(&pending);
  EXPECT_EQ(sigismember(&pending, SIGUSR2), 0);
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

TEST(Sys, RunningExecutableIsThisTestProgram) {
  auto exe = RunningExecutable();
  ASSERT_TRUE(exe.Ok()) << exe.error().Text();
  auto info = fs::Stat(*exe);
  ASSERT_TRUE(info.Ok());
  EXPECT_TRUE(info->is_regular);
  char resolved[PATH_MAX];
  ASSERT_NE(::realpath(exe->c_str(), resolved), nullptr);
  EXPECT_EQ(*exe, resolved) << "links are resolved";
#if defined(__linux__)
  EXPECT_EQ(*exe, fs::Readlink("/proc/self/exe").value_or(""));
#endif
}

TEST(Sys, SignalNamesAreTheSystems) {
  EXPECT_EQ(SignalName(SIGKILL), "killed");
  EXPECT_EQ(SignalName(SIGTERM), "terminated");
  EXPECT_EQ(SignalName(SIGPIPE), "broken pipe");
  EXPECT_EQ(SignalName(99), "signal 99");
#if defined(__APPLE__)
  EXPECT_EQ(SignalName(SIGABRT), "abort trap");
  EXPECT_EQ(SignalName(SIGTSTP), "suspended");
#else
  EXPECT_EQ(SignalName(SIGABRT), "aborted");
  EXPECT_EQ(SignalName(SIGTSTP), "stopped");
#endif
}

TEST(Sys, BootIDIsStable) {
  const std::string id = BootID();
  EXPECT_FALSE(id.empty());
  EXPECT_EQ(id, BootID());
  EXPECT_EQ(id.find('\n'), std::string::npos);
}

TEST(Sys, SyncToDiskFlushesFilesAndDirectories) {
  fixtures::TempDir dir("nuv-sys-");
  const std::string f = dir.Path() + "/f";
  ASSERT_FALSE(fs::WriteFile(f, "data", 0600));
  const int fd = ::open(f.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(SyncToDisk(fd), 0);
  ::close(fd);
  const int d = ::open(dir.Path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(d, 0);
  EXPECT_EQ(SyncToDisk(d), 0);
  ::close(d);
  errno = 0;
  EXPECT_EQ(SyncToDisk(-1), -1);
  EXPECT_EQ(errno, EBADF);
}

TEST(Sys, UserDatabaseHomeIsAnExistingDirectory) {
  const std::string home = UserDatabaseHome();
  if (home.empty()) GTEST_SKIP() << "no user database entry for uid " << ::getuid();
  auto info = fs::Stat(home);
  EXPECT_TRUE(info.Ok() && info->is_dir) << home;
}

TEST(Sys, NamesIgnoreCase) {
#if defined(__linux__)
  EXPECT_FALSE(NamesIgnoreCase("/"));
#else
  // Whatever the volume is, the answer agrees with how it treats names.
  fixtures::TempDir dir("nuv-sys-");
  ASSERT_FALSE(fs::WriteFile(dir.Path() + "/abc", "", 0600));
  EXPECT_EQ(NamesIgnoreCase(dir.Path()), fs::Exists(dir.Path() + "/ABC"));
#endif
}

TEST(Sys, SystemGetaddrinfo) {
  addrinfo hints{};
  hints.ai_flags = AI_NUMERICHOST;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  const int rc = SystemGetaddrinfo("127.0.0.1", &hints, &list);
#if defined(__APPLE__)
  ASSERT_EQ(rc, 0);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->ai_family, AF_INET);
#else
  EXPECT_EQ(rc, EAI_FAIL) << "not linked on Linux";
  EXPECT_EQ(list, nullptr);
#endif
  SystemFreeaddrinfo(list);
}

}  // namespace
}  // namespace nuv::sys
