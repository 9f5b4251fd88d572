#include "install/hook_copy_internal.h"

#include "base/env.h"
#include "base/fs.h"
#include "base/path.h"
#include "base/text.h"

namespace nuv::install {

namespace {

// The binary is read whole; no release comes near this size.
constexpr size_t kBinaryMax = size_t{512} << 20;

}  // namespace

Result<std::string> HookCopyPath() {
  auto home = env::Home();
  if (!home) return home.error();
  return path::Join({*home, ".local", "share", "orvane-nuv", "bin", "nuv"});
}

bool InstalledByNpm(const std::string& exe) {
  const std::string bin = "/bin/nuv";
  if (!text::HasSuffix(exe, bin)) return false;
  const std::string pkg = path::Base(exe.substr(0, exe.size() - bin.size()));
  const std::string parent = path::Base(path::Dir(exe.substr(0, exe.size() - bin.size())));
  return parent == "node_modules" && (pkg == "vyr-nuv-cli" || text::HasPrefix(pkg, "vyr-nuv-cli-"));
}

bool HookCopyCurrent(const std::string& exe, const std::string& copy) {
  auto a = fs::Stat(exe);
  auto b = fs::Stat(copy);
  if (!a || !b || a->size != b->size) return false;
  auto x = fs::ReadFile(exe, kBinaryMax);
  auto y = fs::ReadFile(copy, kBinaryMax);
  return x && y && *x == *y;
}

Error RefreshHookCopy(const std::string& exe, const std::string& copy) {
  if (HookCopyCurrent(exe, copy)) return Error();
  auto bytes = fs::ReadFile(exe, kBinaryMax);
  if (!bytes) return Error::Wrap("copy nuv for the hooks", bytes.error());
  if (Error err = fs::MkdirAll(path::Dir(copy), 0755)) return Error::Wrap("copy nuv for the hooks", err);
  if (Error err = fs::WriteFileAtomic(copy, *bytes, {.mode = 0755, .sync = true})) {
    return Error::Wrap("copy nuv for the hooks", err);
  }
  return Error();
}

}  // namespace nuv::install
