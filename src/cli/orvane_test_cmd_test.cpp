// The orvane-test add-on, run in-process with the platform seam set to
// darwin/arm64 where installation is allowed.
#include "install/test_runner.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>

#include "base/env.h"
#include "base/fs.h"
#include "base/json.h"
#include "base/path.h"
#include "base/test_support.h"
#include "build_info.h"
#include "cli/handlers.h"

namespace nuv::cli {
namespace {

class OrvaneTestCmd : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = dir_.Path();
    old_home_ = std::getenv("HOME") ? std::getenv("HOME") : "";
    setenv("HOME", home_.c_str(), 1);
    env::Current().goos = "darwin";
    env::Current().goarch = "arm64";
    repo_ = home_ + "/kit";
    Write(repo_ + "/nuv.yaml", "name: kit\n");
    ASSERT_FALSE(fs::MkdirAll(repo_ + "/nuv-mcp/wiki", 0755));
    Write(repo_ + "/api-test/env/test.yaml.example", "systems:\n  billing:\n    apiKey: \"\"\n");
    Write(home_ + "/.config/orvane-nuv/config.json", R"({"repo_path":")" + repo_ + R"("})");
  }
  void TearDown() override {
    env::ResetPlatform();
    setenv("HOME", old_home_.c_str(), 1);
  }

  static void Write(const std::string& p, const std::string& data, mode_t mode = 0644) {
    ASSERT_FALSE(fs::MkdirAll(path::Dir(p), 0755));
    ASSERT_FALSE(fs::WriteFile(p, data, mode));
    ASSERT_FALSE(fs::Chmod(p, mode));
  }
  void InstallExecutable(mode_t mode = 0755) { Write(repo_ + "/orvane-test-mcp/orvane-test-mcp", "#!/bin/sh\n", mode); }
  std::string Exe() const { return repo_ + "/orvane-test-mcp/orvane-test-mcp"; }
  std::string EnvFile() const { return repo_ + "/api-test/env/test.yaml"; }

  Error Install(const std::string& from_file = "") {
    out_.str("");
    return RunOrvaneTestInstall(IO{in_, out_, err_}, from_file);
  }
  Error Uninstall(bool keep) {
    out_.str("");
    return RunOrvaneTestUninstall(IO{in_, out_, err_}, keep);
  }
  json::Value ClaudeJSON() const {
    auto data = fs::ReadFile(home_ + "/.claude.json");
    if (!data) return nullptr;
    return *json::Parse(*data);
  }

  fixtures::TempDir dir_{"nuv-orvane-test-"};
  std::string home_, old_home_, repo_;
  std::istringstream in_;
  std::ostringstream out_, err_;
};

TEST_F(OrvaneTestCmd, OtherPlatformsAreRefusedBeforeAnythingChanges) {
  env::Current().goos = "linux";
  env::Current().goarch = "amd64";
  InstallExecutable();
  Error e = Install();
  EXPECT_EQ(e.Text(), "orvane-test MCP is darwin/arm64 only (yours: linux/amd64); multi-arch is not yet distributed");
  EXPECT_FALSE(fs::Exists(EnvFile()));
  EXPECT_FALSE(fs::Exists(home_ + "/.claude.json"));
  // Removal is not gated.
  EXPECT_FALSE(Uninstall(false)) << "uninstall works everywhere";
}

TEST_F(OrvaneTestCmd, InstallScaffoldsRegistersAndTellsWhatToFill) {
  InstallExecutable();
  Write(home_ + "/.claude.json",
        R"({"mcpServers":{"other":{"command":"x"},"orvane-test":{"command":"old","args":["a"]}},"keep":1})");
  Write(home_ + "/.claude/.mcp.json", R"({"mcpServers":{"orvane-test":{"command":"old"},"z":{}}})");
  ASSERT_FALSE(Install());
  EXPECT_EQ(out_.str(),
            "orvane-test MCP registered (user scope) in ~/.claude.json.\n"
            "Set the shared QE login in:\n  " +
                EnvFile() +
                "\n"
                "  → qe_email:    " +
                std::string(build::kQEEmail) +
                "  (the shared QE account)\n"
                "  → qe_password: ask QE for it via the team chat channel\n"
                "  → and the systems apiKeys / cookies, if not already set\n"
                "  (migrating? these map from the old ORVANE_QE_EMAIL / ORVANE_QE_PASSWORD env vars)\n"
                "Then restart Claude Code to load its tools.\n");
  EXPECT_EQ(*fs::ReadFile(EnvFile()), "systems:\n  billing:\n    apiKey: \"\"\n");
  EXPECT_EQ(fs::Stat(EnvFile())->mode, 0600u);
  json::Value doc = ClaudeJSON();
  EXPECT_EQ(doc["mcpServers"]["orvane-test"],
            json::Value::parse(R"({"command":")" + Exe() + R"(","env":{"ORVANE_NUV_ROOT":")" + repo_ + R"("}})"));
  EXPECT_EQ(doc["mcpServers"]["other"]["command"], "x");
  EXPECT_EQ(doc["keep"], 1.0);
  auto legacy = *json::Parse(*fs::ReadFile(home_ + "/.claude/.mcp.json"));
  EXPECT_EQ(legacy, json::Value::parse(R"({"mcpServers":{"z":{}}})"));

  // A second install keeps the user's test.yaml and says the same again.
  Write(EnvFile(), "systems:\n  mine: {}\n", 0600);
  ASSERT_FALSE(Install());
  EXPECT_EQ(*fs::ReadFile(EnvFile()), "systems:\n  mine: {}\n");
  EXPECT_NE(out_.str().find("qe_email"), std::string::npos);
}

