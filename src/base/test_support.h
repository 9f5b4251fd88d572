// Unit-test support shared by every module: a throw-away directory and a
// temporary home directory. Header-only; never part of a library.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "base/env.h"
#include "base/fs.h"
#include "base/path.h"

namespace nuv::fixtures {

// A new directory (its path with symbolic links resolved), removed with
// everything in it when the object goes away. It is made in the temporary
// directory, or in parent when one is given.
class TempDir {
 public:
  explicit TempDir(const std::string& prefix = "nuv-test-", const std::string& parent = "") {
    Result<std::string> dir = fs::MkdirTemp(prefix, parent);
    EXPECT_TRUE(dir.Ok()) << (dir ? "" : dir.error().Text());
    if (dir) path_ = fs::EvalSymlinks(*dir).value_or(*dir);
  }
  ~TempDir() {
    if (path_.empty()) return;
    std::error_code ec;
    // Directories a test made unreadable must not stop the clean-up.
    for (auto it = std::filesystem::recursive_directory_iterator(
             path_, std::filesystem::directory_options::skip_permission_denied, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
      if (it->is_directory(ec) && !it->is_symlink(ec)) {
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                     ec);
      }
    }
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& Path() const { return path_; }
  std::string operator/(const std::string& rel) const { return path_ + "/" + rel; }
  // Writes a file below the directory, creating its parents.
  void Write(const std::string& rel, const std::string& content, mode_t mode = 0644) const {
    const std::string p = *this / rel;
    ASSERT_FALSE(fs::MkdirAll(path::Dir(p), 0755)) << p;
    ASSERT_FALSE(fs::WriteFile(p, content, mode)) << p;
  }
  void Mkdir(const std::string& rel) const { ASSERT_FALSE(fs::MkdirAll(*this / rel, 0755)) << rel; }

 private:
  std::string path_;
};

// A TempDir that env::Home() answers while the object lives; the platform
// table is reset when it goes away.
class TempHome : public TempDir {
 public:
  explicit TempHome(const std::string& prefix = "nuv-home-", const std::string& parent = "") : TempDir(prefix, parent) {
    env::Current().home = [home = Path()]() -> Result<std::string> { return home; };
  }
  ~TempHome() { env::ResetPlatform(); }
  TempHome(const TempHome&) = delete;
  TempHome& operator=(const TempHome&) = delete;
};

// Points the marker store at dir/cache for the lifetime of the object.
class CacheHome {
 public:
  explicit CacheHome(const std::string& dir) {
    std::string cache = path::Join({dir, "cache"});
    env::Current().getenv = [cache](const std::string& name) -> std::optional<std::string> {
      if (name == "XDG_CACHE_HOME") return cache;
      if (name == "NUV_SPEC_CONTEXT_OFF") return std::nullopt;
      const char* v = std::getenv(name.c_str());
      return v ? std::optional<std::string>(v) : std::nullopt;
    };
  }
  ~CacheHome() { env::ResetPlatform(); }
};

}  // namespace nuv::fixtures
