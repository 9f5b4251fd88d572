#include "install/seams.h"

#include "base/fs.h"
#include "base/path.h"
#include "base/text.h"
#include "build_info.h"
#include "notify/release_check.h"

#if defined(__APPLE__)
#include <mach-o/dyld.h>

#include <climits>
#include <cstdlib>
#else
#include <sys/auxv.h>
#endif

namespace nuv::install {

namespace {

Result<std::string> RunningExecutable() {
#if defined(__APPLE__)
  char buf[PATH_MAX];
  uint32_t size = sizeof(buf);
  if (_NSGetExecutablePath(buf, &size) != 0) return Error::New("executable path too long");
  char resolved[PATH_MAX];
  if (realpath(buf, resolved) == nullptr) return Error::FromErrno("realpath", buf, errno);
  return std::string(resolved);
#else
  auto p = fs::Readlink("/proc/self/exe");
  if (!p) return p.error();
  // A replaced or removed executable reads as "<path> (deleted)".
  std::string s = *p;
  const std::string deleted = " (deleted)";
  if (!text::HasSuffix(s, deleted)) return s;
  s.resize(s.size() - deleted.size());
  // An npm upgrade replaces the package under the running nuv: its old file is
  // gone with the directory npm moved it to, while the path this process was
  // started by (the command on PATH) now leads to the new binary. That is the
  // executable to write into hook commands.
  const auto* started = reinterpret_cast<const char*>(getauxval(AT_EXECFN));
  if (started == nullptr || *started == '\0') return s;
  auto abs = path::Abs(started);
  if (!abs) return s;
  auto now = fs::EvalSymlinks(*abs);
  return now ? *now : s;
#endif
}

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
  s.hookExecutable = RunningExecutable;
  return s;
}

}  // namespace

Seams& ActiveSeams() {
  static Seams s = Defaults();
  return s;
}

void ResetSeams() { ActiveSeams() = Defaults(); }

}  // namespace nuv::install
