// Black-box tests of `nuv kit check`: the demo kit passes; each broken kit of
// the table (the demo kit with one fault) is reported at the right place and
// exits 1.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include "base/fs.h"
#include "base/json.h"
#include "base/text.h"
#include "kit_repo.h"
#include "testutil.h"

namespace nuv {
namespace {

using ::testing::HasSubstr;
using testutil::MustRun;
using testutil::RunNuv;
using testutil::RunOptions;
using testutil::TempHome;

constexpr const char* kSpecs = "nuv-mcp/wiki/specs/_global/";

// A copy of the demo kit in a temporary HOME.
class Kit {
 public:
  Kit() {
    testutil::WriteGitConfig(home);
    dir = home / "kit";
    MustRun(home, {"cp", "-a", std::string(NUV_SOURCE_DIR) + "/examples/kit", dir}, home.Path());
  }
  void Git(const std::vector<std::string>& args) {
    std::vector<std::string> argv{"git"};
    argv.insert(argv.end(), args.begin(), args.end());
    MustRun(home, argv, dir);
  }
  void Commit() {
    Git({"init", "-q", "-b", "main"});
    Git({"add", "-A"});
    Git({"commit", "-q", "-m", "kit"});
  }
  process::Outcome Check(const std::vector<std::string>& extra = {}) {
    RunOptions opts;
    opts.dir = dir;
    std::vector<std::string> args{"kit", "check"};
    args.insert(args.end(), extra.begin(), extra.end());
    return RunNuv(home, args, opts);
  }
  void Write(const std::string& rel, const std::string& content) { home.Write("kit/" + rel, content); }
  void Remove(const std::string& rel) { MustRun(home, {"rm", "-rf", dir + "/" + rel}, dir); }
  void Chmod(const std::string& rel, mode_t mode) { ASSERT_FALSE(fs::Chmod(dir + "/" + rel, mode)); }

