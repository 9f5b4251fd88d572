#include "install/record_lock_internal.h"

#include <chrono>

#include "base/fs.h"
#include "config/config.h"

namespace nuv::install {

Result<registrar::fileLock> LockRecord() {
  if (Error err = fs::MkdirAll(config::ConfigDir(), 0755)) return Error::Wrap("mkdir config dir", err);
  return registrar::acquireFlock(config::ConfigPath() + ".lock", std::chrono::seconds(3));
}

}  // namespace nuv::install
