// In-process tests of the registration rules that the black-box tests cannot
// reach: the executable rule, the best-effort forms and the windows refusals.
#include "install/register.h"

#include <map>
#include <sstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/env.h"
#include "base/fs.h"
#include "base/json.h"
#include "base/test_support.h"
#include "install/register_internal.h"
#include "install/register_test_support.h"
#include "install/seams.h"

namespace nuv::install {
namespace {

class RegisterTest : public RegisterEnvTest {
 protected:
  std::stringstream err_;
};

TEST(IsPathUnder, ComparesCleanedPathsStrictly) {
  struct Case {
    const char* path;
    const char* dir;
    bool under;
  };
  const Case cases[] = {
      {"/a/b", "/a", true}, {"/a/b/c", "/a/", true}, {"/a/./x/../b", "/a", true}, {"/a/..b", "/a", true},
      {"/a", "/a", false},  {"/a/", "/a", false},    {"/ab", "/a", false},        {"/a/../b", "/a", false},
      {"/", "/a", false},   {"a/b", "/a", false},    {"/a/b", "a", false},        {"a/b", "a", true},
      {"/x", "/", true},    {"/", "/", false},
  };
  for (const Case& c : cases) EXPECT_EQ(isPathUnder(c.path, c.dir), c.under) << c.path << " under " << c.dir;
}

TEST_F(RegisterTest, RefuseHookBinaryReason) {
  const std::string temp = "temp-dir binary will not survive cleanup";
  EXPECT_EQ(refuseHookBinaryReason("/usr/local/bin/nuv"), "");
  EXPECT_EQ(refuseHookBinaryReason("/usr/local/bin/nuv.test"), "go-test binary");
  EXPECT_EQ(refuseHookBinaryReason("/tmp/nuv.test"), "go-test binary");
  EXPECT_EQ(refuseHookBinaryReason("/tmp/x/nuv"), temp);
  EXPECT_EQ(refuseHookBinaryReason("/tmp"), "");
  EXPECT_EQ(refuseHookBinaryReason("/tmpfoo/nuv"), "");
  vars_["TMPDIR"] = "/var/folders/T/";
  EXPECT_EQ(refuseHookBinaryReason("/var/folders/T/go-build1/nuv"), temp);
  EXPECT_EQ(refuseHookBinaryReason("/tmp/x/nuv"), temp);
  vars_["TMPDIR"] = "relative/tmp";
  EXPECT_EQ(refuseHookBinaryReason("/home/u/relative/tmp/nuv"), "");
  EXPECT_EQ(refuseHookBinaryReason("/usr/bin/nuv"), "");
}

TEST_F(RegisterTest, RefuseHookBinaryReasonComparesTheResolvedTemporaryDirectory) {
  // The executable's path is resolved; a temporary directory reached through
  // a link (macOS: /tmp and $TMPDIR under /var lead to /private) still
  // holds it.
  // Made outside /tmp, which is refused anyway.
  fixtures::TempDir outside("nuv-register-", "/var/tmp");
  const std::string root = outside.Path();
  ASSERT_FALSE(fs::MkdirAll(root + "/private/tmp/build", 0755));
  ASSERT_FALSE(fs::Symlink(root + "/private/tmp", root + "/tmp"));
  const std::string temp = "temp-dir binary will not survive cleanup";
  vars_["TMPDIR"] = root + "/tmp/";
  EXPECT_EQ(refuseHookBinaryReason(root + "/private/tmp/build/nuv"), temp);
  EXPECT_EQ(refuseHookBinaryReason(root + "/tmp/build/nuv"), temp);
  EXPECT_EQ(refuseHookBinaryReason(root + "/private/tmp"), "");
  EXPECT_EQ(refuseHookBinaryReason(root + "/private/tmpfoo/nuv"), "");
  EXPECT_EQ(refuseHookBinaryReason(root + "/private/nuv"), "");
}

TEST_F(RegisterTest, HookExecutablePathWrapsTheLookupAndAppliesTheRule) {
  EXPECT_EQ(hookExecutablePath().value_or(""), "/opt/nuv/bin/nuv");
  ActiveSeams().hookExecutable = []() -> Result<std::string> { return Error::New("readlink /proc/self/exe: gone"); };
  EXPECT_EQ(hookExecutablePath().error().Text(), "cannot resolve nuv binary path: readlink /proc/self/exe: gone");
  ActiveSeams().hookExecutable = []() -> Result<std::string> { return std::string("/tmp/go-build/nuv"); };
  EXPECT_EQ(hookExecutablePath().error().Text(),
            "refusing to register /tmp/go-build/nuv as a hook command: temp-dir binary will not survive cleanup");
  ActiveSeams().hookExecutable = []() -> Result<std::string> { return std::string("/opt/n\xffv/nuv"); };
  EXPECT_EQ(hookExecutablePath().error().Text(),
            "refusing to register /opt/n\xffv/nuv as a hook command: path is not valid UTF-8");
  EXPECT_FALSE(registerGoLintHook(err_));
  EXPECT_FALSE(fs::Exists(home_ + "/.claude/settings.json"));  // nothing written
}

TEST_F(RegisterTest, BestEffortRegistrationWarnsAndReportsFalse) {
  EXPECT_TRUE(registerGoLintHook(err_));
  EXPECT_TRUE(registerSpecContextHook(err_));
  EXPECT_EQ(err_.str(), "");
  auto doc = json::Parse(fs::ReadFile(home_ + "/.claude/settings.json").value()).value();
  EXPECT_EQ(doc["hooks"]["PostToolUse"][0]["hooks"][0]["command"], "/opt/nuv/bin/nuv hook go-lint-post");
  EXPECT_EQ(doc["hooks"]["PreToolUse"][0]["hooks"][0]["command"], "/opt/nuv/bin/nuv hook spec-context");

  ActiveSeams().hookExecutable = []() -> Result<std::string> { return std::string("/x/nuv.test"); };
  EXPECT_FALSE(registerGoLintHook(err_));
  EXPECT_FALSE(registerSpecContextHook(err_));
  EXPECT_EQ(
      err_.str(),
      "warn: go-lint hook registration failed: refusing to register /x/nuv.test as a hook command: go-test binary\n"
      "warn: spec-context hook registration failed: refusing to register /x/nuv.test as a hook command: "
      "go-test binary\n");
}

TEST_F(RegisterTest, WindowsRefusesEveryRegistration) {
  env::Current().goos = "windows";
  EXPECT_FALSE(registerGoLintHook(err_));
  EXPECT_FALSE(registerSpecContextHook(err_));
  EXPECT_EQ(err_.str(), "");
  EXPECT_EQ(registerMCP(home_, home_).Text(), "MCP registration is POSIX-only on this version of nuv-cli");
  EXPECT_EQ(RunRegisterMCP(false).value_or(MCPOutcome::kRegistered), MCPOutcome::kUnsupported);
  EXPECT_FALSE(fs::Exists(home_ + "/.claude"));
}

}  // namespace
}  // namespace nuv::install
