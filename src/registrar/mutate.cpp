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

// The files this process (one command invocation) has written.
std::set<std::string>& backedUp() {
  static std::set<std::string> paths;
  return paths;
}

}  // namespace

std::string backupStamp() {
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

Result<json::Value> readJSONOrEmpty(const std::string& path) {
  Result<std::string> data = fs::ReadFile(path, fs::kClaudeFileMax);
  if (!data) {
    if (data.error().IsNotExist()) return json::Value::object();
    return data.error();
  }
  if (data->empty()) return json::Value::object();
  Result<json::Value> v = json::Parse(*data);
  if (!v) return Error::WithCause(path + ": invalid JSON: " + v.error().text(), v.error());
  // A document that is only `null` holds no members: treat it as empty.
  if (v->is_null()) return json::Value::object();
  if (!v->is_object()) {
    return Error::New(path + ": invalid JSON: " +
                      json::UnmarshalTypeError(*v, "Go value of type map[string]interface {}").text());
  }
  return v;
}

void pruneBackups(const std::string& path, size_t keep) {
  // Backups are selected by name prefix rather than by a file-name pattern, so
  // pattern characters in the path ('*', '?', '[') cannot break the selection.
  // A "<backup>.tmp" is what a killed backup write left behind: never a
  // backup, and removed here.
  const std::string dir = path::Dir(path);
  const std::string prefix = path::Base(path) + kBackupInfix;
  Result<std::vector<std::string>> names = fs::ReadDir(dir);
  if (!names) return;
  std::vector<std::string> backups;
  for (const std::string& name : *names) {
    if (!text::HasPrefix(name, prefix)) continue;
    if (text::HasSuffix(name, ".tmp")) {
      fs::Remove(path::Join({dir, name}));
      continue;
    }
    backups.push_back(name);
  }
  if (backups.size() <= keep) return;
  std::sort(backups.begin(), backups.end());
  for (size_t i = 0; i + keep < backups.size(); ++i) fs::Remove(path::Join({dir, backups[i]}));
}

void forgetBackups() { backedUp().clear(); }

Error writeUnderLock(const std::string& path, const json::Value& root) {
  std::string text = json::EncodeIndent(root);
  text += '\n';
  if (Result<json::Value> check = json::Parse(text); !check) {
    return Error::Wrap("output failed JSON validation", check.error());
  }
  Result<std::string> prev = fs::ReadFile(path, fs::kClaudeFileMax);
  if (prev && *prev == text) return {};
  // The backup is written as the target is (temporary file, fsync, rename),
  // once per file and invocation: it holds the file as it was before the command.
  std::string backup;
  if (prev && !prev->empty() && backedUp().count(path) == 0) {
    backup = path + kBackupInfix + backupStamp();
    if (Error err = fs::WriteFileAtomic(backup, *prev, 0600, /*sync=*/true)) return Error::Wrap("backup " + path, err);
  }
  if (Error err = fs::WriteFileAtomic(path, text, 0600, /*sync=*/true)) {
    // The target is untouched, so the copy just made adds nothing: the
    // backups stay as they were.
    if (!backup.empty()) fs::Remove(backup);
    return err;
  }
  backedUp().insert(path);
  if (!backup.empty()) pruneBackups(path, kBackupsKept);
  return {};
}

Error mutateJSONAtomic(const std::string& path, const Mutation& mutation) {
  if (Error err = fs::MkdirAll(path::Dir(path), 0755)) return err;
  Result<fileLock> lock = acquireFlock(path + ".lock", kLockWait);
  if (!lock) return lock.error();
  // From here the lock is released when `lock` goes out of scope, on every path.
  Result<json::Value> root = readJSONOrEmpty(path);
  if (!root) return root.error();
  Error err;
  try {
    err = mutation(*root);
  } catch (const std::exception& ex) {
    err = Error::New(ex.what());
  }
  if (err) return err;
  return writeUnderLock(path, *root);
}

}  // namespace nuv::registrar
