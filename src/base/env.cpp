#include "base/env.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace nuv::env {

namespace {

std::optional<std::string> RealGetenv(const std::string& name) {
  const char* v = std::getenv(name.c_str());
  if (v == nullptr) return std::nullopt;
  return std::string(v);
}

Result<std::string> RealHome() {
  if (const char* h = std::getenv("HOME"); h != nullptr && *h != '\0') return std::string(h);
  if (const passwd* pw = getpwuid(getuid()); pw != nullptr && pw->pw_dir != nullptr && *pw->pw_dir != '\0') {
    return std::string(pw->pw_dir);
  }
  return Error::New("$HOME is not defined");
}

Platform RealPlatform() {
  Platform p;
  p.getenv = RealGetenv;
  p.home = RealHome;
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

Platform& Current() {
  static Platform platform = RealPlatform();
  return platform;
}

void ResetPlatform() { Current() = RealPlatform(); }

}  // namespace nuv::env