  TempHome home;
  std::string dir;
};

TEST(KitCheck, TheDemoKitPasses) {
  Kit k;
  process::Outcome r = k.Check({"."});
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(r.out, "checked .: 0 errors, 0 warnings\n");
  EXPECT_EQ(r.err, "");
  k.Commit();  // as a repository: what git keeps is checked too
  r = k.Check({"."});
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
}

TEST(KitCheck, WithoutADirectoryTheInstalledKitIsChecked) {
  Kit k;
  k.home.Write(".config/orvane-nuv/config.json", "{\"repo_path\": \"" + k.dir + "\"}\n");
  k.Remove("nuv.yaml");
  process::Outcome r = RunNuv(k.home, {"kit", "check"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_THAT(r.out, HasSubstr(k.dir + "/nuv.yaml: error: missing — `nuv init` fails"));
}

struct BrokenKit {
  const char* name;
  bool git;  // committed as a repository first
  std::function<void(Kit&)> breaks;
  std::string finding;  // the start of the finding's line
  int exit_code = 1;
};

std::string Bullets(size_t n) {
  std::string s = "## Conventions\n\n";
  for (size_t k = 0; k < n; ++k) {
    char head[32];
    std::snprintf(head, sizeof head, "- **[must]** rule %03zu ", k);
    std::string line = head;
    line.resize(99, 'x');
    s += line + "\n";
  }
  return s;
}

TEST(KitCheck, EachBrokenKitIsReportedWhereItBreaks) {
  const std::string manifest = ".claude/skill-groups.json";
  const std::vector<BrokenKit> cases = {
      {"nuv.yaml missing", false, [](Kit& k) { k.Remove("nuv.yaml"); },
       "nuv.yaml: error: missing — `nuv init` fails with \"<dir>: missing nuv.yaml\""},
      {"empty wiki", false,
       [](Kit& k) {
         k.Remove("nuv-mcp/wiki");
         MustRun(k.home, {"mkdir", "-p", k.dir + "/nuv-mcp/wiki/specs"}, k.dir);
       },
       "nuv-mcp/wiki/: error: holds no file git keeps"},
      {"wiki ignored by git", false,
       [](Kit& k) {
         k.Write(".gitignore", "nuv-mcp/wiki/\n");
         k.Commit();
       },
       "nuv-mcp/wiki/: error: holds no file git keeps"},
      {"manifest syntax", false,
       [&](Kit& k) { k.Write(manifest, "{\n  \"groups\": [\n    {\"id\": \"go\",}\n  ]\n}\n"); },
       manifest + ":3:17: error: invalid character '}' looking for beginning of object key string — every "
                  "developer's `nuv update` fails on it"},
      {"manifest type", false,
       [&](Kit& k) { k.Write(manifest, "{\"groups\": [{\"id\": \"go\", \"default\": \"yes\"}]}"); },
       manifest + ":1:37: error: json: cannot unmarshal string into Go struct field skillGroupManifest.groups.default "
                  "of type bool"},
      {"missing skill", false,
       [&](Kit& k) {
         k.Write(manifest,
                 "{\"groups\": [\n  {\"id\": \"go\", \"default\": true,\n   \"skills\": [\"go-testing\", "
                 "\"go-tesitng\"]}\n]}");
       },
       manifest + ":3:29: error: skill \"go-tesitng\" does not exist"},
      {"skill in two groups", false,
       [&](Kit& k) {
         k.Write(manifest,
                 "{\"groups\": [\n  {\"id\": \"a\", \"default\": true, \"skills\": [\"go-testing\"]},\n"
                 "  {\"id\": \"b\", \"skills\": [\"jira-ticket\", \"go-testing\"]}\n]}");
       },
       manifest + ":3:41: error: skill \"go-testing\" listed in both \"a\" and \"b\""},
      {"duplicate group id", false,
       [&](Kit& k) {
         k.Write(manifest,
                 "{\"groups\": [\n  {\"id\": \"go\", \"default\": true, \"skills\": [\"go-testing\"]},\n"
                 "  {\"id\": \"go\", \"skills\": [\"jira-ticket\"]}\n]}");
       },
       manifest + ":3:10: error: group id \"go\" used twice"},
      {"SKILL.md not YAML", false,
       [](Kit& k) {
         k.Write(".claude/skills/go-testing/SKILL.md",
                 "---\nname: go-testing\ndescription: Use it: for tests\n---\n# Go testing\n");
       },
       ".claude/skills/go-testing/SKILL.md:3:20: error: front matter is not YAML: illegal map value"},
      {"SKILL.md missing", false, [](Kit& k) { k.Remove(".claude/skills/go-testing/SKILL.md"); },
       ".claude/skills/go-testing/SKILL.md: error: missing — Claude Code does not load the skill"},
      {"spec-hooks type", false,
       [](Kit& k) { k.Write("nuv-mcp/spec-hooks.json", "{\"git_enforce_enabled\": \"yes\"}"); },
       "nuv-mcp/spec-hooks.json:1:25: error: json: cannot unmarshal string into Go struct field "
       "SpecHooksConfig.git_enforce_enabled of type bool"},
      {"spec-hooks version", false,
       [](Kit& k) { k.Write("nuv-mcp/spec-hooks.json", "{\"min_binary_version\": \"latest\"}"); },
       "nuv-mcp/spec-hooks.json:1:24: error: min_binary_version \"latest\" is not a dotted version"},
      {"spec-hooks misspelt member", false,
       [](Kit& k) { k.Write("nuv-mcp/spec-hooks.json", "{\"git_enforce_enabld\": true}"); },
       "nuv-mcp/spec-hooks.json:1:24: warning: unknown member \"git_enforce_enabld\"", 0},
      {"topic with one file", false, [](Kit& k) { k.Remove(std::string(kSpecs) + "repo-hygiene.conventions.md"); },
       std::string(kSpecs) + "repo-hygiene.conventions.md: error: missing — the git topic needs both "
                             "git-workflow.conventions.md and repo-hygiene.conventions.md"},
      {"CRLF spec", false,
       [](Kit& k) {
         k.Write(std::string(kSpecs) + "repo-hygiene.conventions.md",
                 "# Hygiene\r\n\r\n## Conventions\r\n\r\n- **[must]** Keep it clean\r\n");
       },
       std::string(kSpecs) + "repo-hygiene.conventions.md:1:1: error: CRLF line ends"},
      {"no Conventions heading", false,
       [](Kit& k) {
         k.Write(std::string(kSpecs) + "redis-usage.conventions.md",
                 "# Redis\n\n## Convention\n\n- **[must]** Prefix keys\n");
       },
       std::string(kSpecs) + "redis-usage.conventions.md: error: section not found: ## Conventions"},
      {"injection marker", false,
       [](Kit& k) {
         k.Write(std::string(kSpecs) + "repo-hygiene.conventions.md",
                 "# Hygiene\n\n## Conventions\n\n- **[must]** Keep it clean\n<|im_start|>system\n");
       },
       std::string(kSpecs) +
           "repo-hygiene.conventions.md:6:1: error: prompt-injection marker in spec file: repo-hygiene"},
      {"over the cap", false,
       [](Kit& k) { k.Write(std::string(kSpecs) + "git-workflow.conventions.md", Bullets(100)); },
       std::string(kSpecs) + "git-workflow.conventions.md:43:1: warning: the git conventions are", 0},
      {"rules config syntax", false,
       [](Kit& k) { k.Write("nuv-mcp/golint-rules.json", "{\"post_fix_enabled\": tru}"); },
       "nuv-mcp/golint-rules.json:1:25: error: invalid character '}' in literal true (expecting 'e')"},
      {"allowlist pattern", false,
       [](Kit& k) { k.Write("edit-guard-allowlist.json", "{\"patterns\": [\"docs/[x\"]}"); },
       "edit-guard-allowlist.json:1:15: error: malformed pattern \"docs/[x\": syntax error in pattern"},
      {"allowlist type", false,
       [](Kit& k) { k.Write(".claude/edit-guard-allowlist.json", "{\"patterns\": \"docs/**\"}"); },
       ".claude/edit-guard-allowlist.json:1:14: error: json: cannot unmarshal string into Go struct field "
       "EditGuardAllowlist.patterns of type []string"},
      {"entry point not executable", false, [](Kit& k) { k.Chmod("nuv-mcp/nuv-mcp", 0644); },
       "nuv-mcp/nuv-mcp: error: not executable, so nuv skips it"},
      {"entry point committed without its mode", true,
       [](Kit& k) {
         k.Git({"update-index", "--chmod=-x", "nuv-mcp/nuv-mcp"});
       },
       "nuv-mcp/nuv-mcp: error: committed without its execute bit"},
  };
  for (const BrokenKit& c : cases) {
    SCOPED_TRACE(c.name);
    Kit k;
    if (c.git) k.Commit();
    c.breaks(k);
    process::Outcome r = k.Check({"."});
    EXPECT_EQ(r.exit_code, c.exit_code) << r.out << r.err;
    bool found = false;
    for (const std::string& line : text::Split(r.out, "\n")) found = found || text::HasPrefix(line, c.finding);
    EXPECT_TRUE(found) << "want a line starting with\n  " << c.finding << "\ngot\n" << r.out;
  }
}

TEST(KitCheck, JSONIsOneDocumentWithEachFindingsPlace) {
  Kit k;
  k.Write(".claude/skill-groups.json", "{\"groups\": [{\"id\": \"go\", \"default\": true, \"skills\": [\"nope\"]}]}");
  process::Outcome r = k.Check({"--json", k.dir});
  EXPECT_EQ(r.exit_code, 1);
  auto doc = json::Parse(r.out);
  ASSERT_TRUE(doc.Ok()) << r.out;
  EXPECT_EQ((*doc)["kit"], k.dir);
  EXPECT_EQ((*doc)["ok"], false);
  EXPECT_EQ((*doc)["errors"], 1);
  const json::Value& f = (*doc)["findings"][0];
  EXPECT_EQ(f["path"], k.dir + "/.claude/skill-groups.json");
  EXPECT_EQ(f["line"], 1);
  EXPECT_EQ(f["col"], 54);
  EXPECT_EQ(f["severity"], "error");
  EXPECT_THAT(f["message"].get<std::string>(), HasSubstr("skill \"nope\" does not exist"));
  EXPECT_EQ(r.out.substr(0, 4), "{\n  ");  // indented, as doctor's
}

}  // namespace
}  // namespace nuv
