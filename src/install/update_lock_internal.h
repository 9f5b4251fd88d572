// The update lock: <config dir>/update.lock, created exclusively (mode 0600)
// and removed when the run ends, also when it ends by SIGINT, SIGTERM or
// SIGHUP. It holds "pid <n>\nboot <boot id>\n" of its creator; a lock whose
// creator is provably gone (no such process, or a different boot) is taken
// over with a notice. A lock without that content (an older version's) is
// never taken over.
#pragma once

#include <memory>
#include <ostream>
#include <string>

#include "base/cleanup.h"
#include "base/error.h"

namespace nuv::install {

class UpdateLock {
 public:
  // Fails with "another nuv update is already running (if stale, delete <p>)"
  // while a live run holds it, "create update lock: ..." otherwise.
  static Result<std::unique_ptr<UpdateLock>> Acquire(const std::string& p, std::ostream& notice);
  ~UpdateLock();
  UpdateLock(const UpdateLock&) = delete;
  UpdateLock& operator=(const UpdateLock&) = delete;

 private:
  explicit UpdateLock(std::string p) : path_(std::move(p)) {}
  // Creates the file with this run's content and registers it for removal on a signal.
  Error Create();

  std::string path_;
  cleanup::OnSignal remove_on_signal_;  // registered while this run holds the lock
};

// This boot's id (Linux: /proc/sys/kernel/random/boot_id; macOS: the
// kern.bootsessionuuid sysctl); "" when unknown.
std::string BootID();

}  // namespace nuv::install
