#include "base/cleanup.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <iterator>

namespace nuv::cleanup {

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

// What the handler may touch: fixed storage, filled before `used` is set and
// changed only after it is cleared. A run holds a few of these at a time (a
// lock, a backup's and a file's temporary names); beyond the table a path is
// simply not removed on a signal.
struct Slot {
  volatile sig_atomic_t used = 0;
  bool dir = false;
  dev_t dev = 0;
  ino_t ino = 0;
  char path[PATH_MAX] = {};
};
Slot g_slots[16];
int g_registered = 0;  // slots in use; the handlers are installed while it is above 0
struct sigaction g_saved[std::size(kSignals)];

void RemoveAll(bool dirs) {
  for (Slot& s : g_slots) {
    if (!s.used || s.dir != dirs) continue;
    if (!dirs) {
      ::unlink(s.path);
      continue;
    }
    struct stat st {};
    if (::lstat(s.path, &st) == 0 && S_ISDIR(st.st_mode) && st.st_dev == s.dev && st.st_ino == s.ino) {
      ::rmdir(s.path);
    }
  }
}

void Handle(int sig) {
  // Temporary files before the lock directories: once a lock goes, another
  // writer may start, and it must find nothing of this run.
  RemoveAll(false);
  RemoveAll(true);
  for (Slot& s : g_slots) s.used = 0;
  // The earlier disposition ends the process (or runs the earlier handler)
  // once this handler returns and the signal is unblocked again.
  for (size_t i = 0; i < std::size(kSignals); ++i) {
    if (kSignals[i] == sig) ::sigaction(sig, &g_saved[i], nullptr);
  }
  ::raise(sig);
}

void Install() {
  struct sigaction sa {};
  sa.sa_handler = Handle;
  sigemptyset(&sa.sa_mask);
  for (int sig : kSignals) sigaddset(&sa.sa_mask, sig);
  for (size_t i = 0; i < std::size(kSignals); ++i) {
    ::sigaction(kSignals[i], nullptr, &g_saved[i]);
    if (g_saved[i].sa_handler != SIG_IGN) ::sigaction(kSignals[i], &sa, nullptr);  // nohup stays nohup
  }
}

void Uninstall() {
  for (size_t i = 0; i < std::size(kSignals); ++i) ::sigaction(kSignals[i], &g_saved[i], nullptr);
}

int Register(const std::string& p, bool dir, dev_t dev, ino_t ino) {
  if (p.size() >= PATH_MAX) return -1;
  HoldSignals hold;
  for (int i = 0; i < static_cast<int>(std::size(g_slots)); ++i) {
    Slot& s = g_slots[i];
    if (s.used) continue;
    s.dir = dir;
    s.dev = dev;
    s.ino = ino;
    std::memcpy(s.path, p.c_str(), p.size() + 1);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    s.used = 1;
    if (g_registered++ == 0) Install();
    return i;
  }
  return -1;
}

}  // namespace

OnSignal OnSignal::File(const std::string& p) { return OnSignal(Register(p, false, 0, 0)); }

OnSignal OnSignal::Dir(const std::string& p, dev_t dev, ino_t ino) { return OnSignal(Register(p, true, dev, ino)); }

OnSignal& OnSignal::operator=(OnSignal&& other) noexcept {
  if (this != &other) {
    Forget();
    slot_ = other.slot_;
    other.slot_ = -1;
  }
  return *this;
}

void OnSignal::Forget() {
  if (slot_ < 0) return;
  HoldSignals hold;
  g_slots[slot_].used = 0;
  slot_ = -1;
  if (--g_registered == 0) Uninstall();
}

HoldSignals::HoldSignals() {
  sigset_t block;
  sigemptyset(&block);
  for (int sig : kSignals) sigaddset(&block, sig);
  ::sigprocmask(SIG_BLOCK, &block, &saved_);
}

HoldSignals::~HoldSignals() { ::sigprocmask(SIG_SETMASK, &saved_, nullptr); }

}  // namespace nuv::cleanup
