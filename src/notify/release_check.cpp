#include "notify/release_check.h"

#include <sys/stat.h>

#include <cmath>
#include <cstdint>
#include <ostream>

#include "base/env.h"
#include "base/fs.h"
#include "base/json.h"
#include "base/path.h"
#include "base/stdio.h"
#include "base/text.h"

namespace nuv::notify {

namespace {

constexpr int64_t kHour = 3600LL * 1000000000LL;   // nanoseconds
constexpr int64_t kFreshFor = 168 * kHour;         // 7 days without network access
constexpr int64_t kQuietFailuresFor = 84 * kHour;  // 3.5 days of silent failures
constexpr std::chrono::milliseconds kNotifierLimit{500};

int64_t NanosBetween(timefmt::Instant from, timefmt::Instant to) {
  return (to.sec - from.sec) * 1000000000LL + (to.nsec - from.nsec);
}

Result<timefmt::Instant> GetTime(const json::Value& obj, const std::string& key) {
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return timefmt::Instant{};
  if (!it->is_string()) {
    return json::UnmarshalTypeError(*it, "Go struct field Cache." + key + " of type time.Time");
  }
  auto t = timefmt::ParseRFC3339(it->get<std::string>());
  if (!t)
    return Error::WithCause("parsing time " + json::EncodeString(it->get<std::string>()) + ": " + t.error().Text(),
                            t.error());
  return *t;
}

Result<int> GetVersion(const json::Value& obj, const char* key) {
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return 0;
  if (!it->is_number()) {
    return json::UnmarshalTypeError(*it, "Go struct field Cache.version of type int");
  }
  double v = it->get<double>();
  if (v != std::floor(v) || std::fabs(v) > 2147483647.0) {
    return json::UnmarshalTypeError(*it, "Go struct field Cache.version of type int");
  }
  return static_cast<int>(v);
}

Result<Cache> Decode(std::string_view data) {
  auto doc = json::Parse(data);
  if (!doc) return doc.error();
  if (!doc->is_object()) {
    return json::UnmarshalTypeError(*doc, "Go value of type notify.Cache");
  }
  const auto& [kVersion, kCachedAt, kLatestSeen, kCurrent, kLastSuccess] = kCacheFields;
  Cache c;
  auto version = GetVersion(*doc, kVersion);
  if (!version) return version.error();
  c.version = *version;
  auto cached = GetTime(*doc, kCachedAt);
  if (!cached) return cached.error();
  c.cached_at = *cached;
  auto latest = json::GetString(*doc, "Cache", kLatestSeen);
  if (!latest) return latest.error();
  c.latest_seen = *latest;
  auto current = json::GetString(*doc, "Cache", kCurrent);
  if (!current) return current.error();
  c.current_at_check_time = *current;
  auto success = GetTime(*doc, kLastSuccess);
  if (!success) return success.error();
  c.last_success_at = *success;
  return c;
}

void PrintNewer(const std::string& current, const std::string& newer) {
  stdio::Err() << "nuv: a newer release is available (" << current << " \u2192 " << text::Printable(newer)
               << "). Run `nuv upgrade` to install.\n";
}

}  // namespace

Result<std::string> Path() {
  auto home = env::Home();
  if (!home) return home.error();
  return path::Join({*home, ".cache", "orvane-nuv", "release-check.json"});
}

Result<std::optional<Cache>> Read() {
  auto p = Path();
  if (!p) return p.error();
  auto data = fs::ReadFile(*p, fs::kConfigFileMax);
  if (!data) {
    if (data.error().IsNotExist()) return std::optional<Cache>{};
    return data.error();
  }
  auto c = Decode(*data);
  if (!c) return c.error();
  if (c->version != 1) return std::optional<Cache>{};
  return std::optional<Cache>{*c};
}

Error Write(Cache c) {
  auto p = Path();
  if (!p) return p.error();
  if (Error err = fs::MkdirAll(path::Dir(*p), 0755)) return err;
  c.version = 1;
  json::Record rec;
  rec["version"] = c.version;
  rec["cached_at"] = timefmt::FormatRFC3339Nano(c.cached_at);
  rec["latest_seen"] = c.latest_seen;
  rec["current_at_check_time"] = c.current_at_check_time;
  rec["last_success_at"] = timefmt::FormatRFC3339Nano(c.last_success_at);
  // The temporary name is fixed, so two concurrent writers still leave one
  // whole file behind: the last rename wins.
  return fs::WriteFileAtomic(*p, json::EncodeIndent(rec) + "\n", {.mode = 0644, .under_umask = true});
}

void MaybeWarn(const std::string& current) {
  if (env::Get("NO_NUV_UPDATE_NOTIFIER") == std::optional<std::string>("1")) return;

  std::optional<Cache> cache;
  if (auto r = Read(); r) cache = *r;
  // A running version newer than anything the cache knows means the user has
  // upgraded since: ask the registry again.
  if (cache && !cache->latest_seen.empty() && semverGreater(current, cache->latest_seen)) cache.reset();

  timefmt::Instant now = timefmt::Now();
  // A cache stamped in the future (the clock was wrong, or went back) is as
  // good as expired: trusting it would silence the check until that date.
  int64_t age = cache ? NanosBetween(cache->cached_at, now) : 0;
  if (cache && age >= 0 && age < kFreshFor) {
    if (!cache->latest_seen.empty() && semverGreater(cache->latest_seen, current)) {
      PrintNewer(current, cache->latest_seen);
    }
    return;
  }

  auto tag = fetchLatestTag(kNotifierLimit);
  if (!tag) {
    if (cache && NanosBetween(cache->last_success_at, now) > kQuietFailuresFor) {
      timefmt::Instant whole = cache->last_success_at;
      whole.nsec = 0;
      stdio::Err() << "nuv: release check failed; last successful check " << timefmt::FormatRFC3339Nano(whole) << "\n";
    }
    return;
  }
  Cache fresh;
  fresh.cached_at = now;
  fresh.last_success_at = now;
  fresh.latest_seen = (!tag->empty() && semverGreater(current, *tag)) ? current : *tag;
  fresh.current_at_check_time = current;
  (void)Write(fresh);  // a cache that cannot be written only costs another request
  if (!tag->empty() && semverGreater(*tag, current)) PrintNewer(current, *tag);
}

}  // namespace nuv::notify
