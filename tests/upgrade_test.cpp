// Black-box tests of `nuv upgrade` and the CLI step of `nuv update` with a
// fake npm first on PATH and a local registry stand-in.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "base/fs.h"
#include "kit_repo.h"
#include "registry_server.h"
#include "testutil.h"

namespace nuv {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using testutil::MustRun;
using testutil::RegistryServer;
using testutil::RunNuv;
using testutil::RunOptions;
using testutil::TempHome;

class Upgrade : public ::testing::Test {
 protected:
  void SetUp() override {
    // npm records its arguments, says something on standard output and exits
    // with $FAKE_NPM_EXIT.
    home_.Write("bin/npm",
                "#!/bin/sh\necho \"$@\" > \"$HOME/npm-args\"\necho 'added 1 package'\nexit ${FAKE_NPM_EXIT:-0}\n");
    ASSERT_FALSE(fs::Chmod(home_ / "bin/npm", 0755));
    // A PATH without any npm: only git.
    ASSERT_FALSE(fs::MkdirAll(home_ / "no-npm", 0755));
    ASSERT_FALSE(fs::Symlink(process::LookPath("git").value_or("/usr/bin/git"), home_ / "no-npm/git"));
    server_.Latest("2.3.0");
  }
  process::Outcome Run(std::vector<std::string> args, std::vector<std::string> env = {}) {
    RunOptions opts;
    opts.env_set = testutil::WithEnv({server_.Env(), "PATH=" + home_.Path() + "/bin:/usr/bin:/bin"}, env);
    opts.env_unset = {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"};
    return RunNuv(home_, args, opts);
  }
  std::string NoNPM() { return "PATH=" + home_.Path() + "/no-npm"; }
  bool NPMRan() { return fs::Exists(home_ / "npm-args"); }

  TempHome home_;
  RegistryServer server_;
};

TEST_F(Upgrade, CheckOnlyWorksWithoutNPM) {
  auto r = Run({"upgrade", "--check-only"}, {NoNPM()});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "nuv v2.2.3 \u2192 v2.3.0\n");
  r = Run({"upgrade", "--check-only", "--json"}, {NoNPM()});
  EXPECT_EQ(r.out, "{\"current\":\"v2.2.3\",\"latest\":\"v2.3.0\",\"upgrade_available\":true}\n");
  EXPECT_FALSE(NPMRan());
}

TEST_F(Upgrade, WithoutNPMFailsBeforeAnyRequest) {
  auto r = Run({"upgrade"}, {NoNPM()});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_THAT(r.err, HasSubstr("nuv upgrade requires npm. Install Node.js and re-run.\n"));
  EXPECT_EQ(server_.Count(), 0u);
}

TEST_F(Upgrade, InstallsThroughNPM) {
  auto r = Run({"upgrade"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out,
            "Running npm install -g vyr-nuv-cli@latest ...\nadded 1 package\n"
            "nuv upgraded via npm (v2.2.3 \u2192 v2.3.0).\n");
  EXPECT_EQ(home_.Read("npm-args"), "install -g vyr-nuv-cli@latest\n");
  // The hooks are re-registered for the new binary.
  EXPECT_THAT(home_.Read(".claude/settings.json"), HasSubstr("hook go-lint-post"));
  EXPECT_THAT(home_.Read(".claude/settings.json"), HasSubstr("hook spec-context"));
  // Rules links are only repaired, never installed, by an upgrade.
  EXPECT_FALSE(fs::Lstat(home_ / ".claude/rules/orvane-go.md").Ok());
}

TEST_F(Upgrade, FromABinaryNpmDoesNotManageSaysSoAndWhatToRun) {
  // The tests' nuv is a build, not npm's package: npm cannot replace it.
  for (const char* json : {"", "--json"}) {
    std::vector<std::string> args = {"upgrade"};
    if (*json) args.push_back(json);
    auto r = Run(args);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_THAT(r.err,
                ::testing::StartsWith(
                    "warn: npm installed v2.3.0, but this nuv (" + testutil::NuvBinary() +
                    ") is not the one npm manages: it stays at v2.2.3, and so do the hooks that name it — "
                    "run `nuv register-go-lint` and `nuv register-spec-context` with the nuv that npm installed\n"))
        << json;
  }
}

TEST_F(Upgrade, JSONDiscardsNPMOutput) {
  auto r = Run({"upgrade", "--json"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out,
            "{\"current\":\"v2.2.3\",\"latest\":\"v2.3.0\",\"method\":\"npm\",\"upgrade_available\":true,"
            "\"upgraded\":true}\n");
  EXPECT_TRUE(NPMRan());
}

TEST_F(Upgrade, NothingToDo) {
  for (const char* latest : {"2.2.3", "2.1.0"}) {  // equal or older: no upgrade
    server_.Latest(latest);
    auto r = Run({"upgrade"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "nuv is up to date (v2.2.3)\n");
  }
  auto r = Run({"upgrade", "--json"});
  EXPECT_EQ(r.out,
            "{\"current\":\"v2.2.3\",\"latest\":\"v2.1.0\",\"method\":\"npm\",\"upgrade_available\":false,"
            "\"upgraded\":false}\n");
  EXPECT_FALSE(NPMRan());
}

TEST_F(Upgrade, Failures) {
  auto r = Run({"upgrade"}, {"FAKE_NPM_EXIT=3"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_THAT(r.err, ::testing::EndsWith("npm upgrade failed: exit status 3\n"));
  EXPECT_THAT(r.out, Not(HasSubstr("upgraded via npm")));

  server_.Answer(200, "{\"version\":\"\"}");
  r = Run({"upgrade"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_THAT(r.err, ::testing::EndsWith("fetch latest release: npm registry returned empty version\n"));

  server_.Answer(404, "{}");
  r = Run({"upgrade", "--check-only"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_THAT(r.err, ::testing::EndsWith("fetch latest release: status 404\n"));
}

class UpdateCLIStep : public Upgrade {
 protected:
  void SetUp() override {
    Upgrade::SetUp();
    testutil::WriteGitConfig(home_);
    testutil::MakeKitUpstream(home_);
    MustRun(home_, {"git", "clone", "-q", home_ / "upstream.git", home_ / ".claude/nuv"}, home_.Path());
  }
};

TEST_F(UpdateCLIStep, YesUpgradesThenUpdates) {
  auto r = Run({"update", "--yes"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("Current CLI version: v2.2.3\nLatest CLI version: v2.3.0\n"
                               "Running npm install -g vyr-nuv-cli@latest ...\nadded 1 package\n"
                               "nuv upgraded via npm (v2.2.3 \u2192 v2.3.0).\n"));
  EXPECT_THAT(r.out, HasSubstr("NUV repo is already up to date.\n"));

  r = Run({"update", "--yes", "--json"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_THAT(r.out, ::testing::StartsWith("{\"upgrade_available\":true,\"upgraded\":true,\"changed\":true,"
                                           "\"cli\":{\"current\":\"v2.2.3\",\"latest\":\"v2.3.0\","
                                           "\"upgrade_available\":true,\"upgraded\":true,\"skipped\":false},"));
  EXPECT_THAT(r.out, Not(HasSubstr("added 1 package")));
}

TEST_F(UpdateCLIStep, FailuresOfTheCLIStep) {
  auto r = Run({"update", "--yes"}, {"FAKE_NPM_EXIT=1"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "npm upgrade failed: exit status 1\n");
  EXPECT_THAT(r.out, Not(HasSubstr("Pulling")));

  r = Run({"update", "--yes"}, {NoNPM()});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err,
            "nuv update requires npm to upgrade the CLI. Install Node.js and re-run, or use `nuv update --check`\n");

  // Without a terminal and without --yes the upgrade is declined and npm never runs.
  ASSERT_FALSE(fs::Remove(home_ / "npm-args"));
  r = Run({"update"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("Skipped CLI update.\n"));
  EXPECT_FALSE(NPMRan());
}

}  // namespace
}  // namespace nuv
