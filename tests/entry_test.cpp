// The entry as a user meets it: help, version, parse errors, exit statuses.
#include <gtest/gtest.h>

#include "base/env.h"
#include "base/json.h"
#include "build_info.h"
#include "testutil.h"

namespace nuv {
namespace {

using testutil::RunNuv;
using testutil::TempHome;

const char kInitUsage[] = R"(Usage:
  nuv init [path] [flags]

Flags:
  -h, --help                    help for init
      --json                    machine-readable output
      --link-skills             symlink NUV skills and workflows to ~/.claude/
      --project-parent string   Orvane project parent directory
      --register-mcp            register MCP server in ~/.claude.json
      --yes                     skip interactive prompts
)";

class EntryTest : public ::testing::Test {
 protected:
  TempHome home_;
};

TEST_F(EntryTest, NoArgumentsPrintsRootHelp) {
  auto r = RunNuv(home_, {});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out.rfind("Orvane NUV CLI — install and manage the NUV toolkit\n\nUsage:\n  nuv [command]\n", 0), 0u)
      << r.out;
  for (auto args : std::vector<std::vector<std::string>>{{"--help"}, {"-h"}, {"help"}}) {
    auto h = RunNuv(home_, args);
    EXPECT_EQ(h.exit_code, 0);
    EXPECT_EQ(h.out, r.out) << args[0];
  }
}

TEST_F(EntryTest, GroupsWithoutSubcommandPrintHelp) {
  for (const char* group : {"hook", "rules", "orvane-test", "completion"}) {
    auto r = RunNuv(home_, {group});
    EXPECT_EQ(r.exit_code, 0) << group;
    EXPECT_EQ(r.err, "") << group;
    EXPECT_NE(r.out.find(std::string("  nuv ") + group + " [command]\n"), std::string::npos) << r.out;
  }
}

TEST_F(EntryTest, Version) {
  for (const char* flag : {"--version", "-v"}) {
    auto r = RunNuv(home_, {flag});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "nuv version v2.2.3\n");
    EXPECT_EQ(r.err, "");
  }
}

TEST_F(EntryTest, InitWithTwoArgumentsReportsTwice) {
  auto r = RunNuv(home_, {"init", "a", "b"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, std::string("Error: accepts at most 1 arg(s), received 2\n") + kInitUsage +
                       "\naccepts at most 1 arg(s), received 2\n");
}

TEST_F(EntryTest, ParseErrors) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  for (const Case& c : std::vector<Case>{
           // Silenced commands: the entry's line only.
           {{"update", "--bogus"}, "unknown flag: --bogus\n"},
           {{"register-mcp", "-x"}, "unknown shorthand flag: 'x' in -x\n"},
           {{"rules", "install", "--scope"}, "flag needs an argument: --scope\n"},
           // Unknown command at the root: the parser's hint instead of the usage.
           {{"bogus"},
            "Error: unknown command \"bogus\" for \"nuv\"\nRun 'nuv --help' for usage.\n"
            "unknown command \"bogus\" for \"nuv\"\n"},
           {{"upgrad"},
            "Error: unknown command \"upgrad\" for \"nuv\"\n\nDid you mean this?\n\tupgrade\n\n"
            "Run 'nuv --help' for usage.\n"
            "unknown command \"upgrad\" for \"nuv\"\n\nDid you mean this?\n\tupgrade\n\n"},
           // Not silenced: error line, usage, blank line, the entry's line.
           {{"init", "--bogus"},
            std::string("Error: unknown flag: --bogus\n") + kInitUsage + "\nunknown flag: --bogus\n"},
       }) {
    auto r = RunNuv(home_, c.args);
    EXPECT_EQ(r.exit_code, 1) << c.args[0];
    EXPECT_EQ(r.out, "") << c.args[0];
    EXPECT_EQ(r.err, c.err) << c.args[0];
  }
}

