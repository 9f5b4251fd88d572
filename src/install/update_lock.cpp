#include "install/update_lock_internal.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/cleanup.h"
#include "base/fs.h"
#include "base/sys.h"
#include "base/text.h"

namespace nuv::install {

namespace {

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

Error CreateFile(const std::string& p) {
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
  std::unique_ptr<UpdateLock> lock(new UpdateLock(p));  // removes the lock on every way out, signals included
  Error err = lock->Create();
  if (err && err.SysErrno() == EEXIST) {
    std::string held = fs::ReadFile(p, 4096).value_or("");
    long pid = 0;
    if (CreatorGone(held, &pid) && TakeOver(p, held)) {
      notice << "warn: took over " << p << " left by process " << pid << ", which is no longer running\n";
      err = lock->Create();
    }
  }
  if (err) {
    if (err.SysErrno() == EEXIST) {
      return Error::New("another nuv update is already running (if stale, delete " + p + ")");
    }
    return Error::Wrap("create update lock", err);
  }
  return lock;
}

Error UpdateLock::Create() {
  // No signal between the creation and the registration: the file is removed
  // by whichever comes first, the handler or the destructor.
  cleanup::HoldSignals hold;
  if (Error err = CreateFile(path_)) return err;
  remove_on_signal_ = cleanup::OnSignal::File(path_);
  return Error();
}

UpdateLock::~UpdateLock() {
  if (!remove_on_signal_.Registered()) return;
  (void)fs::Remove(path_);  // a lock that cannot be removed is reported by the next run
  remove_on_signal_.Forget();
}

}  // namespace nuv::install
