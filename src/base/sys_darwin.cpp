#include "base/sys.h"

#include <fcntl.h>
#include <libproc.h>
#include <mach-o/dyld.h>
#include <pwd.h>
#include <signal.h>
#include <sys/event.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

#include "base/text.h"

namespace nuv::sys {

namespace {

using Clock = std::chrono::steady_clock;

bool SetCloexec(int fd) { return ::fcntl(fd, F_SETFD, FD_CLOEXEC) == 0; }

Result<std::string> RealPath(const char* p) {
  char resolved[PATH_MAX];
  if (::realpath(p, resolved) == nullptr) return Error::FromErrno("realpath", p, errno);
  return std::string(resolved);
}

}  // namespace

bool PipeCloexec(int fds[2]) {
  if (::pipe(fds) != 0) return false;
  if (SetCloexec(fds[0]) && SetCloexec(fds[1])) return true;
  const int e = errno;
  ::close(fds[0]);
  ::close(fds[1]);
  errno = e;
  return false;
}

int StreamSocket(int family) {
  const int fd = ::socket(family, SOCK_STREAM, 0);
  if (fd < 0) return -1;
  int one = 1;
  const int flags = ::fcntl(fd, F_GETFL);
  if (!SetCloexec(fd) || flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0 ||
      ::setsockopt(fd, SOL_SOCKET, SO_NOSIGPIPE, &one, sizeof(one)) != 0) {
    const int e = errno;
    ::close(fd);
    errno = e;
    return -1;
  }
  return fd;
}

int DatagramSocket(int family) {
  const int fd = ::socket(family, SOCK_DGRAM, 0);
  if (fd < 0 || SetCloexec(fd)) return fd;
  const int e = errno;
  ::close(fd);
  errno = e;
  return -1;
}

bool AwaitChildExit(pid_t pid, Clock::time_point deadline) {
  const int kq = ::kqueue();
  if (kq < 0) return true;  // the caller's blocking wait takes over
  struct kevent watch;
  EV_SET(&watch, static_cast<uintptr_t>(pid), EVFILT_PROC, EV_ADD | EV_ONESHOT, NOTE_EXIT, 0, nullptr);
  // A child that has already ended cannot be watched (ESRCH): it is done.
  if (::kevent(kq, &watch, 1, nullptr, 0, nullptr) != 0) {
    ::close(kq);
    return true;
  }
  for (;;) {
    const auto left = std::max(Clock::duration::zero(), deadline - Clock::now());
    const auto secs = std::chrono::duration_cast<std::chrono::seconds>(left);
    struct timespec ts = {static_cast<time_t>(secs.count()),
                          static_cast<long>(std::chrono::duration_cast<std::chrono::nanoseconds>(left - secs).count())};
    struct kevent got;
    const int n = ::kevent(kq, nullptr, 0, &got, 1, &ts);
    if (n < 0 && errno == EINTR) continue;
    ::close(kq);
    return n != 0;
  }
}

void ConsumePendingSignal(int sig) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  int got = 0;
  sigwait(&set, &got);
}

short CloseOtherDescriptors(posix_spawn_file_actions_t* actions) {
  // With POSIX_SPAWN_CLOEXEC_DEFAULT the child keeps only what the file
  // actions name: the standard descriptors it inherits are named here
  // (those that are open; an inherit action on a closed one fails the spawn).
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1) posix_spawn_file_actions_addinherit_np(actions, fd);
  }
  return POSIX_SPAWN_CLOEXEC_DEFAULT;
}

Result<std::string> RunningExecutable() {
  // The file this process runs, while it is still where it was.
  char running[PROC_PIDPATHINFO_MAXSIZE];
  if (::proc_pidpath(::getpid(), running, sizeof(running)) > 0) {
    struct stat st;
    if (::lstat(running, &st) == 0) return RealPath(running);
  }
  // Moved or removed: the path it was started by.
  char started[PATH_MAX];
  uint32_t size = sizeof(started);
  if (_NSGetExecutablePath(started, &size) != 0) return Error::New("executable path too long");
  return RealPath(started);
}

std::string BootID() {
  char buf[64] = "";
  size_t len = sizeof(buf) - 1;
  if (::sysctlbyname("kern.bootsessionuuid", buf, &len, nullptr, 0) != 0) return "";
  buf[std::min(len, sizeof(buf) - 1)] = '\0';
  return std::string(text::TrimSpace(buf));
}

std::string SignalName(int sig) {
  switch (sig) {
    case SIGHUP: return "hangup";
    case SIGINT: return "interrupt";
    case SIGQUIT: return "quit";
    case SIGILL: return "illegal instruction";
    case SIGTRAP: return "trace/BPT trap";
    case SIGABRT: return "abort trap";
    case SIGEMT: return "EMT trap";
    case SIGFPE: return "floating point exception";
    case SIGKILL: return "killed";
    case SIGBUS: return "bus error";
    case SIGSEGV: return "segmentation fault";
    case SIGSYS: return "bad system call";
    case SIGPIPE: return "broken pipe";
    case SIGALRM: return "alarm clock";
    case SIGTERM: return "terminated";
    case SIGURG: return "urgent I/O condition";
    case SIGSTOP: return "suspended (signal)";
    case SIGTSTP: return "suspended";
    case SIGCONT: return "continued";
    case SIGCHLD: return "child exited";
    case SIGTTIN: return "stopped (tty input)";
    case SIGTTOU: return "stopped (tty output)";
    case SIGIO: return "I/O possible";
    case SIGXCPU: return "cputime limit exceeded";
    case SIGXFSZ: return "filesize limit exceeded";
    case SIGVTALRM: return "virtual timer expired";
    case SIGPROF: return "profiling timer expired";
    case SIGWINCH: return "window size changes";
    case SIGINFO: return "information request";
    case SIGUSR1: return "user defined signal 1";
    case SIGUSR2: return "user defined signal 2";
    default: return "signal " + std::to_string(sig);
  }
}

int SyncToDisk(int fd) {
  // fsync leaves the data in the drive's cache on macOS; F_FULLFSYNC asks the
  // drive to write it. File systems without it get the plain fsync.
  if (::fcntl(fd, F_FULLFSYNC) == 0) return 0;
  return ::fsync(fd);
}

std::string UserDatabaseHome() {
  long hint = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buf(hint > 0 ? static_cast<size_t>(hint) : 4096);
  for (;;) {
    struct passwd pw;
    struct passwd* found = nullptr;
    const int rc = ::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found);
    if (rc == ERANGE && buf.size() < (1u << 20)) {
      buf.resize(buf.size() * 2);
      continue;
    }
    if (rc != 0 || found == nullptr || found->pw_dir == nullptr) return "";
    return found->pw_dir;
  }
}

bool NamesIgnoreCase(const std::string& dir) { return ::pathconf(dir.c_str(), _PC_CASE_SENSITIVE) == 0; }

int SystemGetaddrinfo(const char* host, const addrinfo* hints, addrinfo** out) {
  return ::getaddrinfo(host, nullptr, hints, out);
}

void SystemFreeaddrinfo(addrinfo* list) {
  if (list != nullptr) ::freeaddrinfo(list);
}

}  // namespace nuv::sys