TEST_F(EntryTest, VersionFlagBelongsToTheRootOnly) {
  auto r = RunNuv(home_, {"doctor", "--version"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err.rfind("Error: unknown flag: --version\nUsage:\n  nuv doctor [flags]\n", 0), 0u) << r.err;
}

TEST_F(EntryTest, HelpForEveryCommandPath) {
  for (auto args : std::vector<std::vector<std::string>>{{"init"},
                                                         {"doctor"},
                                                         {"update"},
                                                         {"upgrade"},
                                                         {"version"},
                                                         {"hook", "guard"},
                                                         {"hook", "go-lint-post"},
                                                         {"hook", "spec-context"},
                                                         {"hook", "session-start"},
                                                         {"link-skills"},
                                                         {"unlink-skills"},
                                                         {"register-mcp"},
                                                         {"register-go-lint"},
                                                         {"go-lint"},
                                                         {"rules", "install"},
                                                         {"rules", "remove"},
                                                         {"orvane-test", "install"},
                                                         {"orvane-test", "uninstall"},
                                                         {"register-spec-context"},
                                                         {"unregister-spec-context"},
                                                         {"completion", "bash"}}) {
    auto with_flag = args;
    with_flag.push_back("--help");
    auto r = RunNuv(home_, with_flag);
    EXPECT_EQ(r.exit_code, 0) << args[0];
    std::string path = "nuv";
    for (const auto& a : args) path += " " + a;
    EXPECT_NE(r.out.find("Usage:\n  " + path), std::string::npos) << r.out;
    auto via_help = args;
    via_help.insert(via_help.begin(), "help");
    EXPECT_EQ(RunNuv(home_, via_help).out, r.out) << path;
  }
}

std::string ExpectedVersionJSON(const std::string& kit) {
  json::Record r;
  r["binary_version"] = "v2.2.3";
  if (std::string(build::kCommit) != "") r["git_commit"] = build::kCommit;
  r["go_version"] = build::kCompiler;
  r["goos"] = env::GOOS();
  r["goarch"] = env::GOARCH();
  r["kit_version"] = kit;
  return json::EncodeIndent(r) + "\n";
}

TEST_F(EntryTest, VersionReportWithoutInstallation) {
  auto r = RunNuv(home_, {"version", "--json"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, ExpectedVersionJSON("unknown"));
  EXPECT_EQ(r.out.substr(0, 31), "{\n  \"binary_version\": \"v2.2.3\",");

  r = RunNuv(home_, {"version", "extra", "words"});
  EXPECT_EQ(r.exit_code, 0);
  std::string commit = build::kCommit;
  EXPECT_EQ(r.out, "nuv v2.2.3\n" + (commit.empty() ? "" : "  commit:  " + commit + "\n") + "  go:      " +
                       build::kCompiler + " (" + env::GOOS() + "/" + env::GOARCH() + ")\n  kit:     unknown\n");
}

TEST_F(EntryTest, VersionReportsTheKitTag) {
  // The default location, then the one the installation record names.
  std::string repo = home_ / ".claude/nuv";
  testutil::MustRun(home_, {"git", "init", "-q", repo}, home_.Path());
  testutil::MustRun(home_, {"git", "commit", "-q", "--allow-empty", "-m", "c"}, repo);
  testutil::MustRun(home_, {"git", "tag", "v1.4.0"}, repo);
  EXPECT_EQ(RunNuv(home_, {"version", "--json"}).out, ExpectedVersionJSON("v1.4.0"));

  std::string other = home_ / "kit";
  testutil::MustRun(home_, {"git", "init", "-q", other}, home_.Path());
  testutil::MustRun(home_, {"git", "commit", "-q", "--allow-empty", "-m", "c"}, other);
  testutil::MustRun(home_, {"git", "tag", "v2.0.1"}, other);
  home_.Write(".config/orvane-nuv/config.json", R"({"repo_path": ")" + other + R"("})");
  auto r = RunNuv(home_, {"version"});
  EXPECT_NE(r.out.find("  kit:     v2.0.1\n"), std::string::npos) << r.out;
}

TEST_F(EntryTest, CompletionScripts) {
  auto r = RunNuv(home_, {"completion", "bash"});
  ASSERT_EQ(r.exit_code, 0);
  for (const char* word : {"unregister-spec-context", "go-lint-post", "--project-parent", "--check-only", "-y"}) {
    EXPECT_NE(r.out.find(word), std::string::npos) << word;
  }
  // The bash script parses.
  home_.Write("nuv.bash", r.out);
  testutil::MustRun(home_, {"bash", "-n", home_ / "nuv.bash"}, home_.Path());
  for (const char* shell : {"zsh", "fish"}) {
    auto s = RunNuv(home_, {"completion", shell});
    EXPECT_EQ(s.exit_code, 0);
    EXPECT_NE(s.out.find("orvane-test"), std::string::npos) << shell;
  }
  auto bad = RunNuv(home_, {"completion", "bash", "extra"});
  EXPECT_EQ(bad.exit_code, 1);
  EXPECT_EQ(
      bad.err.rfind("Error: unknown command \"extra\" for \"nuv completion bash\"\nUsage:\n  nuv completion bash\n", 0),
      0u)
      << bad.err;
}

}  // namespace
}  // namespace nuv
