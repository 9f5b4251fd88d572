// The lock of the installation record: an advisory lock on
// <config dir>/config.json.lock (the lock of registrar/lock.h, with its
// 3-second wait), held by every command that changes config.json from the
// read of the record to its save, together with the links that follow from
// it, so that concurrent commands never lose each other's change and the
// record always names the links that are there.
#pragma once

#include "base/error.h"
#include "registrar/lock.h"

namespace nuv::install {

// Creates the config directory (mode 0755) and takes the lock. Errors:
// "mkdir config dir: ...", and those of registrar::acquireFlock.
Result<registrar::fileLock> LockRecord();

}  // namespace nuv::install
