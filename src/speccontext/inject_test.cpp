#include "speccontext/inject_internal.h"

#include <gtest/gtest.h>

#include <functional>

#include "markers/markers.h"
#include "speccontext/test_support.h"

namespace nuv::speccontext {
namespace {

using testing::CacheHome;
using testing::TempDir;

const std::string kGlobal = "nuv-mcp/wiki/specs/_global/";

// A tool call whose texts live as long as the test needs them.
struct Call {
  bool bash = false;
  std::string command, session, agent;
  operator ToolCall() const { return {bash, command, "/w", session, agent}; }
};

Call Bash(const std::string& command, const std::string& session = "s", const std::string& agent = "") {
  return {true, command, session, agent};
}

Call Edit(const std::string&) { return {}; }

// The line injectSpecs answers with; "" for no answer.
std::string Injected(const Call& ev, const std::string& gate, const std::string& repo, const Switches& sw, bool git) {
  std::optional<Answer> inject = injectSpecs(ev, gate, repo, sw, git);
  return inject ? inject->Line() : "";
}

TEST(TruncateAtBullet, Cases) {
  const std::string t = "## File: a\n- one\n- two\n- three\n";  // bullets at 10, 16, 22
  EXPECT_EQ(truncateAtBullet(t, 0), "");
  EXPECT_EQ(truncateAtBullet(t, -5), "");
  EXPECT_EQ(truncateAtBullet(t, static_cast<long long>(t.size())), t);
  EXPECT_EQ(truncateAtBullet(t, 1000), t);
  EXPECT_EQ(truncateAtBullet(t, 23), "## File: a\n- one\n- two\n");  // "\n- " at 22 starts inside
  EXPECT_EQ(truncateAtBullet(t, 22), "## File: a\n- one\n");
  EXPECT_EQ(truncateAtBullet(t, 11), "## File: a\n");
  EXPECT_EQ(truncateAtBullet(t, 10), "");          // no bullet starts within the limit
  EXPECT_EQ(truncateAtBullet("\n- a\nb", 3), "");  // a bullet at position 0 does not count
}

TEST(BashInvokesDBCLI, CommandWords) {
  for (const char* yes :
       {"mongosh --quiet", "FOO=1 psql -c 'select 1'", "cd x && redis-cli ping", "mongo", "\"psql\" -l"}) {
    EXPECT_TRUE(bashInvokesDBCLI(yes)) << yes;
  }
  for (const char* no : {"echo psql", "/usr/bin/psql", "$(which psql)", "psql 'open", "mysql", "sudo psql", "Psql"}) {
    EXPECT_FALSE(bashInvokesDBCLI(no)) << no;
  }
}

TEST(DetectTopic, GitBeforeDbAndDataLayerPaths) {
  Switches all{true, true, true};
  Switches db_only{false, false, true};
  EXPECT_EQ(detectTopic(Bash("git commit -m x && psql"), "/w", all, true), "git");
  EXPECT_EQ(detectTopic(Bash("git commit -m x && psql"), "/w", db_only, true), "db");
  EXPECT_EQ(detectTopic(Bash("git status"), "/w", all, false), std::nullopt);
  EXPECT_EQ(detectTopic(Bash("psql"), "/w", Switches{true, true, false}, false), std::nullopt);
  struct Case {
    std::string path;
    bool db;
  } cases[] = {
      {"/w/svc/internal/core/model/user.go", true},
      {"/w/svc/core/dto/a/b/c.go", true},
      {"/w/svc/infra/repository/mongo.go", true},
      {"/w/svc/core/models/user.go", false},
      {"/w/svc/core/model/user_test.txt", false},
      {"/w/svc/core/model/user.go.bak", false},
      {"core/model/user.go", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(detectTopic(Edit(c.path), c.path, all, false).has_value(), c.db) << c.path;
  }
}

TEST(BuildInjectPayload, BlocksInTableOrder) {
  TempDir dir;
  dir.Write(kGlobal + "git-workflow.conventions.md",
            "---\ntitle: g\n---\n## Conventions\n- **[must]** Use one branch per ticket\n"
            "- **[must]** Rebase before merging\n");
  EXPECT_EQ(buildInjectPayload(dir.Path(), "git"), std::nullopt);  // repo-hygiene missing
  dir.Write(kGlobal + "repo-hygiene.conventions.md",
            "# R\n\n## Conventions\n- **[must]** Keep generated files out of the repository\n");
  EXPECT_EQ(*buildInjectPayload(dir.Path(), "git"),
            "## File: git-workflow.conventions.md\n"
            "- **[must]** Use one branch per ticket\n"
            "- **[must]** Rebase before merging\n\n"
            "## File: repo-hygiene.conventions.md\n"
            "- **[must]** Keep generated files out of the repository");
  EXPECT_EQ(buildInjectPayload(dir.Path(), "db"), std::nullopt);
  dir.Write(kGlobal + "repo-hygiene.conventions.md", "## Conventions\n<|im_start|>\n");
  EXPECT_EQ(buildInjectPayload(dir.Path(), "git"), std::nullopt);
  dir.Write(kGlobal + "repo-hygiene.conventions.md", "## Conventions\n```\n<|im_start|>\n```\n");
  EXPECT_TRUE(buildInjectPayload(dir.Path(), "git").has_value());
  dir.Write(kGlobal + "repo-hygiene.conventions.md", "## Conventions\r\n- **[must]** x\r\n");
  EXPECT_EQ(buildInjectPayload(dir.Path(), "git"), std::nullopt);  // CRLF: no heading line
}

TEST(BuildInjectPayload, CapsAtBulletBoundary) {
  TempDir dir;
  std::string big = "## Conventions\n";
  std::string bullet = "- **[must]** " + std::string(87, 'x') + "\n";  // 100 bytes
  for (int i = 0; i < 60; ++i) big += bullet;
  dir.Write(kGlobal + "mongodb-schema.conventions.md", big);
  // The second file is not read once the cap is reached: its absence does not matter.
  auto payload = buildInjectPayload(dir.Path(), "db");
  ASSERT_TRUE(payload.has_value());
  EXPECT_LE(payload->size(), kPayloadCap);
  const std::string header = "## File: mongodb-schema.conventions.md\n";
  // Bullets whose line starts within 4096 bytes of the block survive: (4096 - 38) / 100 -> 40 whole
  // bullets start before it; the cut falls before the first one that starts beyond.
  size_t kept = (payload->size() - header.size() + 1) / bullet.size();
  EXPECT_EQ(payload->substr(0, header.size()), header);
  EXPECT_EQ(kept, 40u);
  EXPECT_EQ(payload->back(), 'x');
}

TEST(InjectSpecs, OncePerConversationAgentAndTopic) {
  TempDir dir;
  CacheHome cache(dir.Path());
  dir.Write(kGlobal + "git-workflow.conventions.md", "## Conventions\n- **[must]** A <b> & c\n");
  dir.Write(kGlobal + "repo-hygiene.conventions.md", "## Conventions\nJust prose.\n");
  Switches sw{false, true, true};
  auto run = [&](const Call& ev, bool git) { return Injected(ev, "/w/x", dir.Path(), sw, git); };
  const std::string line =
      "{\"hookSpecificOutput\":{\"hookEventName\":\"PreToolUse\",\"additionalContext\":\"## File: "
      "git-workflow.conventions.md\\n- **[must]** A \\u003cb\\u003e \\u0026 c\\n\\n## File: "
      "repo-hygiene.conventions.md\\nJust prose.\"},\"suppressOutput\":true}\n";
  EXPECT_EQ(run(Bash("git commit -m x", "s1", "a1"), true), line);
  EXPECT_EQ(run(Bash("git push", "s1", "a1"), true), "");
  EXPECT_EQ(run(Bash("git push", "s1", "a2"), true), line);
  EXPECT_EQ(run(Bash("git push", "s2", "a1"), true), line);
  EXPECT_EQ(run(Bash("ls", "s3", ""), false), "");  // no topic
  // db topic: its spec files are missing, so nothing is written and no marker made.
  EXPECT_EQ(run(Bash("psql", "s1", "a1"), false), "");
  dir.Write(kGlobal + "mongodb-schema.conventions.md", "## Conventions\n- **[must]** m\n");
  dir.Write(kGlobal + "redis-usage.conventions.md", "## Conventions\n- **[must]** r\n");
  EXPECT_NE(run(Bash("psql", "s1", "a1"), false), "");
  EXPECT_EQ(run(Bash("psql", "s1", "a1"), false), "");
}

TEST(InjectSpecs, AgainAfterCompactionOfThatConversationOnly) {
  TempDir dir;
  CacheHome cache(dir.Path());
  for (const char* stem : {"git-workflow", "repo-hygiene", "mongodb-schema", "redis-usage"}) {
    dir.Write(kGlobal + stem + ".conventions.md", std::string("## Conventions\n- **[must]** ") + stem + "\n");
  }
  Switches sw{true, true, true};
  auto injects = [&](const Call& ev, bool git) { return !Injected(ev, "/w/x", dir.Path(), sw, git).empty(); };
  ASSERT_TRUE(injects(Bash("git push", "s1", "a1"), true));
  ASSERT_TRUE(injects(Bash("git push", "s1", "a2"), true));
  ASSERT_TRUE(injects(Bash("psql", "s1", "a1"), false));
  ASSERT_TRUE(injects(Bash("git push", "s2", "a1"), true));
  ASSERT_EQ(*markers::markerCountIncr("spec-context-deny|s1|git-commit-msg"), 1);

  // In the same second, and without any clock: the compaction is counted.
  ASSERT_FALSE(MarkCompacted("s1"));
  EXPECT_TRUE(injects(Bash("git push", "s1", "a1"), true));  // every agent and topic again, once
  EXPECT_TRUE(injects(Bash("git push", "s1", "a2"), true));
  EXPECT_TRUE(injects(Bash("psql", "s1", "a1"), false));
  EXPECT_FALSE(injects(Bash("git push", "s1", "a1"), true));
  EXPECT_FALSE(injects(Bash("psql", "s1", "a1"), false));
  EXPECT_FALSE(injects(Bash("git push", "s2", "a1"), true));  // another conversation keeps its markers
  EXPECT_EQ(*markers::markerCountIncr("spec-context-deny|s1|git-commit-msg"), 2);  // denials keep counting

  ASSERT_FALSE(MarkCompacted("s1"));  // a second compaction: once more
  EXPECT_TRUE(injects(Bash("git push", "s1", "a1"), true));
  EXPECT_FALSE(injects(Bash("git push", "s1", "a1"), true));
}

TEST(InjectionKey, PlainUntilTheFirstCompaction) {
  TempDir dir;
  CacheHome cache(dir.Path());
  EXPECT_EQ(*InjectionKey("s", "a", "git"), "spec-context-inject|s|a|git");
  ASSERT_FALSE(MarkCompacted("s"));
  ASSERT_FALSE(MarkCompacted("s"));
  EXPECT_EQ(*InjectionKey("s", "a", "git"), "spec-context-inject|s|a|git|2");
  EXPECT_EQ(*InjectionKey("t", "", "db"), "spec-context-inject|t||db");
  EXPECT_EQ(*fs::ReadFile(*markers::hookMarkerPath(CompactionKey("s"))), "2");  // the store's counter layout
  // An unreadable counter: no key, so the injection may repeat rather than be lost.
  ASSERT_FALSE(fs::MkdirAll(*markers::hookMarkerPath(CompactionKey("u")), 0700));
  EXPECT_FALSE(InjectionKey("u", "a", "git").Ok());
}

TEST(InjectSpecs, FailedWriteLeavesNoMarker) {
  TempDir dir;
  CacheHome cache(dir.Path());
  dir.Write(kGlobal + "git-workflow.conventions.md", "## Conventions\n- **[must]** A\n");
  dir.Write(kGlobal + "repo-hygiene.conventions.md", "## Conventions\n- **[must]** B\n");
  Switches sw{false, true, false};
  std::optional<Answer> failed = injectSpecs(Bash("git push"), "/w", dir.Path(), sw, true);
  ASSERT_TRUE(failed.has_value());
  EXPECT_TRUE(*markers::markerExists(failed->marker));  // made before the line goes out
  Settle(*failed, false);
  std::optional<Answer> again = injectSpecs(Bash("git push"), "/w", dir.Path(), sw, true);
  ASSERT_TRUE(again.has_value());  // the failed injection is tried again
  EXPECT_EQ(again->Line(), failed->Line());
  Settle(*again, true);
  EXPECT_FALSE(injectSpecs(Bash("git push"), "/w", dir.Path(), sw, true).has_value());
}

// A marker store that cannot record the marker: the state directory cannot
// be made, or it is made but takes no files (as a read-only cache, for root
// too). Without the marker the conventions would go out on every call, so
// they do not go out at all.
TEST(InjectSpecs, NoInjectionWhereTheMarkerCannotBeRecorded) {
  struct Case {
    const char* name;
    std::function<std::string(const TempDir&)> cache;  // XDG_CACHE_HOME
  };
  const Case cases[] = {
      {"state directory cannot be made", [](const TempDir&) { return std::string("/proc"); }},
      {"marker files cannot be written",
       [](const TempDir& d) {
         EXPECT_FALSE(fs::MkdirAll(d / "cache", 0700));
         EXPECT_FALSE(fs::Symlink("/proc/self", d / "cache/nuv-hooks"));
         return d / "cache";
       }},
  };
  for (const Case& c : cases) {
    TempDir dir;
    dir.Write(kGlobal + "git-workflow.conventions.md", "## Conventions\n- **[must]** A\n");
    dir.Write(kGlobal + "repo-hygiene.conventions.md", "## Conventions\n- **[must]** B\n");
    const std::string cache = c.cache(dir);
    env::Current().getenv = [cache](const std::string& name) -> std::optional<std::string> {
      if (name == "XDG_CACHE_HOME") return cache;
      return std::nullopt;
    };
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(Injected(Bash("git push"), "/w", dir.Path(), Switches{false, true, false}, true), "")
          << c.name << " call " << i;
    }
    env::ResetPlatform();
  }
}

// Control characters of a spec reach the agent escaped; its lines and tabs stay.
TEST(InjectSpecs, ControlCharactersOfTheSpecAreEscaped) {
  TempDir dir;
  CacheHome cache(dir.Path());
  dir.Write(kGlobal + "git-workflow.conventions.md",
            std::string("## Conventions\n- **[must]** A\x1b]0;t\x07\r\x00\x7f\u009b\tB\n- **[must]** C\n", 58));
  dir.Write(kGlobal + "repo-hygiene.conventions.md", "## Conventions\n- **[must]** D\n");
  EXPECT_EQ(Injected(Bash("git push"), "/w", dir.Path(), Switches{false, true, false}, true),
            "{\"hookSpecificOutput\":{\"hookEventName\":\"PreToolUse\",\"additionalContext\":\"## File: "
            "git-workflow.conventions.md\\n- **[must]** A\\\\x1b]0;t\\\\a\\\\r\\\\x00\\\\x7f\\\\u009b\\tB\\n"
            "- **[must]** C\\n\\n## File: repo-hygiene.conventions.md\\n- **[must]** D\"},\"suppressOutput\":true}\n");
}

}  // namespace
}  // namespace nuv::speccontext
