// The advisory lock beside a Claude Code file: an exclusive flock on
// "<file>.lock", polled with a growing interval until a time limit.
//
//   auto lock = acquireFlock(path + ".lock", std::chrono::seconds(3));
//   if (!lock) return lock.error();
//   ... read, change, write ...
//   lock->Release();   // also done by the destructor
//
// NUV_INSTALL_NO_LOCK=1 bypasses the lock (with a warning on standard error).
#pragma once

#include <chrono>
#include <string>

#include "base/error.h"

namespace nuv::registrar {

// The held lock: the open lock file, or none when locking was bypassed.
class fileLock {
 public:
  fileLock() = default;
  explicit fileLock(int fd) : fd_(fd) {}
  fileLock(fileLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  fileLock& operator=(fileLock&& other) noexcept;
  fileLock(const fileLock&) = delete;
  fileLock& operator=(const fileLock&) = delete;
  ~fileLock() { Release(); }

  // Unlocks (a failure is ignored) and closes the lock file; the file stays on disk.
  void Release();
  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// Opens (creating with mode 0600, never truncating) and locks lock_path.
// Errors: "open lock <p>: ...", "flock <p>: ...", and after the time limit
// "another nuv invocation is holding the install lock at <p> (waited 3s)".
Result<fileLock> acquireFlock(const std::string& lock_path, std::chrono::milliseconds timeout);

// A duration written as Go writes time.Duration values ("3s", "1.5s", "250ms").
std::string formatDuration(std::chrono::milliseconds d);

}  // namespace nuv::registrar
