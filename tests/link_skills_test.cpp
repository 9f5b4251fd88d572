// link-skills and unlink-skills, run as a user runs them, against a repo and
// real links in a temporary HOME.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>

#include "base/json.h"
#include "base/text.h"
#include "testutil.h"

namespace nuv {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using testutil::RunNuv;
using testutil::TempHome;
namespace stdfs = std::filesystem;

constexpr const char* kManifest = R"({"groups":[
  {"id":"core","name":"Core","description":"Core skills","default":true,"skills":["alpha","beta"]},
  {"id":"extra","name":"Extra","description":"Extra skills","skills":["gamma"]},
  {"id":"wf","name":"Workflows","description":"All workflows","default":true,"workflows":true}]})";

// An installed repo at ~/.claude/nuv with its record, and readers for the
// links and the record.
struct Install {
  Install() : repo(home / ".claude/nuv") {
    home.Write(".claude/nuv/nuv.yaml", "name: nuv\n");
    stdfs::create_directories(repo + "/nuv-mcp/wiki");
    for (const char* s : {"alpha", "beta", "gamma", "delta"}) {
      home.Write(std::string(".claude/nuv/.claude/skills/") + s + "/SKILL.md", "---\ndescription: x\n---\n");
    }
    home.Write(".claude/nuv/.claude/workflows/build.js", "export const meta = {};\n");
    home.Write(".claude/nuv/.claude/workflows/ship.js", "export const meta = {};\n");
    home.Write(".claude/nuv/.claude/skill-groups.json", kManifest);
    SaveRecord(R"({"project_parent_dir":"/src","repo_path":")" + repo + R"(","installed_at":"2025-01-02T03:04:05Z"})");
  }

  void SaveRecord(const std::string& json) const { home.Write(".config/orvane-nuv/config.json", json); }
  // Makes every save of the record fail, for root too: config.json becomes a
  // link to a file whose name leaves no room for a temporary name beside it.
  static std::string LongName() { return std::string(246, 'r'); }
  void BreakSaves() const {
    const std::string dir = home / ".config/orvane-nuv";
    stdfs::rename(dir + "/config.json", dir + "/" + LongName());
    stdfs::create_symlink(LongName(), dir + "/config.json");
  }
  void MendSaves() const {
    const std::string dir = home / ".config/orvane-nuv";
    stdfs::remove(dir + "/config.json");
    stdfs::rename(dir + "/" + LongName(), dir + "/config.json");
  }
  std::string Record() const { return home.Read(".config/orvane-nuv/config.json"); }
  json::Value RecordJSON() const {
    auto v = json::Parse(Record());
    EXPECT_TRUE(v.Ok());
    return v.Ok() ? *v : json::Value();
  }
  static std::vector<std::string> List(const std::string& dir) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : stdfs::directory_iterator(dir, ec)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  std::vector<std::string> SkillLinks() const { return List(home / ".claude/skills"); }
  std::vector<std::string> WorkflowLinks() const { return List(home / ".claude/workflows"); }
  std::string Target(const std::string& rel) const {
    std::error_code ec;
    return stdfs::read_symlink(home / rel, ec).string();
  }

  TempHome home;
  std::string repo;
};

std::vector<std::string> Strings(const json::Value& v, const char* key) {
  std::vector<std::string> out;
  if (v.contains(key)) {
    for (const auto& s : v[key]) out.push_back(s.get<std::string>());
  }
  return out;
}

class LinkSkillsTest : public ::testing::Test, public Install {};

TEST_F(LinkSkillsTest, GroupsAllLinksEveryGroupAndSavesTheIDs) {
  auto r = RunNuv(home, {"link-skills", "--groups", " ALL "});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // delta is in no group and there is no "task" group, so it is not linked.
  EXPECT_EQ(r.out, "Linked groups: core, extra, wf\nLinked 3 skills and 2 workflows to ~/.claude/\n");
  EXPECT_EQ(r.err, "");
  EXPECT_THAT(SkillLinks(), ElementsAre("alpha", "beta", "gamma"));
  EXPECT_THAT(WorkflowLinks(), ElementsAre("build.js", "ship.js"));
  EXPECT_EQ(Target(".claude/skills/alpha"), repo + "/.claude/skills/alpha");
  EXPECT_EQ(Target(".claude/workflows/ship.js"), repo + "/.claude/workflows/ship.js");
  const auto rec = RecordJSON();
  EXPECT_EQ(rec.at("skills_linked"), true);
  EXPECT_THAT(Strings(rec, "linked_groups"), ElementsAre("core", "extra", "wf"));
  EXPECT_FALSE(rec.contains("linked_skills"));
  EXPECT_EQ(rec.at("project_parent_dir"), "/src");  // the rest of the record is kept
}

