// The locks beside a Claude Code file, each polled with a growing interval
// (50, 100, 200, 400, 400, ... ms) until a time limit:
//
//   auto lock = acquireFlock(path + ".lock", std::chrono::seconds(3));
//   if (!lock) return lock.error();
//   ... read, change, write ...
//   lock->Release();   // also done by the destructor
//
// acquireFlock takes an exclusive flock on the file "<file>.lock" (kept on
// disk). AcquireDirLock takes the lock Claude Code itself takes on
// ~/.claude.json: the directory "<file>.lock", created by mkdir and removed by
// rmdir; a lock directory whose modification time is more than 10 seconds
// old is stale (its holder died) and is taken over.
//
// NUV_INSTALL_NO_LOCK=1 bypasses either lock (with a warning on standard error).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>

#include "base/cleanup.h"
#include "base/error.h"

namespace nuv::registrar {

// The held lock: the open lock file, the lock directory, or none when
// locking was bypassed.
class fileLock {
 public:
  fileLock() = default;
  explicit fileLock(int fd) : fd_(fd) {}
  // A lock directory is removed by the signal handler too (base/cleanup.h),
  // so that SIGINT, SIGTERM or SIGHUP never leaves it behind.
  fileLock(std::string dir, dev_t dev, ino_t ino)
      : dir_(std::move(dir)), dev_(dev), ino_(ino), remove_on_signal_(cleanup::OnSignal::Dir(dir_, dev, ino)) {}
  fileLock(fileLock&& other) noexcept { *this = std::move(other); }
  fileLock& operator=(fileLock&& other) noexcept;
  fileLock(const fileLock&) = delete;
  fileLock& operator=(const fileLock&) = delete;
  ~fileLock() { Release(); }

  // Unlocks (a failure is ignored) and closes the lock file, which stays on
  // disk; or removes the lock directory, unless it is no longer the one this
  // lock made (a holder slower than the stale limit lost it to another).
  void Release();
  bool Held() const { return fd_ >= 0 || !dir_.empty(); }

 private:
  int fd_ = -1;
  std::string dir_;
  dev_t dev_ = 0;
  ino_t ino_ = 0;
  cleanup::OnSignal remove_on_signal_;
};

// Opens (creating with mode 0600, never truncating) and locks lock_path.
// Errors: "open lock <p>: ...", "flock <p>: ...", and after the time limit
// "another nuv invocation is holding the install lock at <p> (waited 3s)".
Result<fileLock> acquireFlock(const std::string& lock_path, std::chrono::milliseconds timeout);

// Creates the lock directory lock_path (mode 0755). An existing one is
// waited for, or taken over once stale; an empty regular file there (what
// earlier versions of nuv left) is removed. Errors: "create lock <p>: ...",
// "remove stale lock <p>: ...", and after the time limit the lock-held
// message of acquireFlock.
Result<fileLock> AcquireDirLock(const std::string& lock_path, std::chrono::milliseconds timeout);

// Lock directories older than this are stale, as Claude Code judges them.
inline constexpr std::chrono::milliseconds kDirLockStale{10000};

// An empty regular file at lock_path: the flock file earlier versions of nuv
// left where Claude Code makes its lock directory, which breaks its lock.
bool IsLeftoverLockFile(const std::string& lock_path);
// Removes it when it is one; whether it did.
Result<bool> RemoveLeftoverLockFile(const std::string& lock_path);

// A duration written as Go writes time.Duration values ("3s", "1.5s", "250ms").
std::string FormatDuration(std::chrono::milliseconds d);

}  // namespace nuv::registrar
