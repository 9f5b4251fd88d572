#include "base/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <utility>

#include "base/env.h"
#include "base/path.h"
#include "base/sys.h"
#include "base/text.h"

extern char** environ;  // NOLINT: POSIX

namespace nuv::process {

namespace {

using Clock = std::chrono::steady_clock;

Error ExecError(const std::string& name, const std::string& reason) {
  return Error::New("exec: " + text::Quote(name) + ": " + reason);
}

std::string ErrnoText(int e) {
  std::string s = std::strerror(e);
  if (!s.empty()) s[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(s[0])));
  return s;
}

// Go's findExecutable: empty string when file is an executable regular file.
std::string FindExecutable(const std::string& file) {
  struct stat st;
  if (::stat(file.c_str(), &st) != 0) return Error::FromErrno("stat", file, errno).Text();
  if (S_ISDIR(st.st_mode)) return ErrnoText(EISDIR);
  if (::faccessat(AT_FDCWD, file.c_str(), X_OK, AT_EACCESS) == 0) return "";
  if (errno != ENOSYS && errno != EPERM) return ErrnoText(errno);
  if ((st.st_mode & 0111) != 0) return "";
  return ErrnoText(EACCES);
}

// The error for a finished child (Go's ProcessState.String), empty on success.
Error StatusError(int status, Outcome* outcome) {
  if (WIFEXITED(status)) {
    outcome->exit_code = WEXITSTATUS(status);
    if (outcome->exit_code == 0) return Error();
    return Error::New("exit status " + std::to_string(outcome->exit_code));
  }
  outcome->exit_code = -1;
  if (WIFSIGNALED(status)) {
    std::string text = "signal: " + sys::SignalName(WTERMSIG(status));
    if (WCOREDUMP(status)) text += " (core dumped)";
    return Error::New(text);
  }
  return Error::New("exit status unknown");
}

std::string_view EnvName(std::string_view entry) { return entry.substr(0, entry.find('=')); }

std::vector<std::string> BuildEnv(const Command& cmd) {
  if (cmd.env) return *cmd.env;
  std::vector<std::string> out = Environ();
  const bool edited = !cmd.env_unset.empty() || !cmd.env_set.empty();
  if (edited) {
    std::vector<std::string_view> drop(cmd.env_unset.begin(), cmd.env_unset.end());
    for (const std::string& e : cmd.env_set) drop.push_back(EnvName(e));
    out.erase(std::remove_if(
                  out.begin(), out.end(),
                  [&](const std::string& e) { return std::find(drop.begin(), drop.end(), EnvName(e)) != drop.end(); }),
              out.end());
    out.insert(out.end(), cmd.env_set.begin(), cmd.env_set.end());
  } else if (!cmd.dir.empty()) {
    // With the inherited environment, PWD follows the directory change.
    if (Result<std::string> pwd = path::Abs(cmd.dir)) {
      out.erase(std::remove_if(out.begin(), out.end(), [](const std::string& e) { return EnvName(e) == "PWD"; }),
                out.end());
      out.push_back("PWD=" + *pwd);
    }
  }
  return out;
}

struct Pipe {
  int r = -1, w = -1;
  Pipe() = default;
  Pipe(Pipe&& o) noexcept : r(std::exchange(o.r, -1)), w(std::exchange(o.w, -1)) {}
  Pipe& operator=(Pipe&&) = delete;
  ~Pipe() {
    CloseR();
    CloseW();
  }
  bool Open() {
    int fds[2];
    if (!sys::PipeCloexec(fds)) return false;
    r = fds[0];
    w = fds[1];
    return true;
  }
  void CloseR() {
    if (r >= 0) ::close(r);
    r = -1;
  }
  void CloseW() {
    if (w >= 0) ::close(w);
    w = -1;
  }
};

void SetNonBlocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

// Reads what is available; closes the pipe's read end at end of file or error.
void Drain(Pipe* p, std::string* out) {
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(p->r, buf, sizeof(buf));
    if (n > 0) {
      out->append(buf, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    p->CloseR();
    return;
  }
}

int RemainingMs(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  if (left <= 0) return 0;
  return static_cast<int>(std::min<long long>(left + 1, 1 << 30));
}

// Keeps SIGPIPE from killing the process while this thread writes to the
// child's standard input; a SIGPIPE raised meanwhile is consumed.
class SigpipeGuard {
 public:
  SigpipeGuard() {
    sigemptyset(&set_);
    sigaddset(&set_, SIGPIPE);
    sigset_t pending;
    sigemptyset(&pending);
    sigpending(&pending);
    was_pending_ = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &set_, &old_);
  }
  ~SigpipeGuard() {
    if (!was_pending_) {
      sigset_t pending;
      sigemptyset(&pending);
      sigpending(&pending);
      if (sigismember(&pending, SIGPIPE) == 1) sys::ConsumePendingSignal(SIGPIPE);
    }
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }

 private:
  sigset_t set_;
  sigset_t old_;
  bool was_pending_ = false;
};

class SpawnSetup {
 public:
  SpawnSetup() {
    posix_spawn_file_actions_init(&fa);
    posix_spawnattr_init(&attr);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&fa);
    posix_spawnattr_destroy(&attr);
  }
  posix_spawn_file_actions_t fa;
  posix_spawnattr_t attr;
};