TEST_F(LinkSkillsTest, LinkingTwiceCountsOnlyNewLinks) {
  for (int run = 0; run < 2; ++run) {
    auto r = RunNuv(home, {"link-skills", "--groups", "core"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, run == 0 ? "Linked groups: core\nLinked 2 skills and 0 workflows to ~/.claude/\n"
                              : "Linked groups: core\nLinked 0 skills and 0 workflows to ~/.claude/\n");
  }
  EXPECT_THAT(SkillLinks(), ElementsAre("alpha", "beta"));
  EXPECT_THAT(WorkflowLinks(), IsEmpty());
}

TEST_F(LinkSkillsTest, NarrowingRemovesOnlyOurDeselectedLinks) {
  ASSERT_EQ(RunNuv(home, {"link-skills", "--groups", "all"}).exit_code, 0);
  stdfs::create_symlink("/elsewhere/.claude/skills/foreign", home / ".claude/skills/foreign");
  stdfs::create_symlink("../nuv/.claude/skills/delta", home / ".claude/skills/relative");
  stdfs::create_directories(home / ".claude/skills/mine");

  auto r = RunNuv(home, {"link-skills", "--groups", "extra"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "Linked groups: extra\nLinked 0 skills and 0 workflows to ~/.claude/\n");
  EXPECT_THAT(SkillLinks(), ElementsAre("foreign", "gamma", "mine", "relative"));
  EXPECT_THAT(WorkflowLinks(), IsEmpty());
  EXPECT_THAT(Strings(RecordJSON(), "linked_groups"), ElementsAre("extra"));
}

TEST_F(LinkSkillsTest, LinksIntoAKitAreReplacedForeignEntriesSkippedAndReported) {
  stdfs::create_directories(home / ".claude/skills/beta");                                       // a real directory
  stdfs::create_symlink("/other/checkout/.claude/skills/alpha", home / ".claude/skills/alpha");  // a gone checkout
  stdfs::create_symlink("../nuv/.claude/skills/gamma", home / ".claude/skills/gamma");
  // The user's own skills that merely share a kit skill's name.
  home.Write("my-skills/delta/SKILL.md", "mine\n");
  stdfs::create_symlink(home / "my-skills/delta", home / ".claude/skills/delta");
  home.Write("proj/.claude/workflows/build.js", "mine\n");  // a project, not a kit checkout
  stdfs::create_directories(home / ".claude/workflows");
  stdfs::create_symlink(home / "proj/.claude/workflows/build.js", home / ".claude/workflows/build.js");
  SaveRecord(R"({"repo_path":")" + repo +
             R"(","linked_groups":["core","extra"],"linked_skills":["delta"],)"
             R"("linked_workflows":["build"]})");

  auto r = RunNuv(home, {"link-skills"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out,
            "skipped beta: not a link into the kit\n"
            "skipped delta: not a link into the kit\n"
            "skipped build.js: not a link into the kit\n"
            "Linked groups: core, extra\nLinked 2 skills and 0 workflows to ~/.claude/\n");
  EXPECT_EQ(Target(".claude/skills/alpha"), repo + "/.claude/skills/alpha");
  EXPECT_EQ(Target(".claude/skills/gamma"), repo + "/.claude/skills/gamma");
  EXPECT_TRUE(stdfs::is_directory(stdfs::symlink_status(home / ".claude/skills/beta")));

  // Unlinking takes only the kit's links: the user's own stay where they point.
  r = RunNuv(home, {"unlink-skills"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "Unlinked 2 skills and 0 workflows from ~/.claude/\n");
  EXPECT_THAT(SkillLinks(), ElementsAre("beta", "delta"));
  EXPECT_EQ(Target(".claude/skills/delta"), home / "my-skills/delta");
  EXPECT_EQ(Target(".claude/workflows/build.js"), home / "proj/.claude/workflows/build.js");
}

TEST_F(LinkSkillsTest, WithoutPromptTheSavedSelectionOrTheDefaultsApply) {
  // Standard input is not a terminal, and --json forbids the picker anyway.
  for (const char* flag : {"--json", ""}) {
    SaveRecord(R"({"repo_path":")" + repo + R"(","linked_groups":["extra"],"linked_workflows":["ship"]})");
    std::vector<std::string> args = {"link-skills"};
    if (*flag) args.push_back(flag);
    auto r = RunNuv(home, args);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "Linked groups: extra\n" + std::string(*flag ? "Linked 1 skills and 1 workflows to ~/.claude/\n"
                                                                  : "Linked 0 skills and 0 workflows to ~/.claude/\n"));
    EXPECT_THAT(Strings(RecordJSON(), "linked_workflows"), ElementsAre("ship"));
  }
  // A saved group that no longer exists: the defaults.
  SaveRecord(R"({"repo_path":")" + repo + R"(","linked_groups":["gone"],"linked_skills":["gamma"]})");
  auto r = RunNuv(home, {"link-skills"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "Linked groups: core, wf\nLinked 2 skills and 1 workflows to ~/.claude/\n");  // ship was linked
  EXPECT_THAT(SkillLinks(), ElementsAre("alpha", "beta"));
  const auto rec = RecordJSON();
  EXPECT_THAT(Strings(rec, "linked_groups"), ElementsAre("core", "wf"));
  EXPECT_FALSE(rec.contains("linked_skills"));
}

TEST_F(LinkSkillsTest, NothingSelectedChangesNothing) {
  const std::string before = Record();
  for (const char* groups : {",", " , "}) {
    auto r = RunNuv(home, {"link-skills", "--groups", groups});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "nothing selected — no changes; use `nuv unlink-skills` to remove all\n");
  }
  EXPECT_EQ(Record(), before);
  EXPECT_FALSE(stdfs::exists(home / ".claude/skills"));
}

TEST_F(LinkSkillsTest, UnknownGroupChangesNothing) {
  ASSERT_EQ(RunNuv(home, {"link-skills", "--groups", "core"}).exit_code, 0);
  const std::string before = Record();
  auto r = RunNuv(home, {"link-skills", "--groups", "core, nosuch"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_THAT(r.err, HasSubstr("unknown skill group \"nosuch\" (available: core, extra, wf)\n"));
  EXPECT_EQ(Record(), before);
  EXPECT_THAT(SkillLinks(), ElementsAre("alpha", "beta"));
}

TEST_F(LinkSkillsTest, WithoutManifestEverythingIsLinkedAndNoGroupsSaved) {
  stdfs::remove(repo + "/.claude/skill-groups.json");
  auto r = RunNuv(home, {"link-skills", "--groups", "core"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "Linked 4 skills and 2 workflows to ~/.claude/\n");
  EXPECT_THAT(SkillLinks(), ElementsAre("alpha", "beta", "delta", "gamma"));
  const auto rec = RecordJSON();
  EXPECT_EQ(rec.at("skills_linked"), true);
  EXPECT_FALSE(rec.contains("linked_groups"));
}

TEST(LinkSkills, Failures) {
  struct Case {
    const char* name;
    std::function<void(const Install&)> setup;
    std::function<std::string(const Install&)> message;  // the error line, printed last on standard error
  };
  const Case cases[] = {
      {"no repo", [](const Install& in) { stdfs::remove(in.repo + "/nuv.yaml"); },
       [](const Install&) { return std::string("no NUV installation found — run `nuv init` first"); }},
      {"no record", [](const Install& in) { stdfs::remove(in.home / ".config/orvane-nuv/config.json"); },
       [](const Install&) { return std::string("load config: config not found (run `nuv init` to reinitialize)"); }},
      {"bad manifest",
       [](const Install& in) { in.home.Write(".claude/nuv/.claude/skill-groups.json", R"({"groups":[]})"); },
       [](const Install& in) { return in.repo + "/.claude/skill-groups.json: no groups defined"; }},
      {"no skills dir", [](const Install& in) { stdfs::remove_all(in.repo + "/.claude/skills"); },
       [](const Install& in) {
         const std::string dir = in.repo + "/.claude/skills";
         return "read skills dir " + dir + ": open " + dir + ": no such file or directory";
       }},
      {"cannot save", [](const Install& in) { in.BreakSaves(); },
       [](const Install& in) {
         return "save config: open " + in.home.Path() + "/.config/orvane-nuv/" + Install::LongName() +
                ".XXXXXX.tmp: file name too long";
       }},
  };
  for (const auto& c : cases) {
    Install in;
    c.setup(in);
    const bool had_record = stdfs::exists(in.home / ".config/orvane-nuv/config.json");
    const std::string before = had_record ? in.Record() : "";
    auto r = RunNuv(in.home, {"link-skills", "--groups", "core"});
    const std::string message = c.message(in);
    EXPECT_EQ(r.exit_code, 1) << c.name;
    EXPECT_EQ(r.out, "") << c.name;
    EXPECT_THAT(r.err, ::testing::EndsWith("\n" + message + "\n")) << c.name;
    EXPECT_THAT(r.err, HasSubstr("Error: " + message + "\n")) << c.name;  // not silenced: usage shown too
    if (had_record) {
      EXPECT_EQ(in.Record(), before) << c.name;
    }
    EXPECT_THAT(in.SkillLinks(), IsEmpty()) << c.name;  // links and record change together
  }
}

// link-skills run many times at once with different groups: the record's
// lock orders them (a run that waits longer than the lock allows, on a busy
// machine, fails with the lock-held message and changes nothing), and
// afterwards the record names exactly the links that are there.
TEST_F(LinkSkillsTest, ConcurrentRunsLeaveRecordAndLinksInAgreement) {
  const std::map<std::string, std::pair<std::vector<std::string>, std::vector<std::string>>> want = {
      {"core", {{"alpha", "beta"}, {}}},
      {"extra", {{"gamma"}, {}}},
      {"wf", {{}, {"build.js", "ship.js"}}},
      {"core,extra", {{"alpha", "beta", "gamma"}, {}}},
      {"extra,wf", {{"gamma"}, {"build.js", "ship.js"}}},
      {"core,extra,wf", {{"alpha", "beta", "gamma"}, {"build.js", "ship.js"}}},
  };
  // The runs wait for the file "go" and all start when it appears; each
  // run's status goes to a file of its own.
  std::string script = "rm -f \"$2/go\"\n";
  int n = 0;
  for (const auto& [groups, links] : want) {
    const std::string i = std::to_string(n++);
    script += "(while [ ! -e \"$2/go\" ]; do :; done; \"$1\" link-skills --groups " + groups +
              " >/dev/null 2>\"$2/err" + i + "\"; echo $? >\"$2/rc" + i + "\") &\n";
  }
  script += "sleep 0.2; : >\"$2/go\"; wait\n";
  for (int attempt = 0; attempt < 8; ++attempt) {
    process::Command cmd;
    cmd.argv = {"/bin/sh", "-c", script, "sh", testutil::NuvBinary(), home.Path()};
    cmd.env_set = {"HOME=" + home.Path(), "NO_NUV_UPDATE_NOTIFIER=1"};
    cmd.env_unset = {"NUV_INSTALL_NO_LOCK"};
    cmd.stdin_null = true;
    cmd.timeout = std::chrono::seconds(120);
    process::Outcome out;
    ASSERT_FALSE(process::Run(cmd, &out)) << out.err;
    for (int i = 0; i < n; ++i) {
      const std::string err = home.Read("err" + std::to_string(i));
      if (home.Read("rc" + std::to_string(i)) == "0\n") continue;
      EXPECT_THAT(err, ::testing::EndsWith("\nanother nuv invocation is holding the install lock at " +
                                           (home / ".config/orvane-nuv/config.json.lock") + " (waited 3s)\n"));
    }
    const auto rec = RecordJSON();
    const std::string groups = text::JoinStrings(Strings(rec, "linked_groups"), ",");
    ASSERT_EQ(want.count(groups), 1u) << Record();
    EXPECT_EQ(SkillLinks(), want.at(groups).first) << groups;
    EXPECT_EQ(WorkflowLinks(), want.at(groups).second) << groups;
    EXPECT_EQ(rec.at("skills_linked"), true);
    EXPECT_EQ(rec.at("project_parent_dir"), "/src");
    for (const std::string& name : Install::List(home / ".config/orvane-nuv")) {
      EXPECT_FALSE(text::HasSuffix(name, ".tmp")) << name;
    }
  }
}

TEST_F(LinkSkillsTest, LinkFailureLeavesTheRecord) {
  const std::string before = Record();
  stdfs::create_directories(home / ".claude");
  stdfs::create_symlink("/proc", home / ".claude/workflows");  // no link can be made there
  auto r = RunNuv(home, {"link-skills", "--groups", "wf"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_THAT(r.err, HasSubstr("symlink " + home.Path() + "/.claude/workflows/build.js → " + repo +
                               "/.claude/workflows/build.js: symlink "));
  EXPECT_EQ(Record(), before);
}

TEST_F(LinkSkillsTest, UnlinkRemovesOnlyOurLinksAndForgetsTheSelection) {
  ASSERT_EQ(RunNuv(home, {"link-skills", "--groups", "all"}).exit_code, 0);
  stdfs::create_symlink("/elsewhere/.claude/skills/foreign", home / ".claude/skills/foreign");
  stdfs::create_symlink("../nuv/.claude/skills/delta", home / ".claude/skills/relative");
  stdfs::create_directories(home / ".claude/skills/mine");
  home.Write(".claude/workflows/notes.js", "a real file");

  auto r = RunNuv(home, {"unlink-skills", "--json"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "Unlinked 3 skills and 2 workflows from ~/.claude/\n");
  EXPECT_THAT(SkillLinks(), ElementsAre("foreign", "mine", "relative"));
  EXPECT_THAT(WorkflowLinks(), ElementsAre("notes.js"));
  const auto rec = RecordJSON();
  EXPECT_EQ(rec.at("skills_linked"), false);
  EXPECT_FALSE(rec.contains("linked_groups"));
  EXPECT_EQ(rec.at("project_parent_dir"), "/src");

  r = RunNuv(home, {"unlink-skills"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "Unlinked 0 skills and 0 workflows from ~/.claude/\n");
}

TEST_F(LinkSkillsTest, UnlinkNeedsTheSkillsDirectoryButNotTheWorkflowsOne) {
  auto r = RunNuv(home, {"unlink-skills"});
  const std::string dir = home / ".claude/skills";
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_THAT(r.err, ::testing::EndsWith("\nread " + dir + ": open " + dir + ": no such file or directory\n"));

  ASSERT_EQ(RunNuv(home, {"link-skills", "--groups", "core"}).exit_code, 0);
  stdfs::remove(home / ".claude/workflows");  // made empty by the link run
  r = RunNuv(home, {"unlink-skills"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "Unlinked 2 skills and 0 workflows from ~/.claude/\n");
}

TEST_F(LinkSkillsTest, UnlinkFailures) {
  ASSERT_EQ(RunNuv(home, {"link-skills", "--groups", "core"}).exit_code, 0);
  // A record that cannot be saved: the links come back.
  BreakSaves();
  auto r = RunNuv(home, {"unlink-skills"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_THAT(r.err, HasSubstr("\nsave config: open "));
  EXPECT_THAT(SkillLinks(), ElementsAre("alpha", "beta"));
  EXPECT_EQ(Target(".claude/skills/beta"), repo + "/.claude/skills/beta");
  EXPECT_EQ(RecordJSON().at("skills_linked"), true);
  MendSaves();

  // Without a record nothing is touched.
  stdfs::remove(home / ".config/orvane-nuv/config.json");
  r = RunNuv(home, {"unlink-skills"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_THAT(r.err, ::testing::EndsWith("\nload config: config not found (run `nuv init` to reinitialize)\n"));
  EXPECT_THAT(SkillLinks(), ElementsAre("alpha", "beta"));

  stdfs::remove(repo + "/nuv-mcp/wiki");
  home.Write(".claude/nuv/nuv-mcp/wiki", "not a directory");
  r = RunNuv(home, {"unlink-skills"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_THAT(r.err, ::testing::EndsWith("\nno NUV installation found — run `nuv init` first\n"));
}

}  // namespace
}  // namespace nuv
