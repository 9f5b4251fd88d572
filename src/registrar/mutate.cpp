#include "registrar/mutate.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <exception>
#include <set>
#include <vector>

#include "base/fs.h"
#include "base/path.h"
#include "base/text.h"
#include "base/timefmt.h"
#include "registrar/lock.h"

namespace nuv::registrar {

namespace {

constexpr std::chrono::seconds kLockWait{3};
constexpr size_t kBackupsKept = 3;
constexpr const char* kBackupInfix = ".nuv-backup-";
// Reads, mutations and writes tried while another writer keeps changing the file.
constexpr int kWriteAttempts = 5;
// Claude Code's own configuration file, which it locks with a lock directory.
constexpr const char* kHostLockedName = ".claude.json";

// The files this process (one command invocation) has written.
std::set<std::string>& BackedUp() {
  static std::set<std::string> paths;
  return paths;
}

}  // namespace

std::string BackupStamp() {
  timefmt::Instant now = timefmt::Now();
  std::time_t sec = static_cast<std::time_t>(now.sec);
  std::tm tm{};
  gmtime_r(&sec, &tm);
  char buf[64];
  size_t n = std::strftime(buf, sizeof buf, "%Y%m%dT%H%M%S", &tm);
  std::snprintf(buf + n, sizeof buf - n, ".%09dZ", static_cast<int>(now.nsec));
  return buf;
}

json::Value getOrCreateMap(const json::Value& obj, const std::string& key) {
  if (obj.is_object()) {
    auto it = obj.find(key);
    if (it != obj.end() && it->is_object()) return *it;
  }
  return json::Value::object();
}

namespace {

// The document of a file as read: {} when it is missing or empty (or only null).
Result<json::Value> ParseObject(const std::string& path, const std::string& data) {
  if (data.empty()) return json::Value::object();
  Result<json::Value> v = json::Parse(data);
  if (!v) return Error::WithCause(path + ": invalid JSON: " + v.error().Text(), v.error());
  // A document that is only `null` holds no members: treat it as empty.
  if (v->is_null()) return json::Value::object();
  if (!v->is_object()) {
    return Error::New(
        path + ": invalid JSON: " + json::UnmarshalTypeError(*v, "Go value of type map[string]interface {}").Text());
  }
  return v;
}

}  // namespace

Result<json::Value> readJSONOrEmpty(const std::string& path) {
  Result<fs::Snapshot> snap = fs::ReadSnapshot(path, fs::kClaudeFileMax);
  if (!snap) return snap.error();
  return ParseObject(path, snap->bytes);
}

void pruneBackups(const std::string& path, size_t keep, const std::string& just_written) {
  // Backups are selected by name prefix rather than by a file-name pattern, so
  // pattern characters in the path ('*', '?', '[') cannot break the selection.
  // A "<backup>.tmp" is what a killed backup write left behind: never a
  // backup, and removed here. The backup just written is always kept, even
  // when a clock that went back makes its name sort before the others.
  const std::string dir = path::Dir(path);
  const std::string prefix = path::Base(path) + kBackupInfix;
  Result<std::vector<std::string>> names = fs::ReadDir(dir);
  if (!names) return;
  std::vector<std::string> others;
  size_t kept = 0;
  for (const std::string& name : *names) {
    if (!text::HasPrefix(name, prefix)) continue;
    if (text::HasSuffix(name, ".tmp")) {
      (void)fs::Remove(path::Join({dir, name}));  // pruning is tidying: a file left is tried next time
      continue;
    }
    if (!just_written.empty() && name == path::Base(just_written)) {
      kept = 1;
      continue;
    }
    others.push_back(name);
  }
  const size_t room = keep > kept ? keep - kept : 0;
  if (others.size() <= room) return;
  std::sort(others.begin(), others.end());
  for (size_t i = 0; i + room < others.size(); ++i) (void)fs::Remove(path::Join({dir, others[i]}));
}

void ForgetBackups() { BackedUp().clear(); }

namespace {

// Encodes, validates, backs up and replaces the file, provided it is still
// the file of the snapshot when the new text is about to take its place.
Error WriteSnapshot(const std::string& path, const json::Value& root, const fs::Snapshot& read) {
  std::string text = json::EncodeIndent(root);
  text += '\n';
  if (Result<json::Value> check = json::Parse(text); !check) {
    return Error::Wrap("output failed JSON validation", check.error());
  }
  if (read.exists && read.bytes == text) return {};
  // The backup is written as the target is (temporary file, fsync, rename),
  // once per file and invocation: it holds the file as it was before the command.
  std::string backup;
  if (!read.bytes.empty() && BackedUp().count(path) == 0) {
    backup = path + kBackupInfix + BackupStamp();
    if (Error err = fs::WriteFileAtomic(backup, read.bytes, {.mode = 0600, .sync = true}))
      return Error::Wrap("backup " + path, err);
  }
  if (Error err = fs::WriteFileAtomic(path, text, {.mode = 0600, .sync = true, .unchanged_since = &read})) {
    // The target is untouched, so the copy just made adds nothing: the
    // backups stay as they were.
    if (!backup.empty()) (void)fs::Remove(backup);  // the write's failure is the one to report
    return err;
  }
  BackedUp().insert(path);
  if (!backup.empty()) pruneBackups(path, kBackupsKept, backup);
  return {};
}

}  // namespace

Error writeUnderLock(const std::string& path, const json::Value& root) {
  Result<std::string> target = fs::WriteTarget(path);
  if (!target) return target.error();
  Result<fs::Snapshot> read = fs::ReadSnapshot(*target, fs::kClaudeFileMax);
  if (!read) read = fs::Snapshot{};
  return WriteSnapshot(*target, root, *read);
}

Error mutateJSONAtomic(const std::string& path, const Mutation& mutation) {
  if (Error err = fs::MkdirAll(path::Dir(path), 0755)) return err;
  // A symbolic link is written through: the lock, the backups and the
  // temporary file sit beside the file it leads to.
  Result<std::string> resolved = fs::WriteTarget(path);
  if (!resolved) return resolved.error();
  const std::string& target = *resolved;
  // Something that is not a regular file (a link to a device, say) fails as
  // the read would, before any lock is made beside it.
  if (Result<std::string> head = fs::ReadHead(path, 0); !head && !head.error().IsNotExist()) return head.error();
  // ~/.claude.json is locked the way Claude Code locks it; the other files
  // (which Claude Code does not lock) with an advisory lock file.
  const bool host_locked = path::Base(path) == kHostLockedName;
  Result<fileLock> lock =
      host_locked ? AcquireDirLock(target + ".lock", kLockWait) : acquireFlock(target + ".lock", kLockWait);
  if (!lock) return lock.error();
  // From here the lock is released when `lock` goes out of scope, on every path.
  // A writer that takes no lock (Claude Code on settings.json) may replace
  // the file between the read and the rename: the write then finds the file
  // changed and the mutation is applied again to what is there now.
  for (int attempt = 0; attempt < kWriteAttempts; ++attempt) {
    // Read through the path as given, so that messages name it.
    Result<fs::Snapshot> read = fs::ReadSnapshot(path, fs::kClaudeFileMax);
    if (!read) return read.error();
    Result<json::Value> root = ParseObject(path, read->bytes);
    if (!root) return root.error();
    Error err;
    try {
      err = mutation(*root);
    } catch (const std::exception& ex) {
      err = Error::New(ex.what());
    }
    if (err) return err;
    err = WriteSnapshot(target, *root, *read);
    if (!Is(err, fs::ErrChangedSinceRead)) return err;
  }
  return Error::New("another program kept changing " + target + " while nuv wrote it (tried " +
                    std::to_string(kWriteAttempts) + " times)");
}

}  // namespace nuv::registrar
