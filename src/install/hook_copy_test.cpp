#include "install/hook_copy_internal.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "base/env.h"
#include "base/fs.h"
#include "base/test_support.h"
#include "install/register.h"
#include "install/register_internal.h"
#include "install/seams.h"

namespace nuv::install {
namespace {

TEST(InstalledByNpm, OnlyThePackagesBinaries) {
  struct Case {
    const char* exe;
    bool npm;
  };
  const Case cases[] = {
      {"/usr/lib/node_modules/vyr-nuv-cli/bin/nuv", true},
      {"/p/lib/node_modules/vyr-nuv-cli/node_modules/vyr-nuv-cli-linux-x64/bin/nuv", true},
      {"/usr/local/bin/nuv", false},
      {"/src/vyr-nuv-cli/bin/nuv", false},  // a checkout, not npm's tree
      {"/p/node_modules/other/bin/nuv", false},
      {"/p/node_modules/vyr-nuv-cli/bin/nuv.old", false},
  };
  for (const Case& c : cases) EXPECT_EQ(InstalledByNpm(c.exe), c.npm) << c.exe;
}

// The hook command of an npm-installed nuv names the per-user copy, which
// follows the package's binary and is replaced, never rewritten in place.
class HookCopyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = temp_home_.Path();
    npm_ = home_ + "/prefix/lib/node_modules/vyr-nuv-cli/bin/nuv";
    ASSERT_FALSE(fs::MkdirAll(home_ + "/prefix/lib/node_modules/vyr-nuv-cli/bin", 0755));
    ActiveSeams().hookExecutable = [this]() -> Result<std::string> { return npm_; };
  }
  void TearDown() override { ResetSeams(); }
  // Outside the temporary directory, where a hook executable is refused.
  fixtures::TempHome temp_home_{"nuv-hookcopy-", "/var/tmp"};
  std::string home_, npm_;
};

TEST_F(HookCopyTest, HooksNameTheCopyWhichFollowsTheRelease) {
  const std::string copy = home_ + "/.local/share/orvane-nuv/bin/nuv";
  ino_t last = 0;
  for (const char* release : {"release one", "release two"}) {
    ASSERT_FALSE(fs::WriteFile(npm_, release, 0755));
    EXPECT_EQ(hookExecutablePath().value_or(""), copy);
    EXPECT_EQ(fs::ReadFile(copy).value_or(""), release);
    auto info = fs::Stat(copy);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->mode, 0755u);
    EXPECT_NE(info->ino, last);  // a new file each time: running hooks keep theirs
    last = info->ino;
    EXPECT_TRUE(HookCopyCurrent(npm_, copy));
  }
  EXPECT_EQ(hookExecutablePath().value_or(""), copy);  // current: left as it is
  EXPECT_EQ(fs::Stat(copy)->ino, last);

  // A home below the temporary directory would lose the copy: the package's file is named.
  env::Current().home = []() -> Result<std::string> { return std::string("/tmp/nuv-home"); };
  EXPECT_EQ(hookExecutablePath().value_or(""), npm_);
  EXPECT_FALSE(fs::Exists("/tmp/nuv-home/.local"));

  // Anything else is named itself.
  ActiveSeams().hookExecutable = []() -> Result<std::string> { return std::string("/opt/nuv/bin/nuv"); };
  EXPECT_EQ(hookExecutablePath().value_or(""), "/opt/nuv/bin/nuv");
}

TEST_F(HookCopyTest, ACopyThatCannotBeMadeFailsTheRegistration) {
  ASSERT_FALSE(fs::WriteFile(npm_, "release", 0755));
  ASSERT_FALSE(fs::WriteFile(home_ + "/.local", "a file in the way", 0644));
  auto r = hookExecutablePath();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Text().rfind("copy nuv for the hooks: mkdir " + home_ + "/.local", 0), 0u) << r.error().Text();
}

}  // namespace
}  // namespace nuv::install