TEST_F(OrvaneTestCmd, MissingLegacyFileIsNotCreated) {
  InstallExecutable();
  ASSERT_FALSE(Install());
  EXPECT_FALSE(fs::Exists(home_ + "/.claude/.mcp.json"));
}

TEST_F(OrvaneTestCmd, ExecutableChecks) {
  Error e = Install();
  EXPECT_EQ(
      e.Text().rfind("orvane-test-mcp binary not found at " + Exe() +
                         " — run `nuv update` to sync the nuv repo: stat " + Exe() + ": no such file or directory",
                     0),
      0u)
      << e.Text();
  InstallExecutable(0644);
  e = Install();
  EXPECT_EQ(e.Text(), "orvane-test-mcp binary at " + Exe() + " is not executable (exec bit stripped) — run `chmod +x " +
                          Exe() + "`");
  EXPECT_FALSE(fs::Exists(EnvFile()));
}

TEST_F(OrvaneTestCmd, NotInitialized) {
  ASSERT_FALSE(fs::Remove(home_ + "/.config/orvane-nuv/config.json"));
  EXPECT_EQ(Install().Text(), "nuv not initialized — run `nuv init` first");
  EXPECT_EQ(Uninstall(true).Text(), "nuv not initialized — run `nuv init` first");
}

TEST_F(OrvaneTestCmd, FromFileIsValidatedAndWrittenPrivately) {
  InstallExecutable();
  struct Case {
    const char* yaml;
    const char* error;  // "" when accepted
  } cases[] = {
      {"systems: {}\n", "no `systems:` map — this does not look like a test.yaml"},
      {"other: 1\n", "no `systems:` map — this does not look like a test.yaml"},
      {"", "no `systems:` map — this does not look like a test.yaml"},
      {"systems: [a, b]\n", "not valid YAML: "},
      {"systems: {a: [\n", "not valid YAML: "},
      {"systems:\n  billing:\n    apiKey: k\n", ""},
  };
  for (const auto& c : cases) {
    Write(home_ + "/shared.yaml", c.yaml);
    Error e = Install(home_ + "/shared.yaml");
    if (*c.error == '\0') {
      EXPECT_FALSE(e) << e.Text();
      continue;
    }
    std::string want = "--from-file " + home_ + "/shared.yaml: " + c.error;
    EXPECT_EQ(e.Text().substr(0, want.size()), want) << c.yaml;
    EXPECT_FALSE(fs::Exists(home_ + "/.claude.json")) << "nothing registered for " << c.yaml;
  }
  EXPECT_EQ(out_.str(),
            "orvane-test MCP registered (user scope) in ~/.claude.json.\n"
            "Then restart Claude Code to load its tools.\n");

  // An existing 0644 test.yaml becomes 0600 when seeded from a file.
  ASSERT_EQ(chmod(EnvFile().c_str(), 0644), 0);
  ASSERT_FALSE(Install(home_ + "/shared.yaml"));
  EXPECT_EQ(fs::Stat(EnvFile())->mode, 0600u);

  Error e = Install(home_ + "/absent.yaml");
  EXPECT_EQ(e.Text(),
            "read --from-file " + home_ + "/absent.yaml: open " + home_ + "/absent.yaml: no such file or directory");
}

TEST_F(OrvaneTestCmd, RegistrationRefusesANonObjectServerMap) {
  InstallExecutable();
  Write(home_ + "/.claude.json", R"({"mcpServers":[1]})");
  Error e = Install();
  EXPECT_EQ(e.Text(), home_ + "/.claude.json::mcpServers exists but is not an object — refusing to overwrite");
  EXPECT_EQ(*fs::ReadFile(home_ + "/.claude.json"), R"({"mcpServers":[1]})");
  // The scaffolded file stays.
  EXPECT_TRUE(fs::Exists(EnvFile()));
}

