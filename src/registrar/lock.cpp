#include "registrar/lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <ostream>
#include <thread>

#include "base/env.h"
#include "base/fs.h"
#include "base/stdio.h"

namespace nuv::registrar {

namespace {

constexpr std::chrono::milliseconds kFirstInterval{50};
constexpr std::chrono::milliseconds kMaxInterval{400};

bool Bypassed() {
  if (env::Get("NUV_INSTALL_NO_LOCK") != std::optional<std::string>("1")) return false;
  stdio::Err()
      << "nuv: NUV_INSTALL_NO_LOCK=1 \xE2\x80\x94 skipping advisory lock (concurrent installs may corrupt JSON)\n";
  return true;
}

// One try at a lock: taken, held by someone else (wait and try again), worth
// trying again at once (the holder just left, or a stale lock was cleared),
// or failed.
enum class Try { kTaken, kBusy, kAgain, kFailed };

// Tries until the lock is taken or fails. The first try is made without
// sleeping; while the lock is busy the tries are spaced by the poll schedule,
// and one more try is made after the sleep that crosses the deadline.
template <typename TryOnce>
Result<fileLock> Poll(const std::string& lock_path, std::chrono::milliseconds timeout, TryOnce try_once) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  auto interval = kFirstInterval;
  for (;;) {
    fileLock lock;
    Error err;
    const Try t = try_once(&lock, &err);
    if (t == Try::kTaken) return lock;
    if (t == Try::kFailed) return err;
    if (std::chrono::steady_clock::now() > deadline) {
      return Error::New("another nuv invocation is holding the install lock at " + lock_path + " (waited " +
                        FormatDuration(timeout) + ")");
    }
    if (t == Try::kAgain) continue;
    std::this_thread::sleep_for(interval);
    if (interval < kMaxInterval) interval *= 2;
  }
}

bool OlderThanStaleLimit(const struct timespec& mtime) {
  struct timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  const auto age =
      std::chrono::seconds(now.tv_sec - mtime.tv_sec) + std::chrono::nanoseconds(now.tv_nsec - mtime.tv_nsec);
  return age > kDirLockStale;
}

}  // namespace

fileLock& fileLock::operator=(fileLock&& other) noexcept {
  if (this != &other) {
    Release();
    fd_ = other.fd_;
    dir_ = std::move(other.dir_);
    dev_ = other.dev_;
    ino_ = other.ino_;
    remove_on_signal_ = std::move(other.remove_on_signal_);
    other.fd_ = -1;
    other.dir_.clear();
  }
  return *this;
}

void fileLock::Release() {
  if (fd_ >= 0) {
    flock(fd_, LOCK_UN);
    close(fd_);
    fd_ = -1;
  }
  if (!dir_.empty()) {
    struct stat st {};
    if (lstat(dir_.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_dev == dev_ && st.st_ino == ino_) {
      rmdir(dir_.c_str());
    }
    dir_.clear();
    remove_on_signal_.Forget();
  }
}

std::string FormatDuration(std::chrono::milliseconds d) {
  long long ms = d.count();
  if (ms == 0) return "0s";
  std::string sign = ms < 0 ? "-" : "";
  if (ms < 0) ms = -ms;
  if (ms < 1000) return sign + std::to_string(ms) + "ms";
  std::string out = sign;
  if (ms >= 3600000) {
    out += std::to_string(ms / 3600000) + "h";
    ms %= 3600000;
  }
  if (out.size() > sign.size() || ms >= 60000) {
    out += std::to_string(ms / 60000) + "m";
    ms %= 60000;
  }
  out += std::to_string(ms / 1000);
  if (long long frac = ms % 1000; frac != 0) {
    std::string f = std::to_string(frac + 1000).substr(1);
    while (f.back() == '0') f.pop_back();
    out += "." + f;
  }
  return out + "s";
}

Result<fileLock> acquireFlock(const std::string& lock_path, std::chrono::milliseconds timeout) {
  if (Bypassed()) return fileLock();
  // A symbolic link planted at the lock path is refused, never followed.
  int fd = open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0600);
  if (fd < 0) return Error::Wrap("open lock " + lock_path, Error::FromErrno("open", lock_path, errno));
  // Closed when this returns, unless the lock is taken and handed over.
  fileLock file(fd);
  return Poll(lock_path, timeout, [&](fileLock* taken, Error* err) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
      *taken = std::move(file);
      return Try::kTaken;
    }
    const int e = errno;
    if (e == EINTR) return Try::kAgain;
    if (e != EWOULDBLOCK) {
      *err = Error::FromErrno("flock", lock_path, e);
      return Try::kFailed;
    }
    return Try::kBusy;
  });
}

bool IsLeftoverLockFile(const std::string& lock_path) {
  struct stat st {};
  return lstat(lock_path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0;
}

Result<bool> RemoveLeftoverLockFile(const std::string& lock_path) {
  if (!IsLeftoverLockFile(lock_path)) return false;
  if (unlink(lock_path.c_str()) != 0 && errno != ENOENT) return Error::FromErrno("remove", lock_path, errno);
  return true;
}

Result<fileLock> AcquireDirLock(const std::string& lock_path, std::chrono::milliseconds timeout) {
  if (Bypassed()) return fileLock();
  return Poll(lock_path, timeout, [&](fileLock* taken, Error* err) {
    // No signal between the mkdir and the lock's registration for removal.
    cleanup::HoldSignals hold;
    if (mkdir(lock_path.c_str(), 0755) == 0) {
      struct stat st {};
      if (lstat(lock_path.c_str(), &st) != 0) {
        *err = Error::Wrap("create lock " + lock_path, Error::FromErrno("lstat", lock_path, errno));
        return Try::kFailed;
      }
      *taken = fileLock(lock_path, st.st_dev, st.st_ino);
      return Try::kTaken;
    }
    if (errno != EEXIST) {
      *err = Error::Wrap("create lock " + lock_path, Error::FromErrno("mkdir", lock_path, errno));
      return Try::kFailed;
    }
    Result<fs::FileInfo> st = fs::Lstat(lock_path);
    if (!st) return Try::kAgain;  // released meanwhile
    if (st->is_regular && st->size == 0) {
      Result<bool> removed = RemoveLeftoverLockFile(lock_path);
      if (!removed) {
        *err = Error::Wrap("remove leftover lock file " + lock_path, removed.error());
        return Try::kFailed;
      }
      return Try::kAgain;
    }
    // Judged by its modification time alone, as Claude Code judges it.
    if (!OlderThanStaleLimit(st->mtime)) return Try::kBusy;
    if (rmdir(lock_path.c_str()) != 0 && errno != ENOENT) {
      *err = Error::Wrap("remove stale lock " + lock_path, Error::FromErrno("remove", lock_path, errno));
      return Try::kFailed;
    }
    return Try::kAgain;
  });
}

}  // namespace nuv::registrar
