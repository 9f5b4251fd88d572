#include "base/fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "base/cleanup.h"
#include "base/env.h"
#include "base/path.h"
#include "base/sys.h"

namespace nuv::fs {

namespace {

FileInfo FromStat(const struct stat& st) {
  FileInfo fi;
  fi.exists = true;
  fi.is_dir = S_ISDIR(st.st_mode);
  fi.is_regular = S_ISREG(st.st_mode);
  fi.is_symlink = S_ISLNK(st.st_mode);
  fi.is_char_device = S_ISCHR(st.st_mode);
  fi.mode = st.st_mode & 07777;
  fi.size = static_cast<uint64_t>(st.st_size);
#if defined(__APPLE__)
  fi.mtime = st.st_mtimespec;
#else
  fi.mtime = st.st_mtim;
#endif
  fi.uid = st.st_uid;
  fi.dev = st.st_dev;
  fi.ino = st.st_ino;
  fi.nlink = st.st_nlink;
  return fi;
}

// Closes fd on scope exit.
struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
  int Release() {
    int f = fd;
    fd = -1;
    return f;
  }
};

int OpenRetry(const char* p, int flags, mode_t mode = 0) {
  int fd;
  do {
    fd = ::open(p, flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Reads up to limit bytes (all when limit is npos).
Error ReadAll(int fd, const std::string& p, size_t limit, std::string* out) {
  char buf[65536];
  while (out->size() < limit) {
    const size_t want = std::min(sizeof(buf), limit - out->size());
    const ssize_t n = ::read(fd, buf, want);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Error::FromErrno("read", p, errno);
    }
    if (n == 0) break;
    out->append(buf, static_cast<size_t>(n));
  }
  return Error();
}

Error WriteAll(int fd, const std::string& p, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return Error::FromErrno("write", p, errno);
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return Error();
}

// Creates the temporary file beside t and registers it for removal when a
// signal ends the process: "<t>.tmp", replacing a leftover (or planted) one,
// which is never written through, or with unique a new "<t>.XXXXXX.tmp" of
// its own. *created tells whether *tmp names a file this call made.
Error CreateTemp(const std::string& t, bool unique, std::string* tmp, Fd* f, bool* created,
                 cleanup::OnSignal* remove_on_signal) {
  cleanup::HoldSignals hold;  // no signal between the creation and the registration
  if (unique) {
    *tmp = t + ".XXXXXX.tmp";
    std::string name = *tmp;
    do {
      f->fd = ::mkostemps(name.data(), 4, O_CLOEXEC);
    } while (f->fd < 0 && errno == EINTR);
    if (f->fd < 0) return Error::FromErrno("open", *tmp, errno);
    *tmp = name;
  } else {
    *tmp = t + ".tmp";
    // What cannot be removed (a directory) is reported as the open it prevents.
    if (::unlink(tmp->c_str()) != 0 && errno != ENOENT) return Error::FromErrno("open", *tmp, errno);
    f->fd = OpenRetry(tmp->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
    if (f->fd < 0) return Error::FromErrno("open", *tmp, errno);
  }
  *created = true;
  *remove_on_signal = cleanup::OnSignal::File(*tmp);
  return Error();
}

Error FillTemp(Fd* f, const std::string& tmp, std::string_view data, mode_t mode, bool sync) {
  if (Error err = WriteAll(f->fd, tmp, data)) return err;
  if (::fchmod(f->fd, mode) != 0) return Error::FromErrno("chmod", tmp, errno);
  if (sync && sys::SyncToDisk(f->fd) != 0) return Error::FromErrno("sync", tmp, errno);
  if (::close(f->Release()) != 0) return Error::FromErrno("close", tmp, errno);
  return Error();
}

// Flushes a directory's entries (a rename in it) to stable storage. Best
// effort: the rename has happened whatever this reports.
void SyncDir(const std::string& dir) {
  Fd d{OpenRetry(dir.c_str(), O_RDONLY | O_DIRECTORY)};
  if (d.fd >= 0) sys::SyncToDisk(d.fd);
}

}  // namespace

Result<FileInfo> Stat(const std::string& p) {
  struct stat st;
  if (::stat(p.c_str(), &st) != 0) return Error::FromErrno("stat", p, errno);
  return FromStat(st);
}

Result<FileInfo> Lstat(const std::string& p) {
  struct stat st;
  if (::lstat(p.c_str(), &st) != 0) return Error::FromErrno("lstat", p, errno);
  return FromStat(st);
}

bool Exists(const std::string& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0;
}

namespace {

// Opens p for reading without blocking and checks that it is a regular file;
// the descriptor is blocking again on return. st gets the file's status.
Error OpenRegular(const std::string& p, Fd* f, struct stat* st) {
  f->fd = OpenRetry(p.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY);
  if (f->fd < 0) return Error::FromErrno("open", p, errno);
  if (::fstat(f->fd, st) != 0) return Error::FromErrno("stat", p, errno);
  if (S_ISDIR(st->st_mode)) return Error::FromErrno("read", p, EISDIR);
  if (!S_ISREG(st->st_mode)) return Error::New("read " + p + ": not a regular file");
  const int flags = ::fcntl(f->fd, F_GETFL);
  if (flags < 0 || ::fcntl(f->fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return Error::FromErrno("fcntl", p, errno);
  return Error();
}

// Reads the whole regular file p, at most max_bytes; st gets its status as
// it was when opened.
Error ReadRegular(const std::string& p, size_t max_bytes, struct stat* st, std::string* out) {
  Fd f;
  if (Error err = OpenRegular(p, &f, st)) return err;
  const size_t size = static_cast<size_t>(st->st_size);
  if (size > max_bytes) return Error::FromErrno("read", p, EFBIG);
  out->reserve(size);
  // One byte past the cap tells a file that grew beyond it.
  const size_t limit = max_bytes == std::string::npos ? max_bytes : max_bytes + 1;
  if (Error err = ReadAll(f.fd, p, limit, out)) return err;
  if (out->size() > max_bytes) return Error::FromErrno("read", p, EFBIG);
  return Error();
}

}  // namespace

Result<std::string> ReadFile(const std::string& p, size_t max_bytes) {
  struct stat st;
  std::string out;
  if (Error err = ReadRegular(p, max_bytes, &st, &out)) return err;
  return out;
}

Result<Snapshot> ReadSnapshot(const std::string& p, size_t max_bytes) {
  struct stat st;
  Snapshot snap;
  if (Error err = ReadRegular(p, max_bytes, &st, &snap.bytes)) {
    if (err.IsNotExist()) return Snapshot{};
    return err;
  }
  const FileInfo fi = FromStat(st);
  snap.exists = true;
  snap.dev = fi.dev;
  snap.ino = fi.ino;
  snap.size = fi.size;
  snap.mtime = fi.mtime;
  return snap;
}

Result<std::string> ReadHead(const std::string& p, size_t n) {
  Fd f;
  struct stat st;
  if (Error err = OpenRegular(p, &f, &st)) return err;
  std::string out;
  if (Error err = ReadAll(f.fd, p, n, &out)) return err;
  return out;
}

Error WriteFile(const std::string& p, std::string_view data, mode_t mode) {
  // Opened without waiting: a FIFO nobody reads fails at once (ENXIO) instead
  // of holding the caller, a hook among them, forever. Writes then block as usual.
  Fd f{OpenRetry(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK, mode)};
  if (f.fd < 0) return Error::FromErrno("open", p, errno);
  if (const int fl = ::fcntl(f.fd, F_GETFL); fl < 0 || ::fcntl(f.fd, F_SETFL, fl & ~O_NONBLOCK) < 0) {
    return Error::FromErrno("open", p, errno);
  }
  if (Error err = WriteAll(f.fd, p, data)) return err;
  if (::close(f.Release()) != 0) return Error::FromErrno("close", p, errno);
  return Error();
}

const Error ErrChangedSinceRead = Error::Sentinel("changed since it was read");

Result<std::string> WriteTarget(const std::string& p) {
  struct stat st;
  if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return p;
  Result<std::string> target = EvalSymlinks(p);
  if (target) return target;
  if (!target.error().IsNotExist()) return Error::Wrap(p, target.error());
  return Error::New(p + " is a dangling symbolic link (to " + Readlink(p).value_or("?") +
                    ") \xE2\x80\x94 create its target or remove the link");
}

namespace {

bool SameTime(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Whether target is still the file of the snapshot: its identity first, then,
// when that matches (a write in place within one clock tick keeps all of it),
// its bytes.
Error CheckUnchanged(const std::string& target, const Snapshot& read) {
  const Error changed = Error::Wrap(target, ErrChangedSinceRead);
  struct stat st;
  if (::lstat(target.c_str(), &st) != 0) {
    if (errno == ENOENT) return read.exists ? changed : Error();
    return Error::FromErrno("lstat", target, errno);
  }
  const FileInfo now = FromStat(st);
  if (!read.exists || !now.is_regular || now.dev != read.dev || now.ino != read.ino || now.size != read.size ||
      !SameTime(now.mtime, read.mtime)) {
    return changed;
  }
  Result<std::string> bytes = ReadFile(target, read.bytes.size());
  if (!bytes) return bytes.error().SysErrno() == EFBIG ? changed : bytes.error();
  return *bytes == read.bytes ? Error() : changed;
}

}  // namespace

Error WriteFileAtomic(const std::string& p, std::string_view data, const AtomicWrite& how) {
  Result<std::string> target = WriteTarget(p);
  if (!target) return target.error();
  const std::string& t = *target;
  std::string tmp;
  Fd f;
  bool created = false;
  cleanup::OnSignal remove_on_signal;
  Error err = CreateTemp(t, how.unique_tmp, &tmp, &f, &created, &remove_on_signal);
  if (!err) err = FillTemp(&f, tmp, data, how.mode, how.sync);
  if (!err && how.unchanged_since != nullptr) err = CheckUnchanged(t, *how.unchanged_since);
  if (!err && ::rename(tmp.c_str(), t.c_str()) != 0) err = Error::FromErrno("rename", tmp + " " + t, errno);
  if (err && created && (!how.keep_tmp_on_error || Is(err, ErrChangedSinceRead))) ::unlink(tmp.c_str());
  if (!err && how.sync) SyncDir(path::Dir(t));
  return err;
}

Error WriteFileAtomic(const std::string& p, std::string_view data, mode_t mode, bool sync, bool keep_tmp_on_error) {
  return WriteFileAtomic(p, data, AtomicWrite{mode, sync, keep_tmp_on_error, nullptr});
}

Error MkdirAll(const std::string& p, mode_t mode) {
  struct stat st;
  if (::stat(p.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return Error();
    return Error::FromErrno("mkdir", p, ENOTDIR);
  }
  size_t i = p.size();
  while (i > 0 && p[i - 1] == '/') --i;
  size_t j = i;
  while (j > 0 && p[j - 1] != '/') --j;
  if (j > 1) {
    if (Error err = MkdirAll(p.substr(0, j - 1), mode)) return err;
  }
  if (::mkdir(p.c_str(), mode) != 0) {
    const int e = errno;
    if (::lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return Error();
    return Error::FromErrno("mkdir", p, e);
  }
  return Error();
}

Error Remove(const std::string& p) {
  if (::unlink(p.c_str()) == 0) return Error();
  const int e = errno;
  if (::rmdir(p.c_str()) == 0) return Error();
  const int e1 = errno;
  return Error::FromErrno("remove", p, e1 == ENOTDIR ? e : e1);
}

Error RemoveAll(const std::string& p) {
  if (p.empty()) return Error();
  if (p == "." || (p.size() >= 2 && p.compare(p.size() - 2, 2, "/.") == 0)) {
    return Error::FromErrno("RemoveAll", p, EINVAL);
  }
  struct stat st;
  if (::lstat(p.c_str(), &st) != 0) {
    if (errno == ENOENT) return Error();
    return Error::FromErrno("lstat", p, errno);
  }
  if (S_ISDIR(st.st_mode)) {
    DIR* d = ::opendir(p.c_str());
    if (d != nullptr) {
      std::vector<std::string> names;
      while (dirent* ent = ::readdir(d)) {
        const std::string name = ent->d_name;
        if (name != "." && name != "..") names.push_back(name);
      }
      ::closedir(d);
      for (const std::string& n : names) {
        if (Error err = RemoveAll(p + "/" + n)) return err;
      }
    }
    if (::rmdir(p.c_str()) != 0 && errno != ENOENT) return Error::FromErrno("unlinkat", p, errno);
    return Error();
  }
  if (::unlink(p.c_str()) != 0 && errno != ENOENT) return Error::FromErrno("unlinkat", p, errno);
  return Error();
}

Error Rename(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return Error::FromErrno("rename", from + " " + to, errno);
  return Error();
}

Error Chmod(const std::string& p, mode_t mode) {
  if (::chmod(p.c_str(), mode) != 0) return Error::FromErrno("chmod", p, errno);
  return Error();
}

Error Symlink(const std::string& target, const std::string& link) {
  if (::symlink(target.c_str(), link.c_str()) != 0) {
    return Error::FromErrno("symlink", target + " " + link, errno);
  }
  return Error();
}

Result<std::string> Readlink(const std::string& p) {
  for (size_t len = 256;; len *= 2) {
    std::string buf(len, '\0');
    const ssize_t n = ::readlink(p.c_str(), buf.data(), len);
    if (n < 0) return Error::FromErrno("readlink", p, errno);
    if (static_cast<size_t>(n) < len) {
      buf.resize(static_cast<size_t>(n));
      return buf;
    }
  }
}

Result<std::string> EvalSymlinks(const std::string& input) {
  std::string p = input;
  size_t vol_len = (!p.empty() && p[0] == '/') ? 1 : 0;
  std::string vol = p.substr(0, vol_len);
  std::string dest = vol;
  int links = 0;
  for (size_t start = vol_len, end = vol_len; start < p.size(); start = end) {
    while (start < p.size() && p[start] == '/') ++start;
    end = start;
    while (end < p.size() && p[end] != '/') ++end;
    const std::string_view elem = std::string_view(p).substr(start, end - start);
    if (elem.empty()) break;
    if (elem == ".") continue;
    if (elem == "..") {
      // Back up to the previous element if possible: r is the last slash
      // after the volume, if any.
      ptrdiff_t r = static_cast<ptrdiff_t>(dest.size()) - 1;
      while (r >= static_cast<ptrdiff_t>(vol_len) && dest[static_cast<size_t>(r)] != '/') --r;
      if (r < static_cast<ptrdiff_t>(vol_len) ||
          dest.compare(static_cast<size_t>(r) + 1, std::string::npos, "..") == 0) {
        // No slash, or a ".." that had to be kept: keep this one too.
        if (dest.size() > vol_len) dest += "/";
        dest += "..";
      } else {
        dest.resize(static_cast<size_t>(r));
      }
      continue;
    }
    if (!dest.empty() && dest.back() != '/') dest += "/";
    dest += elem;
    struct stat st;
    if (::lstat(dest.c_str(), &st) != 0) return Error::FromErrno("lstat", dest, errno);
    if (!S_ISLNK(st.st_mode)) {
      if (!S_ISDIR(st.st_mode) && end < p.size()) return Error::New("not a directory");
      continue;
    }
    if (++links > 255) return Error::New("EvalSymlinks: too many links");
    Result<std::string> link = Readlink(dest);
    if (!link) return link.error();
    p = *link + p.substr(end);
    if (!link->empty() && (*link)[0] == '/') {
      dest = "/";
      end = 1;
      vol = "/";
      vol_len = 1;
    } else {
      // A relative link replaces the last element of dest.
      ptrdiff_t r = static_cast<ptrdiff_t>(dest.size()) - 1;
      while (r >= static_cast<ptrdiff_t>(vol_len) && dest[static_cast<size_t>(r)] != '/') --r;
      if (r < static_cast<ptrdiff_t>(vol_len)) {
        dest = vol;
      } else {
        dest.resize(static_cast<size_t>(r));
      }
      end = 0;
    }
  }
  return path::Clean(dest);
}

Result<std::vector<std::string>> ReadDir(const std::string& p) {
  DIR* d = ::opendir(p.c_str());
  if (d == nullptr) return Error::FromErrno("open", p, errno);
  std::vector<std::string> names;
  errno = 0;
  while (dirent* ent = ::readdir(d)) {
    std::string name = ent->d_name;
    if (name != "." && name != "..") names.push_back(std::move(name));
  }
  const int e = errno;
  ::closedir(d);
  if (e != 0) return Error::FromErrno("readdirent", p, e);
  std::sort(names.begin(), names.end());
  return names;
}

Result<std::string> Getwd() {
  struct stat dot;
  if (::stat(".", &dot) != 0) return Error::FromErrno("stat", ".", errno);
  // $PWD when it names the same directory, as Go does.
  if (std::optional<std::string> pwd = env::Get("PWD"); pwd && !pwd->empty() && (*pwd)[0] == '/') {
    struct stat st;
    if (::stat(pwd->c_str(), &st) == 0 && st.st_dev == dot.st_dev && st.st_ino == dot.st_ino) return *pwd;
  }
  std::string buf(4096, '\0');
  while (::getcwd(buf.data(), buf.size()) == nullptr) {
    if (errno != ERANGE) return Error::FromErrno("getwd", "", errno);
    buf.resize(buf.size() * 2);
  }
  buf.resize(std::char_traits<char>::length(buf.c_str()));
  return buf;
}

Result<std::string> MkdirTemp(const std::string& prefix, const std::string& parent) {
  std::string dir = parent.empty() ? env::GetOr("TMPDIR") : parent;
  if (dir.empty()) dir = "/tmp";
  std::string templ = dir;
  if (templ.back() != '/') templ += "/";
  templ += prefix + "XXXXXX";
  if (::mkdtemp(templ.data()) == nullptr) return Error::FromErrno("mkdirtemp", templ, errno);
  return templ;
}

Error WriteFileAtomicUmask(const std::string& p, std::string_view data, AtomicWrite how) {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  how.mode &= ~mask;
  return WriteFileAtomic(p, data, how);
}

Error WriteFileAtomicUmask(const std::string& p, std::string_view data, mode_t mode, bool keep_tmp_on_error,
                           bool sync) {
  return WriteFileAtomicUmask(p, data, AtomicWrite{mode, sync, keep_tmp_on_error, nullptr});
}

Error AppendFile(const std::string& p, std::string_view data, mode_t mode) {
  Fd f{OpenRetry(p.c_str(), O_WRONLY | O_APPEND | O_CREAT, mode)};
  if (f.fd < 0) return Error::FromErrno("open", p, errno);
  if (Error err = WriteAll(f.fd, p, data)) return err;
  if (::close(f.Release()) != 0) return Error::FromErrno("close", p, errno);
  return Error();
}

Error CreateExclusive(const std::string& p, mode_t mode) {
  Fd f{OpenRetry(p.c_str(), O_WRONLY | O_CREAT | O_EXCL, mode)};
  if (f.fd < 0) return Error::FromErrno("open", p, errno);
  return Error();
}

Error OverwriteWithZeros(const std::string& p) {
  Fd f{OpenRetry(p.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK)};
  if (f.fd < 0) return Error::FromErrno("open", p, errno);
  struct stat st;
  if (::fstat(f.fd, &st) != 0) return Error::FromErrno("stat", p, errno);
  if (!S_ISREG(st.st_mode)) return Error::FromErrno("open", p, EINVAL);
  if (Error err = WriteAll(f.fd, p, std::string(static_cast<size_t>(st.st_size), '\0'))) return err;
  if (sys::SyncToDisk(f.fd) != 0) return Error::FromErrno("fsync", p, errno);
  return Error();
}

}  // namespace nuv::fs
