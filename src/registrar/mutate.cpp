#include "registrar/mutate.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <exception>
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
  Result<std::string> data = fs::ReadFile(path);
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
  const std::string dir = path::Dir(path);
  const std::string prefix = path::Base(path) + kBackupInfix;
  Result<std::vector<std::string>> names = fs::ReadDir(dir);
  if (!names) return;
  std::vector<std::string> backups;
  for (const std::string& name : *names) {
    if (text::HasPrefix(name, prefix)) backups.push_back(name);
  }
  if (backups.size() <= keep) return;
  std::sort(backups.begin(), backups.end());
  for (size_t i = 0; i + keep < backups.size(); ++i) fs::Remove(path::Join({dir, backups[i]}));
}

Error writeUnderLock(const std::string& path, const json::Value& root) {
  if (Result<std::string> prev = fs::ReadFile(path); prev && !prev->empty()) {
    if (Error err = fs::WriteFile(path + kBackupInfix + backupStamp(), *prev, 0600)) {
      return Error::Wrap("backup " + path, err);
    }
    pruneBackups(path, kBackupsKept);
  }
  std::string text = json::EncodeIndent(root);
  text += '\n';
  if (Result<json::Value> check = json::Parse(text); !check) {
    return Error::Wrap("output failed JSON validation", check.error());
  }
  return fs::WriteFileAtomic(path, text, 0600, /*sync=*/true);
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
