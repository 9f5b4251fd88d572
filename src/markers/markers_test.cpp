#include "markers/markers.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "base/env.h"
#include "base/sha256.h"
#include "base/test_support.h"

namespace nuv::markers {
namespace {

using fixtures::CacheHome;
using fixtures::TempDir;

std::string StateDir(const TempDir& d) { return d / "cache/nuv-hooks"; }

TEST(Markers, CounterFileLayout) {
  TempDir dir;
  CacheHome cache(dir.Path());
  const std::string file = StateDir(dir) + "/" + sha256::Hex("spec-context-deny|s|v");
  EXPECT_EQ(*hookMarkerPath("spec-context-deny|s|v"), file);
  for (int i = 1; i <= 4; ++i) EXPECT_EQ(*markerCountIncr("spec-context-deny|s|v"), i);
  EXPECT_EQ(*fs::ReadFile(file), "4");
  EXPECT_EQ(fs::Stat(file)->mode & 07777, 0600u);
  EXPECT_EQ(fs::Stat(StateDir(dir))->mode & 07777, 0700u);

  ASSERT_FALSE(fs::WriteFile(file, " 7\n", 0600));
  EXPECT_EQ(*markerCountIncr("spec-context-deny|s|v"), 8);
  EXPECT_EQ(*fs::ReadFile(file), "8");
  ASSERT_FALSE(fs::WriteFile(file, "abc", 0600));
  EXPECT_EQ(*markerCountIncr("spec-context-deny|s|v"), 1);
  EXPECT_EQ(*fs::ReadFile(file), "1");

  EXPECT_EQ(*markerCountIncr("Key"), 1);  // keys differing in case are different files
  EXPECT_EQ(*markerCountIncr("key"), 1);
}

TEST(Markers, OnDarwinTheStateLivesInLibraryCaches) {
  TempDir dir;
  const std::string home = dir.Path();
  env::Current().goos = "darwin";
  env::Current().getenv = [home](const std::string& name) -> std::optional<std::string> {
    if (name == "HOME") return home;
    if (name == "XDG_CACHE_HOME") return home + "/xdg";  // not consulted on macOS
    return std::nullopt;
  };
  env::Current().home = [home]() -> Result<std::string> { return home; };
  EXPECT_EQ(*hookMarkerPath("k"), home + "/Library/Caches/nuv-hooks/" + sha256::Hex("k"));
  EXPECT_EQ(fs::Stat(home + "/Library/Caches/nuv-hooks")->mode & 07777, 0700u);
  EXPECT_FALSE(fs::Exists(home + "/xdg"));
  env::Current().home = []() -> Result<std::string> { return Error::New("$HOME is not defined"); };
  EXPECT_EQ(hookStateDir().error().Text(), "$HOME is not defined");
  env::ResetPlatform();
}

TEST(Markers, ExistenceMarkers) {
  TempDir dir;
  CacheHome cache(dir.Path());
  EXPECT_FALSE(*markerExists("spec-context-inject|s||git"));
  EXPECT_FALSE(markerCreate("spec-context-inject|s||git"));
  EXPECT_TRUE(*markerExists("spec-context-inject|s||git"));
  EXPECT_EQ(*fs::ReadFile(*hookMarkerPath("spec-context-inject|s||git")), "1");
}

TEST(Markers, CountReadsWithoutWriting) {
  TempDir dir;
  CacheHome cache(dir.Path());
  EXPECT_EQ(*MarkerCount("spec-context-compact|s"), 0);
  EXPECT_FALSE(fs::Exists(*hookMarkerPath("spec-context-compact|s")));  // absent stays absent
  ASSERT_EQ(*markerCountIncr("spec-context-compact|s"), 1);
  ASSERT_EQ(*markerCountIncr("spec-context-compact|s"), 2);
  EXPECT_EQ(*MarkerCount("spec-context-compact|s"), 2);
  EXPECT_EQ(*fs::ReadFile(*hookMarkerPath("spec-context-compact|s")), "2");
  ASSERT_FALSE(fs::WriteFile(*hookMarkerPath("k"), "abc", 0600));
  EXPECT_EQ(*MarkerCount("k"), 0);
  ASSERT_FALSE(fs::MkdirAll(*hookMarkerPath("dir"), 0700));
  EXPECT_FALSE(MarkerCount("dir").Ok());  // a failure other than absence is reported
  EXPECT_FALSE(MarkerCount("").Ok());
}

TEST(Markers, EmptyKey) {
  TempDir dir;
  CacheHome cache(dir.Path());
  auto p = hookMarkerPath("");
  ASSERT_FALSE(p.Ok());
  EXPECT_EQ(p.error().Text(), "empty marker key");
  EXPECT_FALSE(markerCountIncr("").Ok());
  EXPECT_EQ(hookMarkerCountIncr(""), 1);
  EXPECT_FALSE(fs::Exists(StateDir(dir)));  // the command-side counter created nothing
}

TEST(Markers, CommandSideCounter) {
  TempDir dir;
  CacheHome cache(dir.Path());
  EXPECT_EQ(hookMarkerCountIncr("go-lint-post|s|/f.go|h"), 1);
  EXPECT_EQ(hookMarkerCountIncr("go-lint-post|s|/f.go|h"), 2);
  EXPECT_EQ(*markerCountIncr("go-lint-post|s|/f.go|h"), 3);  // same file layout
}

TEST(Markers, UnusableCacheDirectory) {
  env::Current().getenv = [](const std::string& name) -> std::optional<std::string> {
    if (name == "XDG_CACHE_HOME") return std::string("relative/cache");
    if (name == "HOME") return std::string("/nonexistent-home");
    return std::nullopt;
  };
  EXPECT_FALSE(hookStateDir().Ok());
  EXPECT_FALSE(markerCountIncr("k").Ok());
  EXPECT_FALSE(markerExists("k").Ok());
  EXPECT_TRUE(markerCreate("k"));
  EXPECT_EQ(hookMarkerCountIncr("k"), 1);
  EXPECT_EQ(hookMarkerCountIncr("k"), 1);
  EXPECT_EQ(PruneStaleMarkers(std::chrono::hours(720)), 0);
  env::Current().getenv = [](const std::string&) -> std::optional<std::string> { return std::nullopt; };
  env::Current().home = []() -> Result<std::string> { return Error::New("$HOME is not defined"); };
  EXPECT_FALSE(hookStateDir().Ok());  // neither XDG_CACHE_HOME nor a home directory
  env::ResetPlatform();
}

// The store lies below the home directory the rest of the program uses (the
// user database's when HOME is unset or empty), so the hooks remember what
// they did wherever the record is found.
TEST(Markers, StoreFollowsTheProgramsHomeDirectory) {
  struct Case {
    const char* name;
    const char* goos;
    std::optional<std::string> home_var, xdg;
    const char* want;  // below the temporary directory
  };
  const Case cases[] = {
      {"HOME unset", "linux", std::nullopt, std::nullopt, "home/.cache/nuv-hooks"},
      {"HOME empty", "linux", "", std::nullopt, "home/.cache/nuv-hooks"},
      {"XDG_CACHE_HOME empty", "linux", std::nullopt, "", "home/.cache/nuv-hooks"},
      {"XDG_CACHE_HOME set", "linux", std::nullopt, "XDG", "xdg/nuv-hooks"},
      {"macOS, HOME unset", "darwin", std::nullopt, "XDG", "home/Library/Caches/nuv-hooks"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const std::string xdg = dir / "xdg";
    env::Current().goos = c.goos;
    env::Current().home = [home = dir / "home"]() -> Result<std::string> { return home; };
    env::Current().getenv = [&c, xdg](const std::string& name) -> std::optional<std::string> {
      if (name == "HOME") return c.home_var;
      if (name == "XDG_CACHE_HOME" && c.xdg) return *c.xdg == "XDG" ? xdg : *c.xdg;
      return std::nullopt;
    };
    auto state = hookStateDir();
    ASSERT_TRUE(state.Ok()) << c.name << ": " << state.error().Text();
    EXPECT_EQ(*state, dir / c.want) << c.name;
    for (int i = 1; i <= 4; ++i) EXPECT_EQ(*markerCountIncr("spec-context-deny|s|v"), i) << c.name;
    EXPECT_EQ(hookMarkerCountIncr("go-lint-post|s|/f.go|h"), 1) << c.name;
    EXPECT_EQ(hookMarkerCountIncr("go-lint-post|s|/f.go|h"), 2) << c.name;
    env::ResetPlatform();
  }
}

TEST(Markers, ReadFailureIsReported) {
  TempDir dir;
  CacheHome cache(dir.Path());
  // A directory where the counter file should be: reading fails with something other than absence.
  ASSERT_FALSE(fs::MkdirAll(*hookMarkerPath("k"), 0700));
  EXPECT_FALSE(markerCountIncr("k").Ok());
  EXPECT_TRUE(*markerExists("k"));
  EXPECT_EQ(hookMarkerCountIncr("k"), 1);
}

TEST(Markers, FifoAtTheCounterPathNeverHoldsTheHook) {
  TempDir dir;
  CacheHome cache(dir.Path());
  ASSERT_TRUE(hookStateDir().Ok());
  ASSERT_EQ(::mkfifo(hookMarkerPath("k")->c_str(), 0600), 0);
  EXPECT_EQ(hookMarkerCountIncr("k"), 1);  // returns instead of waiting for a reader
  EXPECT_TRUE(markerCreate("k"));
}

void SetMtime(const std::string& p, time_t t) {
  struct timespec times[2] = {{t, 0}, {t, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, p.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

TEST(PruneStaleMarkers, RemovesOldFilesOnly) {
  TempDir dir;
  CacheHome cache(dir.Path());
  EXPECT_EQ(PruneStaleMarkers(std::chrono::hours(720)), 0);
  EXPECT_FALSE(fs::Exists(StateDir(dir)));  // creates nothing

  ASSERT_FALSE(markerCreate("old"));
  ASSERT_FALSE(markerCreate("fresh"));
  ASSERT_FALSE(fs::MkdirAll(StateDir(dir) + "/subdir", 0700));
  time_t now = time(nullptr);
  SetMtime(*hookMarkerPath("old"), now - 31 * 24 * 3600);
  SetMtime(StateDir(dir) + "/subdir", now - 400 * 24 * 3600);
  EXPECT_EQ(PruneStaleMarkers(std::chrono::hours(720)), 1);
  EXPECT_FALSE(*markerExists("old"));
  EXPECT_TRUE(*markerExists("fresh"));
  EXPECT_TRUE(fs::Exists(StateDir(dir) + "/subdir"));
  // A file older than a tiny maximum age goes too.
  SetMtime(*hookMarkerPath("fresh"), now - 10);
  EXPECT_EQ(PruneStaleMarkers(std::chrono::seconds(5)), 1);
}

}  // namespace
}  // namespace nuv::markers