// A started child: its pid, this process's ends of its pipes (the write end
// of its standard input, the read ends of its captured output), the input
// still to feed it, and its deadline.
struct Child {
  pid_t pid = -1;
  Pipe in, out, err;
  std::string_view pending;
  bool limited = false;
  Clock::time_point deadline;
  bool killed = false;  // the time limit passed and SIGKILL was sent
};

// The program to start: argv[0], looked up on PATH unless it has a '/'; an
// error too when the working directory is missing.
Result<std::string> ProgramPath(const Command& cmd) {
  if (cmd.argv.empty()) return Error::New("exec: no command");
  std::string prog = cmd.argv[0];
  if (prog.find('/') == std::string::npos) {
    Result<std::string> found = LookPath(prog);
    if (!found) return found.error();
    prog = *found;
  }
  if (!cmd.dir.empty()) {
    struct stat st;
    if (::stat(cmd.dir.c_str(), &st) != 0) return Error::FromErrno("chdir", cmd.dir, errno);
  }
  return prog;
}

// The child's standard streams (the pipes' child ends, /dev/null or this
// process's own), its directory, and no other descriptor of this process.
short RouteStreams(const Command& cmd, const Child& child, posix_spawn_file_actions_t* fa) {
  if (cmd.stdin_data) {
    posix_spawn_file_actions_adddup2(fa, child.in.r, 0);
  } else if (cmd.stdin_null) {
    posix_spawn_file_actions_addopen(fa, 0, "/dev/null", O_RDONLY, 0);
  }
  const auto route = [&](Stream how, const Pipe& p, int fd) {
    if (how == Stream::kCapture) posix_spawn_file_actions_adddup2(fa, p.w, fd);
    if (how == Stream::kDiscard) posix_spawn_file_actions_addopen(fa, fd, "/dev/null", O_WRONLY, 0);
  };
  route(cmd.out, child.out, 1);
  route(cmd.err, child.err, 2);
  if (!cmd.dir.empty()) posix_spawn_file_actions_addchdir_np(fa, cmd.dir.c_str());
  // Descriptors opened elsewhere without close-on-exec stay out of the child.
  return sys::CloseOtherDescriptors(fa);
}

// The child starts with default signal handling and an empty mask, whatever
// this process ignores or blocks.
void ResetSignals(posix_spawnattr_t* attr, short flags) {
  sigset_t all, none;
  sigfillset(&all);
  sigdelset(&all, SIGKILL);
  sigdelset(&all, SIGSTOP);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(attr, &all);
  posix_spawnattr_setsigmask(attr, &none);
  posix_spawnattr_setflags(attr, static_cast<short>(POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | flags));
}

// Starts the command's program with its pipes open and its time limit set.
Result<Child> Spawn(const Command& cmd) {
  Result<std::string> prog = ProgramPath(cmd);
  if (!prog) return prog.error();
  const std::vector<std::string> envv = BuildEnv(cmd);
  std::vector<char*> argp;
  for (const std::string& a : cmd.argv) argp.push_back(const_cast<char*>(a.c_str()));
  argp.push_back(nullptr);
  std::vector<char*> envp;
  for (const std::string& e : envv) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);

  Child child;
  if ((cmd.stdin_data && !child.in.Open()) || (cmd.out == Stream::kCapture && !child.out.Open()) ||
      (cmd.err == Stream::kCapture && !child.err.Open())) {
    return Error::FromErrno("pipe", "", errno);
  }
  SpawnSetup s;
  ResetSignals(&s.attr, RouteStreams(cmd, child, &s.fa));
  const int rc = ::posix_spawn(&child.pid, prog->c_str(), &s.fa, &s.attr, argp.data(), envp.data());
  if (rc != 0) return Error::FromErrno("fork/exec", *prog, rc);
  child.in.CloseR();
  child.out.CloseW();
  child.err.CloseW();

  child.limited = cmd.timeout.count() > 0;
  child.deadline = Clock::now() + cmd.timeout;
  if (cmd.stdin_data) child.pending = *cmd.stdin_data;
  return child;
}

