// The kit maintainer's recipes of docs/configuration.md, run as written: the
// kit repository's CI job, and trying a kit branch on one's own machine
// before pushing it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "base/env.h"
#include "base/fs.h"
#include "base/path.h"
#include "base/text.h"
#include "kit_repo.h"
#include "registry_server.h"
#include "testutil.h"

namespace nuv {
namespace {

using ::testing::HasSubstr;
using testutil::MustRun;
using testutil::RegistryServer;
using testutil::TempHome;

struct Block {
  std::string lang;
  std::string body;
};

// The fenced blocks under the "## <title>" heading of docs/configuration.md.
std::vector<Block> Recipes(const std::string& title) {
  auto doc = fs::ReadFile(std::string(NUV_SOURCE_DIR) + "/docs/configuration.md");
  EXPECT_TRUE(doc.Ok());
  if (!doc) return {};
  size_t start = doc->find("\n## " + title + "\n");
  EXPECT_NE(start, std::string::npos) << title;
  if (start == std::string::npos) return {};
  size_t end = doc->find("\n## ", start + 1);
  const std::string section = doc->substr(start, end == std::string::npos ? std::string::npos : end - start);
  std::vector<Block> blocks;
  std::regex fence("\n```(\\w*)\n([\\s\\S]*?)\n```\n");
  for (auto it = std::sregex_iterator(section.begin(), section.end(), fence); it != std::sregex_iterator(); ++it) {
    blocks.push_back({(*it)[1].str(), (*it)[2].str() + "\n"});
  }
  return blocks;
}

const char kTitle[] = "Checking a kit before it reaches developers";

class KitRecipes : public ::testing::Test {
 protected:
  void SetUp() override {
    testutil::WriteGitConfig(home_);
    server_.Latest("2.2.3");
  }
  // Runs a shell script as the maintainer would, with the built nuv first on PATH.
  process::Outcome Sh(const std::string& script, const std::string& dir) {
    process::Command cmd;
    cmd.argv = {"bash", "-e", "-c", script};
    cmd.dir = dir;
    cmd.env_set = {"HOME=" + home_.Path(), "NO_NUV_UPDATE_NOTIFIER=1", server_.Env(),
                   "PATH=" + path::Dir(testutil::NuvBinary()) + ":" + env::GetOr("PATH")};
    cmd.env_unset = {"GIT_DIR", "GIT_WORK_TREE", "http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY"};
    cmd.stdin_null = true;
    cmd.err = process::Stream::kCapture;
    process::Outcome out;
    (void)process::Run(cmd, &out);
    return out;
  }
  std::string Rev(const std::string& dir) { return text::TrimSpace(MustRun(home_, {"git", "rev-parse", "HEAD"}, dir)); }

  TempHome home_;
  RegistryServer server_;
};

TEST_F(KitRecipes, TheCIJobPassesTheDemoKitAndFailsABrokenOne) {
  std::vector<Block> blocks = Recipes(kTitle);
  ASSERT_GE(blocks.size(), 2u);
  ASSERT_EQ(blocks[1].lang, "yaml");
  std::vector<std::string> steps;
  std::regex run("^\\s*- run: (nuv .*)$");
  for (const std::string& line : text::Split(blocks[1].body, "\n")) {
    std::smatch m;
    if (std::regex_match(line, m, run)) steps.push_back(m[1].str());
  }
  ASSERT_EQ(steps, std::vector<std::string>{"nuv kit check ."});

  // The job's checkout: the kit repository.
  testutil::MakeKitUpstream(home_);
  const std::string checkout = home_ / "kit-src";
  process::Outcome r = Sh(steps[0], checkout);
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;

  home_.Write("kit-src/nuv-mcp/wiki/specs/_global/repo-hygiene.conventions.md", "# Hygiene\n\nNo section.\n");
  r = Sh(steps[0], checkout);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_THAT(r.out, HasSubstr("nuv-mcp/wiki/specs/_global/repo-hygiene.conventions.md: error: section not found"));
}

TEST_F(KitRecipes, AKitBranchIsTriedOnTheOwnMachineBeforePushing) {
  std::vector<Block> blocks = Recipes(kTitle);
  ASSERT_EQ(blocks.size(), 4u);
  ASSERT_EQ(blocks[2].lang, "sh");
  ASSERT_EQ(blocks[3].lang, "sh");

  // An installed kit, and the maintainer's working copy with a branch not pushed.
  testutil::MakeKitUpstream(home_);
  const std::string repo = home_ / ".claude/nuv";
  MustRun(home_, {"git", "clone", "-q", home_ / "upstream.git", repo}, home_.Path());
  home_.Write(".config/orvane-nuv/config.json",
              "{\"project_parent_dir\": \"" + home_.Path() + "/projects\", \"repo_path\": \"" + repo + "\"}\n");
  const std::string published = Rev(repo);
  const std::string src = home_ / "kit-src";
  MustRun(home_, {"git", "checkout", "-q", "-b", "my-change"}, src);
  home_.Write("kit-src/.claude/skills/go-benchmarks/SKILL.md", "---\ndescription: Benchmarks.\n---\n");
  std::string manifest = home_.Read("kit-src/.claude/skill-groups.json");
  manifest.replace(manifest.find("\"go-testing\""), 12, "\"go-testing\", \"go-benchmarks\"");
  home_.Write("kit-src/.claude/skill-groups.json", manifest);
  MustRun(home_, {"git", "add", "-A"}, src);
  MustRun(home_, {"git", "commit", "-q", "-m", "add go-benchmarks"}, src);

  // The recipe names the working copy and the branch on its first line.
  std::string script = blocks[2].body;
  ASSERT_TRUE(text::HasPrefix(script, "KIT=~/src/nuv-kit BRANCH=my-change\n")) << script;
  script = "KIT=" + src + " BRANCH=my-change\n" + script.substr(script.find('\n') + 1);
  process::Outcome r = Sh(script, home_.Path());
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_THAT(r.out, HasSubstr("checked " + src + ": 0 errors"));
  EXPECT_EQ(Rev(repo), Rev(src));
  EXPECT_EQ(fs::Readlink(home_ / ".claude/skills/go-benchmarks").value_or(""), repo + "/.claude/skills/go-benchmarks");

  r = Sh(blocks[3].body, home_.Path());
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(Rev(repo), published);
  EXPECT_FALSE(fs::Exists(repo + "/.claude/skills/go-benchmarks"));
}

}  // namespace
}  // namespace nuv
