#include "markers/markers.h"

#include <ctime>

#include "base/env.h"
#include "base/fs.h"
#include "base/path.h"
#include "base/sha256.h"
#include "base/text.h"

namespace nuv::markers {

namespace {

// The platform's per-user cache directory: $XDG_CACHE_HOME (absolute) or
// <home>/.cache on Linux, <home>/Library/Caches on macOS. The home directory
// is the one every part of the program uses (env::Home: $HOME, else the
// user database), so the store lies where the record is found.
Result<std::string> UserCacheDir() {
  if (env::GOOS() != "darwin") {
    if (std::string dir = env::GetOr("XDG_CACHE_HOME"); !dir.empty()) {
      if (!path::IsAbs(dir)) return Error::New("path in $XDG_CACHE_HOME is relative");
      return dir;
    }
  }
  Result<std::string> home = env::Home();
  if (!home) return home.error();
  return path::Join({*home, env::GOOS() == "darwin" ? "Library/Caches" : ".cache"});
}

Result<std::string> StateDirPath() {
  auto cache = UserCacheDir();
  if (!cache) return cache.error();
  return path::Join({*cache, "nuv-hooks"});
}

// The store's path for key, without the empty-key test.
Result<std::string> MarkerPath(const std::string& key) {
  auto dir = hookStateDir();
  if (!dir) return dir.error();
  return path::Join({*dir, sha256::Hex(key)});
}

// Decimal integer with an optional sign, as a counter file may hold it; 0 when
// the text does not parse or overflows.
int64_t ParseCount(const std::string& contents) {
  std::string s = text::TrimSpace(contents);
  size_t i = 0;
  bool neg = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
  if (i == s.size()) return 0;
  uint64_t limit = neg ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
  uint64_t n = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return 0;
    uint64_t d = static_cast<uint64_t>(s[i] - '0');
    if (n > (limit - d) / 10) return 0;
    n = n * 10 + d;
  }
  return neg ? static_cast<int64_t>(0 - n) : static_cast<int64_t>(n);
}

// count + 1 with two's-complement wrap-around (no undefined overflow).
int64_t Next(int64_t count) { return static_cast<int64_t>(static_cast<uint64_t>(count) + 1); }

// The value the counter file at p takes next: 1 when it is absent.
Result<int64_t> NextCount(const std::string& p) {
  auto data = fs::ReadFile(p, fs::kConfigFileMax);
  if (!data && !data.error().IsNotExist()) return data.error();
  return Next(data ? ParseCount(*data) : 0);
}

Error WriteCount(const std::string& p, int64_t count) { return fs::WriteFile(p, std::to_string(count), 0600); }

}  // namespace

Result<std::string> hookStateDir() {
  auto dir = StateDirPath();
  if (!dir) return dir.error();
  if (Error err = fs::MkdirAll(*dir, 0700)) return err;
  return dir;
}

Result<std::string> hookMarkerPath(const std::string& key) {
  if (key.empty()) return Error::New("empty marker key");
  return MarkerPath(key);
}

Result<int64_t> markerCountIncr(const std::string& key) {
  auto p = hookMarkerPath(key);
  if (!p) return p.error();
  Result<int64_t> count = NextCount(*p);
  if (!count) return count.error();
  if (Error err = WriteCount(*p, *count)) return err;
  return count;
}

Result<int64_t> MarkerCount(const std::string& key) {
  auto p = hookMarkerPath(key);
  if (!p) return p.error();
  auto data = fs::ReadFile(*p, fs::kConfigFileMax);
  if (data) return ParseCount(*data);
  if (data.error().IsNotExist()) return int64_t{0};
  return data.error();
}

Result<bool> markerExists(const std::string& key) {
  auto p = hookMarkerPath(key);
  if (!p) return p.error();
  auto info = fs::Stat(*p);
  if (info) return true;
  if (info.error().IsNotExist()) return false;
  return info.error();
}

Error markerCreate(const std::string& key) {
  auto p = hookMarkerPath(key);
  if (!p) return p.error();
  return fs::WriteFile(*p, "1", 0600);
}

Error RemoveMarker(const std::string& key) {
  auto p = hookMarkerPath(key);
  if (!p) return p.error();
  if (Error err = fs::Remove(*p); err && !err.IsNotExist()) return err;
  return Error();
}

int PruneStaleMarkers(std::chrono::nanoseconds max_age) {
  auto dir = StateDirPath();
  if (!dir) return 0;
  auto names = fs::ReadDir(*dir);
  if (!names) return 0;
  struct timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  constexpr int64_t kSecond = 1000000000;
  const int64_t cutoff = int64_t{now.tv_sec} * kSecond + now.tv_nsec - max_age.count();
  int removed = 0;
  for (const std::string& name : *names) {
    std::string p = path::Join({*dir, name});
    auto info = fs::Lstat(p);
    if (!info || info->is_dir) continue;
    int64_t mtime = int64_t{info->mtime.tv_sec} * kSecond + info->mtime.tv_nsec;
    if (mtime < cutoff && !fs::Remove(p)) ++removed;
  }
  return removed;
}

int64_t hookMarkerCountIncr(const std::string& key) {
  if (key.empty()) return 1;
  auto p = MarkerPath(key);
  if (!p) return 1;
  // Unreadable contents count as none, and the count is the answer even when
  // it cannot be stored.
  const int64_t count = NextCount(*p).value_or(1);
  (void)WriteCount(*p, count);
  return count;
}

}  // namespace nuv::markers
