// Black-box test of the executable written into hook commands when an npm
// upgrade replaces the installed package under the running nuv.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/fs.h"
#include "registry_server.h"
#include "testutil.h"

namespace nuv {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
namespace stdfs = std::filesystem;

// A global npm prefix outside the temporary directory (where nuv refuses to
// register itself), removed at the end.
class Prefix : public fixtures::TempDir {
 public:
  Prefix() : TempDir("nuv-prefix-", "/var/tmp") {}
};

TEST(HookExecutable, UpgradeRegistersThePackagePathNotTheRetiredFile) {
  testutil::TempHome home;
  testutil::RegistryServer server;
  server.Latest("2.3.0");
  Prefix prefix;
  ASSERT_FALSE(prefix.Path().empty());
  const std::string modules = prefix.Path() + "/lib/node_modules";
  const std::string installed = modules + "/vyr-nuv-cli/bin/nuv";
  ASSERT_FALSE(fs::MkdirAll(modules + "/vyr-nuv-cli/bin", 0755));
  ASSERT_FALSE(fs::MkdirAll(prefix.Path() + "/bin", 0755));
  stdfs::copy_file(testutil::NuvBinary(), installed);
  ASSERT_FALSE(fs::Chmod(installed, 0755));
  ASSERT_FALSE(fs::Symlink("../lib/node_modules/vyr-nuv-cli/bin/nuv", prefix.Path() + "/bin/nuv"));
  // npm's way of replacing a package: the old directory is moved aside, the
  // new one written, the old one removed, while the old nuv still runs.
  home.Write("npm-bin/npm", "#!/bin/sh\nset -e\ncd '" + modules +
                                "'\nmv vyr-nuv-cli .vyr-nuv-cli-retired\nmkdir -p vyr-nuv-cli/bin\n"
                                "cp .vyr-nuv-cli-retired/bin/nuv vyr-nuv-cli/bin/nuv\nrm -rf .vyr-nuv-cli-retired\n");
  ASSERT_FALSE(fs::Chmod(home / "npm-bin/npm", 0755));

  process::Command cmd;
  cmd.argv = {prefix.Path() + "/bin/nuv", "upgrade", "--json"};
  cmd.dir = home.Path();
  cmd.env_set = {"HOME=" + home.Path(), "NO_NUV_UPDATE_NOTIFIER=1", server.Env(),
                 "PATH=" + home.Path() + "/npm-bin:/usr/bin:/bin"};
  cmd.env_unset = {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"};
  cmd.stdin_null = true;
  cmd.err = process::Stream::kCapture;
  process::Outcome r;
  (void)process::Run(cmd, &r);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::string settings = home.Read(".claude/settings.json");
  EXPECT_THAT(settings, HasSubstr("\"" + installed + " hook spec-context\""));
  EXPECT_THAT(settings, HasSubstr("\"" + installed + " hook go-lint-post\""));
  EXPECT_THAT(settings, Not(HasSubstr("retired")));
}

// An npm-installed nuv with its home outside the temporary directory: hooks
// name the per-user copy, doctor tells a stale copy, and a registration
// refreshes it.
TEST(HookExecutable, NpmInstallsAreNamedThroughTheHookCopy) {
  Prefix root;
  ASSERT_FALSE(root.Path().empty());
  const std::string home = root.Path() + "/home";
  const std::string installed = root.Path() + "/lib/node_modules/vyr-nuv-cli/bin/nuv";
  const std::string copy = home + "/.local/share/orvane-nuv/bin/nuv";
  ASSERT_FALSE(fs::MkdirAll(root.Path() + "/lib/node_modules/vyr-nuv-cli/bin", 0755));
  ASSERT_FALSE(fs::MkdirAll(home, 0755));
  stdfs::copy_file(testutil::NuvBinary(), installed);
  ASSERT_FALSE(fs::Chmod(installed, 0755));
  auto run = [&](std::vector<std::string> args) {
    process::Command cmd;
    cmd.argv = {installed};
    cmd.argv.insert(cmd.argv.end(), args.begin(), args.end());
    cmd.dir = home;
    cmd.env_set = {"HOME=" + home, "NO_NUV_UPDATE_NOTIFIER=1"};
    cmd.stdin_null = true;
    cmd.err = process::Stream::kCapture;
    process::Outcome r;
    (void)process::Run(cmd, &r);
    return r;
  };
  auto settings = [&] { return fs::ReadFile(home + "/.claude/settings.json").value_or(""); };
  auto doctor_line = [&](const std::string& check) {
    std::string out = run({"doctor"}).out;
    size_t at = out.find(check);
    return at == std::string::npos ? std::string() : out.substr(at, out.find('\n', at) - at);
  };

  auto r = run({"register-go-lint", "--json"});
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_THAT(settings(), HasSubstr("\"" + copy + " hook go-lint-post\""));
  auto same = [&] { return fs::ReadFile(copy).value_or("copy") == fs::ReadFile(installed).value_or("installed"); };
  EXPECT_TRUE(same());
  EXPECT_THAT(doctor_line("go-lint-post-hook"), HasSubstr("registered, binary executable"));

  // Another release's copy (as after a plain npm install without scripts).
  ASSERT_FALSE(fs::WriteFileAtomic(copy, "#!/bin/sh\nexit 0\n", {.mode = 0755}));
  EXPECT_THAT(doctor_line("go-lint-post-hook"),
              HasSubstr("registered command broken (hook copy out of date) — run `nuv register-go-lint`"));
  r = run({"register-go-lint"});
  EXPECT_TRUE(same()) << r.out << r.err;
  EXPECT_THAT(doctor_line("go-lint-post-hook"), HasSubstr("registered, binary executable"));
}

}  // namespace
}  // namespace nuv
