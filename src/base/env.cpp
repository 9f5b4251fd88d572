#include "base/env.h"

#include <charconv>
#include <cstdlib>

#include "base/sys.h"

namespace nuv::env {

namespace {

std::optional<std::string> RealGetenv(const std::string& name) {
  const char* v = std::getenv(name.c_str());
  if (v == nullptr) return std::nullopt;
  return std::string(v);
}

Result<std::string> RealHome() {
  if (const char* h = std::getenv("HOME"); h != nullptr && *h != '\0') return std::string(h);
  if (std::string dir = sys::UserDatabaseHome(); !dir.empty()) return dir;
  return Error::New("$HOME is not defined");
}

Platform RealPlatform() {
  Platform p;
  p.getenv = RealGetenv;
  p.home = RealHome;
  p.names_ignore_case = sys::NamesIgnoreCase;
#if defined(__APPLE__)
  p.goos = "darwin";
#elif defined(_WIN32)
  p.goos = "windows";
#else
  p.goos = "linux";
#endif
#if defined(__aarch64__)
  p.goarch = "arm64";
#elif defined(__x86_64__)
  p.goarch = "amd64";
#elif defined(__i386__)
  p.goarch = "386";
#else
  p.goarch = "unknown";
#endif
  return p;
}

}  // namespace

std::string PasswdHome(std::string_view db, unsigned uid) {
  while (!db.empty()) {
    size_t eol = db.find('\n');
    std::string_view line = db.substr(0, eol);
    db = eol == std::string_view::npos ? std::string_view() : db.substr(eol + 1);
    // name:password:uid:gid:gecos:dir:shell; comments and compat entries (+, -) are skipped.
    if (line.empty() || line[0] == '#' || line[0] == '+' || line[0] == '-') continue;
    std::string_view fields[7];
    size_t n = 0;
    for (size_t start = 0; n < 7; ++n) {
      size_t colon = line.find(':', start);
      fields[n] = line.substr(start, colon == std::string_view::npos ? colon : colon - start);
      if (colon == std::string_view::npos) {
        ++n;
        break;
      }
      start = colon + 1;
    }
    if (n < 6) continue;
    unsigned id = 0;
    std::string_view u = fields[2];
    auto [end, ec] = std::from_chars(u.data(), u.data() + u.size(), id);
    if (u.empty() || ec != std::errc() || end != u.data() + u.size() || id != uid) continue;
    return std::string(fields[5]);
  }
  return "";
}

Platform& Current() {
  static Platform platform = RealPlatform();
  return platform;
}

void ResetPlatform() { Current() = RealPlatform(); }

}  // namespace nuv::env
