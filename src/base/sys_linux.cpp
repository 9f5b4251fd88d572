#include "base/sys.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/auxv.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>

#include "base/env.h"
#include "base/fs.h"
#include "base/path.h"
#include "base/text.h"

namespace nuv::sys {

namespace {

using Clock = std::chrono::steady_clock;

int RemainingMs(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  if (left <= 0) return 0;
  return static_cast<int>(std::min<long long>(left + 1, 1 << 30));
}

// The password database is read from its file: the C library's lookup would
// load name-service modules at run time, which a static program cannot do.
constexpr const char* kPasswdFile = "/etc/passwd";
constexpr size_t kMaxPasswdBytes = 16 << 20;

}  // namespace

bool PipeCloexec(int fds[2]) { return ::pipe2(fds, O_CLOEXEC) == 0; }

int StreamSocket(int family) { return ::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0); }

int DatagramSocket(int family) { return ::socket(family, SOCK_DGRAM | SOCK_CLOEXEC, 0); }

bool AwaitChildExit(pid_t pid, Clock::time_point deadline) {
#ifdef SYS_pidfd_open
  const int pfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (pfd >= 0) {
    for (;;) {
      struct pollfd p = {pfd, POLLIN, 0};
      const int n = ::poll(&p, 1, RemainingMs(deadline));
      if (n < 0 && errno == EINTR) continue;
      ::close(pfd);
      return n != 0;
    }
  }
#endif
  // Kernels before 5.3: ask without reaping, with growing pauses.
  auto step = std::chrono::milliseconds(1);
  for (;;) {
    siginfo_t info{};
    const int r = ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
    if ((r == 0 && info.si_pid == pid) || (r < 0 && errno != EINTR)) return true;
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::min<Clock::duration>(step, deadline - Clock::now()));
    step = std::min(step * 2, std::chrono::milliseconds(20));
  }
}

void ConsumePendingSignal(int sig) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  struct timespec zero = {0, 0};
  while (sigtimedwait(&set, nullptr, &zero) < 0 && errno == EINTR) {
  }
}

short CloseOtherDescriptors(posix_spawn_file_actions_t* actions) {
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
  posix_spawn_file_actions_addclosefrom_np(actions, 3);
#else
  (void)actions;
#endif
  return 0;
}

Result<std::string> RunningExecutable() {
  auto p = fs::Readlink("/proc/self/exe");
  if (!p) return p.error();
  // A replaced or removed executable reads as "<path> (deleted)".
  std::string s = *p;
  const std::string deleted = " (deleted)";
  if (!text::HasSuffix(s, deleted)) return s;
  s.resize(s.size() - deleted.size());
  const auto* started = reinterpret_cast<const char*>(getauxval(AT_EXECFN));
  if (started == nullptr || *started == '\0') return s;
  auto abs = path::Abs(started);
  if (!abs) return s;
  auto now = fs::EvalSymlinks(*abs);
  return now ? *now : s;
}

std::string BootID() {
  return std::string(text::TrimSpace(fs::ReadFile("/proc/sys/kernel/random/boot_id", 256).value_or("")));
}

std::string SignalName(int sig) {
  switch (sig) {
    case SIGHUP: return "hangup";
    case SIGINT: return "interrupt";
    case SIGQUIT: return "quit";
    case SIGILL: return "illegal instruction";
    case SIGTRAP: return "trace/breakpoint trap";
    case SIGABRT: return "aborted";
    case SIGBUS: return "bus error";
    case SIGFPE: return "floating point exception";
    case SIGKILL: return "killed";
    case SIGUSR1: return "user defined signal 1";
    case SIGSEGV: return "segmentation fault";
    case SIGUSR2: return "user defined signal 2";
    case SIGPIPE: return "broken pipe";
    case SIGALRM: return "alarm clock";
    case SIGTERM: return "terminated";
    case SIGCHLD: return "child exited";
    case SIGCONT: return "continued";
    case SIGSTOP: return "stopped (signal)";
    case SIGTSTP: return "stopped";
    case SIGTTIN: return "stopped (tty input)";
    case SIGTTOU: return "stopped (tty output)";
    case SIGURG: return "urgent I/O condition";
    case SIGXCPU: return "CPU time limit exceeded";
    case SIGXFSZ: return "file size limit exceeded";
    case SIGVTALRM: return "virtual timer expired";
    case SIGPROF: return "profiling timer expired";
    case SIGWINCH: return "window changed";
    case SIGIO: return "I/O possible";
    case SIGSYS: return "bad system call";
#ifdef SIGPWR
    case SIGPWR: return "power failure";
#endif
#ifdef SIGSTKFLT
    case SIGSTKFLT: return "stack fault";
#endif
    default: return "signal " + std::to_string(sig);
  }
}

int SyncToDisk(int fd) { return ::fsync(fd); }

std::string UserDatabaseHome() {
  auto db = fs::ReadFile(kPasswdFile, kMaxPasswdBytes);
  return db ? env::PasswdHome(*db, getuid()) : "";
}

bool NamesIgnoreCase(const std::string& /*dir*/) { return false; }

int SystemGetaddrinfo(const char* /*host*/, const addrinfo* /*hints*/, addrinfo** out) {
  *out = nullptr;
  return EAI_FAIL;
}

void SystemFreeaddrinfo(addrinfo* /*list*/) {}

}  // namespace nuv::sys
