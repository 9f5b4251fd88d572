#include "install/seams.h"

#include "base/sys.h"
#include "build_info.h"
#include "notify/release_check.h"

namespace nuv::install {

namespace {

Seams Defaults() {
  Seams s;
  s.currentVersion = [] { return std::string(build::kVersion); };
  s.latestReleaseLookup = [](std::chrono::milliseconds limit) { return notify::fetchLatestTag(limit); };
  s.npmInstallCommand = [] {
    process::Command c;
    c.argv = {"npm", "install", "-g", "vyr-nuv-cli@latest"};
    c.out = process::Stream::kInherit;
    c.err = process::Stream::kInherit;
    return c;
  };
  s.npmLookPath = [] {
    auto p = process::LookPath("npm");
    return p ? Error() : p.error();
  };
  s.hookExecutable = sys::RunningExecutable;
  return s;
}

}  // namespace

Seams& ActiveSeams() {
  static Seams s = Defaults();
  return s;
}

void ResetSeams() { ActiveSeams() = Defaults(); }

}  // namespace nuv::install