// Feeds the child its input and collects its output, in one poll loop over
// the three pipes, until every pipe is closed or the deadline passes; then,
// under a time limit, waits for the child to end until the deadline and
// kills it (SIGKILL) when the deadline comes first.
void Pump(Child& child, Outcome* outcome) {
  Pipe& in = child.in;
  Pipe& out = child.out;
  Pipe& err = child.err;
  if (in.w >= 0 && child.pending.empty()) in.CloseW();
  if (in.w >= 0) SetNonBlocking(in.w);
  for (Pipe* p : {&out, &err}) {
    if (p->r >= 0) SetNonBlocking(p->r);
  }

  bool passed = false;
  {
    std::optional<SigpipeGuard> guard;
    if (in.w >= 0) guard.emplace();
    while (in.w >= 0 || out.r >= 0 || err.r >= 0) {
      struct pollfd fds[3];
      nfds_t n = 0;
      int idx_in = -1, idx_out = -1, idx_err = -1;
      if (in.w >= 0) {
        idx_in = static_cast<int>(n);
        fds[n++] = {in.w, POLLOUT, 0};
      }
      if (out.r >= 0) {
        idx_out = static_cast<int>(n);
        fds[n++] = {out.r, POLLIN, 0};
      }
      if (err.r >= 0) {
        idx_err = static_cast<int>(n);
        fds[n++] = {err.r, POLLIN, 0};
      }
      const int wait_ms = child.limited ? RemainingMs(child.deadline) : -1;
      if (child.limited && wait_ms == 0) {
        passed = true;
        break;
      }
      const int ready = ::poll(fds, n, wait_ms);
      if (ready < 0) {
        if (errno == EINTR) continue;
        break;
      }
      if (ready == 0) continue;  // the deadline check above decides
      if (idx_in >= 0 && fds[idx_in].revents != 0) {
        std::string_view& pending = child.pending;
        const ssize_t w = ::write(in.w, pending.data(), std::min<size_t>(pending.size(), 65536));
        if (w > 0) pending.remove_prefix(static_cast<size_t>(w));
        if ((w < 0 && errno != EINTR && errno != EAGAIN) || pending.empty()) in.CloseW();
      }
      if (idx_out >= 0 && fds[idx_out].revents != 0) Drain(&out, &outcome->out);
      if (idx_err >= 0 && fds[idx_err].revents != 0) Drain(&err, &outcome->err);
    }
    in.CloseW();
  }

  if (!passed && child.limited) passed = !sys::AwaitChildExit(child.pid, child.deadline);
  if (passed) {
    ::kill(child.pid, SIGKILL);
    child.killed = true;
  }
}

// Waits for the child to end and gives its end as an error: "exit status N",
// "signal: killed", none for exit status 0.
Error Reap(Child& child, Outcome* outcome) {
  int status = 0;
  while (::waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (child.killed) {
    // Keep what the child wrote before it died, without waiting for
    // descendants that may still hold the pipes open.
    if (child.out.r >= 0) Drain(&child.out, &outcome->out);
    if (child.err.r >= 0) Drain(&child.err, &outcome->err);
    // A child that ended on its own before the kill keeps its own status.
    outcome->timed_out = !WIFEXITED(status);
  }
  return StatusError(status, outcome);
}

}  // namespace

std::vector<std::string> Environ() {
  std::vector<std::string> out;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) out.emplace_back(*e);
  return out;
}

Result<std::string> LookPath(const std::string& name) {
  if (name.find('/') != std::string::npos) {
    std::string err = FindExecutable(name);
    if (err.empty()) return name;
    return ExecError(name, err);
  }
  const std::string path_list = env::GetOr("PATH");
  for (std::string dir : text::Split(path_list, ":")) {
    if (dir.empty()) dir = ".";  // shell rule: an empty element is the current directory
    const std::string candidate = path::Join({dir, name});
    if (FindExecutable(candidate).empty()) {
      if (!path::IsAbs(candidate)) {
        return ExecError(name, "cannot run executable found relative to current directory");
      }
      return candidate;
    }
  }
  return ExecError(name, "executable file not found in $PATH");
}

Error Run(const Command& cmd, Outcome* outcome) {
  *outcome = Outcome{};
  Result<Child> child = Spawn(cmd);
  if (!child) return child.error();
  Pump(*child, outcome);
  return Reap(*child, outcome);
}

}  // namespace nuv::process