TEST_F(OrvaneTestCmd, UninstallShredsInPlaceOrKeeps) {
  InstallExecutable();
  ASSERT_FALSE(Install());
  std::string secret(120, 's');
  Write(EnvFile(), secret, 0600);

  ASSERT_FALSE(Uninstall(true));
  EXPECT_EQ(out_.str(), "orvane-test MCP removed; test.yaml kept (--keep). Restart Claude Code.\n");
  EXPECT_EQ(*fs::ReadFile(EnvFile()), secret);
  EXPECT_FALSE(ClaudeJSON()["mcpServers"].contains("orvane-test"));

  // A second name for the file sees the zeros written over its contents.
  std::string other = home_ + "/hardlink";
  ASSERT_EQ(link(EnvFile().c_str(), other.c_str()), 0);
  ASSERT_FALSE(Uninstall(false));
  EXPECT_EQ(out_.str(), "orvane-test MCP removed; test.yaml shredded. Restart Claude Code.\n");
  EXPECT_FALSE(fs::Exists(EnvFile()));
  EXPECT_EQ(*fs::ReadFile(other), std::string(120, '\0'));

  // Nothing left to shred is fine, and said as it is.
  out_.str("");
  EXPECT_FALSE(Uninstall(false));
  EXPECT_EQ(out_.str(), "orvane-test MCP removed; there was no test.yaml to shred. Restart Claude Code.\n");
}

// The shred destroys only what lies in the repo: with api-test (or
// api-test/env) a link to a directory elsewhere, the test.yaml there is left
// as it is and the refusal reported; a link at the file itself is removed,
// its target kept.
TEST_F(OrvaneTestCmd, UninstallNeverShredsOutsideTheRepo) {
  struct Case {
    const char* name;
    const char* link;  // below the repo, made a link to <home>/outside
    const char* file;  // where test.yaml then lies, below <home>/outside
  };
  const Case cases[] = {
      {"env directory linked out", "api-test/env", "test.yaml"},
      {"api-test directory linked out", "api-test", "env/test.yaml"},
  };
  for (const Case& c : cases) {
    ASSERT_FALSE(fs::RemoveAll(repo_ + "/api-test"));
    ASSERT_FALSE(fs::RemoveAll(home_ + "/outside"));
    const std::string outside = home_ + "/outside/" + c.file;
    Write(outside, "systems:\n  qe: secret\n", 0600);
    ASSERT_FALSE(fs::MkdirAll(path::Dir(repo_ + "/" + c.link), 0755));
    ASSERT_FALSE(fs::Symlink(home_ + "/outside", repo_ + "/" + c.link));
    Error e = Uninstall(false);
    ASSERT_TRUE(e) << c.name << ": " << out_.str();
    EXPECT_EQ(e.Text(), "refusing to shred " + EnvFile() + ": it resolves to " + outside + ", outside the nuv repo")
        << c.name;
    EXPECT_EQ(*fs::ReadFile(outside), "systems:\n  qe: secret\n") << c.name;
    EXPECT_EQ(out_.str(), "") << c.name;
  }

  ASSERT_FALSE(fs::RemoveAll(repo_ + "/api-test"));
  Write(home_ + "/outside/test.yaml", "systems:\n  qe: secret\n", 0600);
  ASSERT_FALSE(fs::MkdirAll(repo_ + "/api-test/env", 0755));
  ASSERT_FALSE(fs::Symlink(home_ + "/outside/test.yaml", EnvFile()));
  ASSERT_FALSE(Uninstall(false));
  EXPECT_FALSE(fs::Lstat(EnvFile()).Ok());
  EXPECT_EQ(*fs::ReadFile(home_ + "/outside/test.yaml"), "systems:\n  qe: secret\n");
}

TEST_F(OrvaneTestCmd, UninstallReportsEveryFailure) {
  Write(home_ + "/.claude.json", "{broken");
  Write(home_ + "/.claude/.mcp.json", "[1]");
  // A non-empty directory where test.yaml should be cannot be removed.
  Write(EnvFile() + "/inner", "x");
  Error e = Uninstall(false);
  std::vector<std::string> lines;
  std::istringstream s(e.Text());
  for (std::string line; std::getline(s, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 3u) << e.Text();
  EXPECT_EQ(lines[0], "remove " + EnvFile() + ": remove " + EnvFile() + ": directory not empty");
  EXPECT_NE(lines[1].find(home_ + "/.claude.json"), std::string::npos) << lines[1];
  EXPECT_NE(lines[2].find(home_ + "/.claude/.mcp.json"), std::string::npos) << lines[2];
  EXPECT_EQ(out_.str(), "");
}

}  // namespace
}  // namespace nuv::cli
