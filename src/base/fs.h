// File helpers over POSIX calls. Errors are Go-style path errors
// ("open /x: no such file or directory"); err.IsNotExist() tells absence.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "base/error.h"

namespace nuv::fs {

struct FileInfo {
  bool exists = false;
  bool is_dir = false;
  bool is_regular = false;
  bool is_symlink = false;  // only from Lstat
  bool is_char_device = false;
  mode_t mode = 0;  // permission bits (07777)
  uint64_t size = 0;
  struct timespec mtime {};
  uid_t uid = 0;
  dev_t dev = 0;
  ino_t ino = 0;
  nlink_t nlink = 0;
};

// Stat follows symbolic links, Lstat does not. Errors: "stat <p>: ..." / "lstat <p>: ...".
Result<FileInfo> Stat(const std::string& p);
Result<FileInfo> Lstat(const std::string& p);
bool Exists(const std::string& p);  // Stat succeeds

// Every file the program reads goes through these. The file is opened
// without blocking (a FIFO or a terminal never holds the process up) and must
// be a regular file: a directory fails with "read <p>: is a directory", any
// other kind with "read <p>: not a regular file".
//
// ReadFile reads the whole file; a file longer than max_bytes fails with
// "read <p>: file too large" (the caps below are for content small by nature).
Result<std::string> ReadFile(const std::string& p, size_t max_bytes = std::string::npos);
// Reads at most n bytes from the start of the file.
Result<std::string> ReadHead(const std::string& p, size_t n);

// Caps for ReadFile: the program's own records and the configuration files of
// the nuv repo, and Claude Code's JSON files (which Claude Code lets grow).
inline constexpr size_t kConfigFileMax = size_t{1} << 20;
inline constexpr size_t kClaudeFileMax = size_t{64} << 20;
// A file as it was read: its identity and its bytes, taken from one open
// file. A missing file is a snapshot too (exists false, no bytes).
struct Snapshot {
  bool exists = false;
  dev_t dev = 0;
  ino_t ino = 0;
  uint64_t size = 0;
  struct timespec mtime {};
  std::string bytes;
};
// Reads p like ReadFile; absence is not an error but a snapshot without a file.
Result<Snapshot> ReadSnapshot(const std::string& p, size_t max_bytes = std::string::npos);

// Creates or truncates p with mode (before umask) and writes data. A FIFO
// without a reader is an error, never a wait.
Error WriteFile(const std::string& p, std::string_view data, mode_t mode);

// The file a write to p lands in: p itself, or, when p is a symbolic link,
// the link's final target (every link on the way resolved), so that a write
// keeps the link. A link whose target does not exist is refused:
// "<p> is a dangling symbolic link (to <stored target>) — create its target or remove the link".
Result<std::string> WriteTarget(const std::string& p);

// The one atomic writer. Writes data to "<T>.tmp" beside T, the WriteTarget
// of p (a leftover or planted temporary name is replaced, never followed),
// or with unique_tmp to a new "<T>.XXXXXX.tmp" of its own (for files that
// writers without a common lock may replace at the same time), with the mode
// applied exactly (fchmod), optionally fsyncs it, then renames it over T;
// with sync the directory is fsynced after the rename too (best effort), so
// the new name survives a power loss. On failure the temporary file is
// removed unless keep_tmp_on_error; when SIGINT, SIGTERM or SIGHUP ends the
// process meanwhile, it is removed too (base/cleanup.h).
//
// With `unchanged_since`, T must still be the file of that snapshot just
// before the rename (same device, inode, size and modification time, then
// the same bytes); otherwise nothing is renamed and the error is
// ErrChangedSinceRead ("<T>: changed since it was read").
struct AtomicWrite {
  mode_t mode = 0600;
  bool sync = false;
  bool keep_tmp_on_error = false;
  const Snapshot* unchanged_since = nullptr;
  bool unique_tmp = false;
};
Error WriteFileAtomic(const std::string& p, std::string_view data, const AtomicWrite& how);
Error WriteFileAtomic(const std::string& p, std::string_view data, mode_t mode, bool sync = false,
                      bool keep_tmp_on_error = false);
extern const Error ErrChangedSinceRead;

Error MkdirAll(const std::string& p, mode_t mode);             // "mkdir <p>: ..."
Error Remove(const std::string& p);                            // file, link or empty dir: "remove <p>: ..."
Error RemoveAll(const std::string& p);                         // absent is success
Error Rename(const std::string& from, const std::string& to);  // "rename <from> <to>: ..."
Error Chmod(const std::string& p, mode_t mode);

Error Symlink(const std::string& target, const std::string& link);  // "symlink <t> <l>: ..."
Result<std::string> Readlink(const std::string& p);                 // "readlink <p>: ..."
// Resolves every symbolic link in p (Go's filepath.EvalSymlinks): the result
// is cleaned; relative p gives a relative result. Fails when a component is missing.
Result<std::string> EvalSymlinks(const std::string& p);

// Names in a directory (no "." or ".."), sorted by byte order.
Result<std::vector<std::string>> ReadDir(const std::string& p);  // "open <p>: ..."

Result<std::string> Getwd();
// A new empty directory named <prefix>XXXXXX under parent, or when parent is
// empty under TMPDIR (or /tmp).
Result<std::string> MkdirTemp(const std::string& prefix, const std::string& parent = "");

// WriteFileAtomic for files created like WriteFile: the mode is taken before
// the umask (0644 under umask 077 gives 0600).
Error WriteFileAtomicUmask(const std::string& p, std::string_view data, mode_t mode, bool keep_tmp_on_error,
                           bool sync = false);
Error WriteFileAtomicUmask(const std::string& p, std::string_view data, AtomicWrite how);

// Appends data to p, creating it with mode (before umask).
Error AppendFile(const std::string& p, std::string_view data, mode_t mode);

// Creates p empty and fails when anything exists at that name (the error's
// errno is EEXIST then): "open <p>: ...".
Error CreateExclusive(const std::string& p, mode_t mode);

// Overwrites the regular file at p in place with zeros of its current length
// and flushes it to disk, so the old bytes are gone from every name the file
// has. A symbolic link at p is not followed.
Error OverwriteWithZeros(const std::string& p);

}  // namespace nuv::fs
