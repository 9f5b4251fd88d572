#include "install/update_lock_internal.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <iterator>

#include "base/fs.h"
#include "base/sys.h"
#include "base/text.h"

namespace nuv::install {

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The held lock's path for the signal handler, which may only unlink it.
char g_path[4096];
volatile sig_atomic_t g_held = 0;
struct sigaction g_saved[std::size(kSignals)];

void OnSignal(int sig) {
  if (g_held) ::unlink(g_path);
  g_held = 0;
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

std::string Content() { return "pid " + std::to_string(::getpid()) + "\nboot " + BootID() + "\n"; }

// True when the lock's text names a creator that is certainly not running.
bool CreatorGone(const std::string& lock_text, long* pid) {
  long found = 0;
  std::string boot;
  for (const std::string& line : text::Split(lock_text, "\n")) {
    if (text::HasPrefix(line, "pid ")) found = std::strtol(line.c_str() + 4, nullptr, 10);
    if (text::HasPrefix(line, "boot ")) boot = line.substr(5);
  }
  if (found <= 0) return false;
  *pid = found;
  const std::string now = BootID();
  if (!boot.empty() && !now.empty() && boot != now) return true;  // the machine restarted since
  return ::kill(static_cast<pid_t>(found), 0) != 0 && errno == ESRCH;
}

Error Create(const std::string& p) {
  if (Error err = fs::CreateExclusive(p, 0600)) return err;
  if (Error err = fs::AppendFile(p, Content(), 0600)) {
    (void)fs::Remove(p);
    return err;
  }
  return Error();
}

// Moves a stale lock out of the way, checking that what moved is the lock
// that was judged (another run may have taken it over meanwhile).
bool TakeOver(const std::string& p, const std::string& judged) {
  const std::string aside = p + ".stale-" + std::to_string(::getpid());
  if (fs::Rename(p, aside)) return false;
  if (fs::ReadFile(aside, 4096).value_or("") != judged) {
    (void)fs::Rename(aside, p);
    return false;
  }
  (void)fs::Remove(aside);
  return true;
}

}  // namespace

std::string BootID() { return sys::BootID(); }

Result<std::unique_ptr<UpdateLock>> UpdateLock::Acquire(const std::string& p, std::ostream& notice) {
  if (p.size() >= sizeof g_path) return Error::New("create update lock: path too long: " + p);
  std::memcpy(g_path, p.c_str(), p.size() + 1);
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  for (size_t i = 0; i < std::size(kSignals); ++i) {
    sigaction(kSignals[i], nullptr, &g_saved[i]);
    if (g_saved[i].sa_handler != SIG_IGN) sigaction(kSignals[i], &sa, nullptr);  // nohup stays nohup
  }
  std::unique_ptr<UpdateLock> lock(new UpdateLock());  // restores the handlers on every way out

  Error err = Create(p);
  if (err && err.SysErrno() == EEXIST) {
    std::string held = fs::ReadFile(p, 4096).value_or("");
    long pid = 0;
    if (CreatorGone(held, &pid) && TakeOver(p, held)) {
      notice << "warn: took over " << p << " left by process " << pid << ", which is no longer running\n";
      err = Create(p);
    }
  }
  if (err) {
    if (err.SysErrno() == EEXIST) {
      return Error::New("another nuv update is already running (if stale, delete " + p + ")");
    }
    return Error::Wrap("create update lock", err);
  }
  g_held = 1;
  return lock;
}

UpdateLock::~UpdateLock() {
  if (g_held) (void)fs::Remove(g_path);
  g_held = 0;
  for (size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &g_saved[i], nullptr);
}

}  // namespace nuv::install
