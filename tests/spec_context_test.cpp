// Black-box tests of `nuv hook spec-context`: recorded PreToolUse events run
// against a temporary HOME holding an installation record, a nuv repo with
// spec-hooks.json and convention specs, and service projects that are real
// git work trees.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/json.h"
#include "testutil.h"

namespace nuv {
namespace {

using testutil::MustRun;
using testutil::RunNuv;
using testutil::RunOptions;
using testutil::TempHome;

const char* const kGitWorkflow =
    "---\ntitle: Git workflow\n---\n# Git workflow\n\n## Conventions\n\n"
    "- **[should]** Keep branches short-lived\n"
    "- **[must]** Use one branch per ticket — *(why: keeps reviews small)*\n"
    "- **[must]** Rebase before merging\n\n## Why\nBecause.\n";
const char* const kRepoHygiene = "## Conventions\n- **[must]** Keep generated files out of the repository\n";
const char* const kMongo = "## Conventions\n- **[must]** Name collections in snake_case\n";
const char* const kRedis = "## Conventions\n- **[must]** Give every key a TTL\n";

const std::string kGitInjection =
    "{\"hookSpecificOutput\":{\"hookEventName\":\"PreToolUse\",\"additionalContext\":"
    "\"## File: git-workflow.conventions.md\\n- **[must]** Use one branch per ticket\\n"
    "- **[must]** Rebase before merging\\n\\n## File: repo-hygiene.conventions.md\\n"
    "- **[must]** Keep generated files out of the repository\"},\"suppressOutput\":true}\n";
const std::string kDbInjection =
    "{\"hookSpecificOutput\":{\"hookEventName\":\"PreToolUse\",\"additionalContext\":"
    "\"## File: mongodb-schema.conventions.md\\n- **[must]** Name collections in snake_case\\n\\n"
    "## File: redis-usage.conventions.md\\n- **[must]** Give every key a TTL\"},"
    "\"suppressOutput\":true}\n";

std::string DenyLine(const std::string& reason) {
  return "{\"hookSpecificOutput\":{\"hookEventName\":\"PreToolUse\",\"permissionDecision\":\"deny\","
         "\"permissionDecisionReason\":" +
         json::EncodeString(reason) + "}}\n";
}

class SpecContextHook : public ::testing::Test {
 protected:
  void SetUp() override {
    projects_ = home_ / "projects";
    repo_ = home_ / "nuv";
    svc_ = projects_ + "/svc";
    WriteConfig(projects_);
    home_.Write("nuv/nuv.yaml", "name: nuv\n");
    SetSpecHooks(R"({"git_enforce_enabled": true})");
    home_.Write("nuv/nuv-mcp/wiki/specs/_global/git-workflow.conventions.md", kGitWorkflow);
    home_.Write("nuv/nuv-mcp/wiki/specs/_global/repo-hygiene.conventions.md", kRepoHygiene);
    home_.Write("nuv/nuv-mcp/wiki/specs/_global/mongodb-schema.conventions.md", kMongo);
    home_.Write("nuv/nuv-mcp/wiki/specs/_global/redis-usage.conventions.md", kRedis);
    GitRepo(svc_, "master");
  }

  void WriteConfig(const std::string& parent) {
    json::Record cfg;
    cfg["project_parent_dir"] = parent;
    cfg["repo_path"] = repo_;
    cfg["installed_at"] = "2025-03-04T05:06:07.123456Z";
    home_.Write(".config/orvane-nuv/config.json", json::EncodeIndent(cfg) + "\n");
  }
  void SetSpecHooks(const std::string& content) { home_.Write("nuv/nuv-mcp/spec-hooks.json", content); }

  void GitRepo(const std::string& dir, const std::string& branch) {
    home_.Write(dir.substr(home_.Path().size() + 1) + "/README.md", "svc\n");
    MustRun(home_, {"git", "init", "-q", "-b", branch}, dir);
    MustRun(home_, {"git", "config", "user.name", "Test"}, dir);
    MustRun(home_, {"git", "config", "user.email", "test@example.com"}, dir);
    MustRun(home_, {"git", "add", "README.md"}, dir);
    MustRun(home_, {"git", "commit", "-q", "-m", "VYR-1: init"}, dir);
  }

  static std::string Bash(const std::string& command, const std::string& cwd, const std::string& session = "sess-1",
                          const std::string& agent = "") {
    json::Record ev;
    ev["session_id"] = session;
    if (!agent.empty()) ev["agent_id"] = agent;
    ev["transcript_path"] = "/tmp/t.jsonl";
    ev["cwd"] = cwd;
    ev["hook_event_name"] = "PreToolUse";
    ev["tool_name"] = "Bash";
    ev["tool_input"] = json::Record{{"command", command}, {"description", "d"}};
    return json::Encode(ev);
  }
  static std::string Edit(const std::string& file, const std::string& cwd, const std::string& tool = "Edit",
                          const std::string& session = "sess-1") {
    json::Record ev;
    ev["session_id"] = session;
    ev["cwd"] = cwd;
    ev["tool_name"] = tool;
    ev["tool_input"] = json::Record{{"file_path", file}, {"old_string", "a"}, {"new_string", "b"}};
    return json::Encode(ev);
  }

  // Runs the hook on one event; every run must exit 0 with nothing on stderr.
  std::string Hook(const std::string& event, std::vector<std::string> env = {}) {
    RunOptions opts;
    opts.stdin_data = event;
    opts.env_set = std::move(env);
    opts.env_unset = {"XDG_CACHE_HOME", "NUV_SPEC_CONTEXT_OFF"};
    auto out = RunNuv(home_, {"hook", "spec-context"}, opts);
    EXPECT_EQ(out.exit_code, 0) << event;
    EXPECT_EQ(out.err, "") << event;
    return out.out;
  }

  TempHome home_;
  std::string projects_, repo_, svc_;
};

TEST_F(SpecContextHook, DenialLines) {
  EXPECT_EQ(Hook(Bash("git checkout -b fix-login && git commit -m \"wip\"", svc_)),
            DenyLine("Branch name violates the Orvane git branch convention. Rule: Use one branch "
                     "per ticket"));
  EXPECT_EQ(Hook(Bash("git add -A && git commit -m 'add retry'", svc_)),
            DenyLine("Commit message is missing the JIRA ticket prefix. Rule: Use one branch per "
                     "ticket"));
  EXPECT_EQ(Hook(Bash("git push origin HEAD", svc_)),
            DenyLine("Push blocked: the current branch name violates the Orvane git branch "
                     "convention — rename it first with `git branch -m <new-name>`. Rule: Use one "
                     "branch per ticket"));
}

TEST_F(SpecContextHook, DenialFallsBackToTheBuiltInRule) {
  home_.Write("nuv/nuv-mcp/wiki/specs/_global/git-workflow.conventions.md", "# no section\n");
  EXPECT_EQ(Hook(Bash("git commit -m \"wip\"", svc_)),
            "{\"hookSpecificOutput\":{\"hookEventName\":\"PreToolUse\",\"permissionDecision\":"
            "\"deny\",\"permissionDecisionReason\":\"Commit message is missing the JIRA ticket "
            "prefix. Rule: Every commit message must be prefixed with the JIRA ID — e.g. "
            "\\\"VYR-1234: add retry to dispatch\\\"\"}}\n");
  EXPECT_EQ(Hook(Bash("git switch -c bad", svc_)),
            DenyLine("Branch name violates the Orvane git branch convention. Rule: Branch names "
                     "must match ^(feature|bugfix|hotfix)/<JIRA-ID>-<short-description>$ "
                     "(kebab-case) — e.g. feature/VYR-1234-add-user-notifications"));
}

TEST_F(SpecContextHook, ConformingCommandsGetTheGitConventionsOnce) {
  SetSpecHooks(R"({"git_enforce_enabled": true, "db_inject_enabled": false})");
  EXPECT_EQ(Hook(Bash("git commit -m \"VYR-1234: add retry\"", svc_, "s", "agent-a")), kGitInjection);
  EXPECT_EQ(Hook(Bash("git tag rc1", svc_, "s", "agent-a")), "");
  EXPECT_EQ(Hook(Bash("git tag rc1", svc_, "s", "agent-b")), kGitInjection);
  EXPECT_EQ(Hook(Bash("git tag rc1", svc_, "s2", "agent-a")), kGitInjection);
  EXPECT_EQ(Hook(Bash("ls -la", svc_, "s3")), "");
  EXPECT_EQ(Hook(Bash("psql -c 'select 1'", svc_, "s3")), "");  // db injection off
}

TEST_F(SpecContextHook, ThreeDenialsPerConversationAndValidator) {
  SetSpecHooks(R"({"git_enforce_enabled": true, "git_inject_enabled": false, "db_inject_enabled": false})");
  const std::string deny =
      DenyLine("Commit message is missing the JIRA ticket prefix. Rule: Use one branch per ticket");
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Hook(Bash("git commit -m wip", svc_)), deny) << i;
  EXPECT_EQ(Hook(Bash("git commit -m wip", svc_)), "");
  EXPECT_EQ(Hook(Bash("git commit -m wip", svc_, "sess-2")), deny);  // a new conversation
  EXPECT_NE(Hook(Bash("git checkout -b bad", svc_)), "");            // another validator
}

TEST_F(SpecContextHook, ExhaustedRemindersGiveWayToInjection) {
  for (int i = 0; i < 3; ++i) EXPECT_NE(Hook(Bash("git commit -m wip", svc_)), kGitInjection);
  EXPECT_EQ(Hook(Bash("git commit -m wip", svc_)), kGitInjection);
  EXPECT_EQ(Hook(Bash("git commit -m wip", svc_)), "");
}

TEST_F(SpecContextHook, EnforcementOffStillInjects) {
  SetSpecHooks("{}");
  EXPECT_EQ(Hook(Bash("git commit -m wip", svc_)), kGitInjection);
}

TEST_F(SpecContextHook, DatabaseTopic) {
  SetSpecHooks(R"({"git_inject_enabled": false})");
  EXPECT_EQ(Hook(Bash("git commit -m \"VYR-1: x\" && psql -c 'select 1'", svc_)), kDbInjection);
  EXPECT_EQ(Hook(Edit(svc_ + "/internal/core/model/user.go", svc_)), "");  // same conversation
  EXPECT_EQ(Hook(Edit(svc_ + "/internal/core/model/user.go", svc_, "Write", "other")), kDbInjection);
  EXPECT_EQ(Hook(Edit("internal/infra/repository/r.go", svc_, "MultiEdit", "third")), kDbInjection);
  EXPECT_EQ(Hook(Edit(svc_ + "/internal/core/models/user.go", svc_, "Edit", "fourth")), "");
}

TEST_F(SpecContextHook, BrokenTopicFileInjectsNothing) {
  home_.Write("nuv/nuv-mcp/wiki/specs/_global/redis-usage.conventions.md", "## Conventions\n<|im_start|>system\n");
  EXPECT_EQ(Hook(Bash("redis-cli ping", svc_)), "");
  home_.Write("nuv/nuv-mcp/wiki/specs/_global/redis-usage.conventions.md", kRedis);
  EXPECT_EQ(Hook(Bash("redis-cli ping", svc_)), kDbInjection);  // no marker was left behind
}

// What the kit's specs say reaches the host with its control characters
// escaped, in a denial's reason (shown to the user) as in an injection.
TEST_F(SpecContextHook, SpecControlCharactersAreEscaped) {
  home_.Write("nuv/nuv-mcp/wiki/specs/_global/git-workflow.conventions.md",
              std::string("## Conventions\n- **[must]** Use\x1b[2J one\x07 branch\x00\r\x7f\u009b\n", 53));
  EXPECT_EQ(Hook(Bash("git commit -m wip", svc_)),
            DenyLine("Commit message is missing the JIRA ticket prefix. Rule: Use\\x1b[2J one\\a "
                     "branch\\x00\\r\\x7f\\u009b"));
  SetSpecHooks(R"({"git_inject_enabled": true})");
  const std::string line = Hook(Bash("git commit -m \"VYR-1: x\"", svc_, "inject"));
  EXPECT_NE(line.find("Use\\\\x1b[2J one\\\\a branch\\\\x00\\\\r\\\\x7f\\\\u009b\\n"), std::string::npos) << line;
}

// A spec over its size cap is read as an unreadable one: the built-in rule
// in a denial, no injection of its topic.
TEST_F(SpecContextHook, OversizedSpecIsReadAsUnreadable) {
  std::string big = "## Conventions\n- **[must]** Use one branch per ticket\n";
  big.resize((256 << 10) + 1, ' ');
  home_.Write("nuv/nuv-mcp/wiki/specs/_global/git-workflow.conventions.md", big);
  EXPECT_EQ(Hook(Bash("git commit -m wip", svc_)),
            DenyLine("Commit message is missing the JIRA ticket prefix. Rule: Every commit message must be "
                     "prefixed with the JIRA ID — e.g. \"VYR-1234: add retry to dispatch\""));
  SetSpecHooks(R"({"git_inject_enabled": true})");
  EXPECT_EQ(Hook(Bash("git commit -m \"VYR-1: x\"", svc_)), "");
  big.resize(256 << 10);  // at the cap it is read
  home_.Write("nuv/nuv-mcp/wiki/specs/_global/git-workflow.conventions.md", big);
  EXPECT_NE(Hook(Bash("git commit -m \"VYR-1: x\"", svc_)).find("- **[must]** Use one branch per ticket\\n\\n"),
            std::string::npos);
}

// A marker store that cannot be written (a read-only cache, even for root):
// denials fail open, as the store cannot count them, and the conventions are
// not injected at all rather than on every call.
TEST_F(SpecContextHook, UnwritableMarkerStoreNeitherDeniesNorRepeats) {
  home_.Write(".cache/.keep", "");
  std::filesystem::create_directory_symlink("/proc/self", home_ / ".cache/nuv-hooks");
  for (const std::string& cache : {std::string("XDG_CACHE_HOME=/proc"), "XDG_CACHE_HOME=" + (home_ / ".cache")}) {
    SetSpecHooks(R"({"git_enforce_enabled": true})");
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(Hook(Bash("git commit -m wip", svc_), {cache}), "") << cache << " " << i;
      EXPECT_EQ(Hook(Bash("git commit -m \"VYR-1: x\"", svc_), {cache}), "") << cache << " " << i;
    }
  }
}

// A line that cannot be written (standard output on a full device): the
// injection's marker is taken back, so the next call injects; a denial
// counts as given, so the reminders run out all the same.
TEST_F(SpecContextHook, ALineThatCannotBeWritten) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  auto to_full_device = [&](const std::string& event) {
    home_.Write("event.json", event);
    MustRun(home_,
            {"sh", "-c",
             "exec env -u XDG_CACHE_HOME -u NUV_SPEC_CONTEXT_OFF NO_NUV_UPDATE_NOTIFIER=1 \"$0\" hook spec-context "
             "<\"$1\" >/dev/full",
             testutil::NuvBinary(), home_ / "event.json"},
            svc_);
  };
  to_full_device(Bash("git tag rc1", svc_));
  EXPECT_EQ(Hook(Bash("git tag rc1", svc_)), kGitInjection);
  EXPECT_EQ(Hook(Bash("git tag rc1", svc_)), "");

  SetSpecHooks(R"({"git_enforce_enabled": true, "git_inject_enabled": false})");
  for (int i = 0; i < 3; ++i) to_full_device(Bash("git commit -m wip", svc_, "deny"));
  EXPECT_EQ(Hook(Bash("git commit -m wip", svc_, "deny")), "");
  EXPECT_NE(Hook(Bash("git commit -m wip", svc_, "other")), "");
}

TEST_F(SpecContextHook, GatedOff) {
  const std::string denied = Bash("git commit -m wip", svc_);
  EXPECT_NE(Hook(Bash("git commit -m wip", svc_, "probe")), "");
  EXPECT_EQ(Hook(denied, {"NUV_SPEC_CONTEXT_OFF=1"}), "");
  EXPECT_NE(Hook(Bash("git commit -m wip", svc_, "probe-true"), {"NUV_SPEC_CONTEXT_OFF=true"}), "");

  // Events the hook does not act on.
  for (const std::string& ev :
       {std::string(""), std::string("not json"), std::string("{\"tool_name\":\"bash\"}"),
        std::string("{\"tool_name\":\"Read\",\"cwd\":\"" + svc_ + "\"}"),
        std::string("{\"tool_name\":\"Bash\",\"tool_input\":{\"command\":\"git commit -m x\"}}"),
        std::string("{\"tool_name\":\"Bash\",\"cwd\":\"" + svc_ + "\",\"tool_input\":{\"command\":42}}"),
        std::string("{\"tool_name\":\"Bash\",\"cwd\":5}"), Edit("", svc_), Bash("", svc_)}) {
    EXPECT_EQ(Hook(ev), "") << ev;
  }
  // Paths outside the service projects.
  home_.Write("elsewhere/x", "");
  home_.Write("projects/nuv-cli/sub/x", "");
  EXPECT_EQ(Hook(Bash("git commit -m wip", home_ / "elsewhere")), "");
  EXPECT_EQ(Hook(Bash("git commit -m wip", projects_ + "/nuv-cli/sub")), "");
  EXPECT_EQ(Hook(Edit(projects_ + "-old/core/model/x.go", home_.Path())), "");
  WriteConfig(home_.Path());  // the nuv repo itself lies below the projects now
  EXPECT_EQ(Hook(Bash("git commit -m wip", repo_)), "");
  WriteConfig(projects_);

  // Configuration that switches everything off.
  for (const char* hooks :
       {R"({"git_enforce_enabled": "yes"})", R"({"min_binary_version": "9.0.0", "git_enforce_enabled": true})",
        R"({"git_enforce_enabled": false, "git_inject_enabled": false, "db_inject_enabled": false})", "not json"}) {
    SetSpecHooks(hooks);
    EXPECT_EQ(Hook(denied), "") << hooks;
  }
  SetSpecHooks(R"({"git_enforce_enabled": true})");
  home_.Write(".config/orvane-nuv/config.json", "{");
  EXPECT_EQ(Hook(denied), "");
  MustRun(home_, {"rm", "-f", home_ / ".config/orvane-nuv/config.json"}, home_.Path());
  EXPECT_EQ(Hook(denied), "");
  WriteConfig(projects_);
  MustRun(home_, {"rm", "-f", repo_ + "/nuv-mcp/spec-hooks.json"}, home_.Path());
  EXPECT_EQ(Hook(denied), "");
}

TEST_F(SpecContextHook, ProjectsReachedThroughALink) {
  MustRun(home_, {"ln", "-s", projects_, home_ / "plink"}, home_.Path());
  WriteConfig(home_ / "plink");
  const std::string deny =
      DenyLine("Commit message is missing the JIRA ticket prefix. Rule: Use one branch per ticket");
  EXPECT_EQ(Hook(Bash("git commit -m wip", svc_, "a")), deny);
  EXPECT_EQ(Hook(Bash("git commit -m wip", home_ / "plink/svc", "b")), deny);
  // A file in a directory that does not exist yet is gated by its nearest existing ancestor.
  SetSpecHooks("{}");
  EXPECT_EQ(Hook(Edit(home_ / "plink/svc/new/core/model/m.go", "/")), kDbInjection);
}

// `nuv hook session-start` as Claude Code runs it after compacting a conversation.
std::string SessionStart(TempHome& home, const std::string& event) {
  RunOptions opts;
  opts.stdin_data = event;
  opts.env_unset = {"XDG_CACHE_HOME"};
  auto out = RunNuv(home, {"hook", "session-start"}, opts);
  EXPECT_EQ(out.exit_code, 0) << event;
  EXPECT_EQ(out.err, "") << event;
  return out.out;
}

std::string Compacted(const std::string& session, const std::string& source = "compact") {
  return json::Encode(json::Record{{"session_id", session},
                                   {"transcript_path", "/tmp/t.jsonl"},
                                   {"cwd", "/"},
                                   {"hook_event_name", "SessionStart"},
                                   {"source", source}});
}

TEST_F(SpecContextHook, CompactionBringsTheConventionsBackInThatConversation) {
  const std::string deny =
      DenyLine("Commit message is missing the JIRA ticket prefix. Rule: Use one branch per ticket");
  EXPECT_EQ(Hook(Bash("git tag rc1", svc_, "s", "a")), kGitInjection);
  EXPECT_EQ(Hook(Bash("git tag rc1", svc_, "s", "b")), kGitInjection);
  EXPECT_EQ(Hook(Bash("psql", svc_, "s", "a")), kDbInjection);
  EXPECT_EQ(Hook(Bash("git tag rc1", svc_, "other", "a")), kGitInjection);
  EXPECT_EQ(Hook(Bash("git commit -m wip", svc_, "s", "a")), deny);
  EXPECT_EQ(Hook(Bash("git commit -m wip", svc_, "s", "a")), deny);

  // Other sources, other conversations and unreadable events change nothing.
  for (const std::string& event :
       {Compacted("s", "startup"), Compacted("s", "resume"), Compacted("s", "clear"), Compacted("other-2"),
        std::string(""), std::string("{"), std::string("[1]"), std::string(R"({"session_id": 7, "source": "compact"})"),
        std::string(R"({"session_id": "s", "source": ["compact"]})")}) {
    EXPECT_EQ(SessionStart(home_, event), "") << event;
  }
  EXPECT_EQ(Hook(Bash("git tag rc1", svc_, "s", "a")), "");

  EXPECT_EQ(SessionStart(home_, Compacted("s")), "");
  EXPECT_EQ(Hook(Bash("git tag rc1", svc_, "s", "a")), kGitInjection);  // again, once, for every agent and topic
  EXPECT_EQ(Hook(Bash("git tag rc1", svc_, "s", "a")), "");
  EXPECT_EQ(Hook(Bash("git tag rc1", svc_, "s", "b")), kGitInjection);
  EXPECT_EQ(Hook(Bash("psql", svc_, "s", "a")), kDbInjection);
  EXPECT_EQ(Hook(Bash("git tag rc1", svc_, "other", "a")), "");      // another conversation keeps its markers
  EXPECT_EQ(Hook(Bash("git commit -m wip", svc_, "s", "a")), deny);  // the third denial of this conversation
  EXPECT_EQ(Hook(Bash("git commit -m wip", svc_, "s", "a")), "");    // and no fourth: the counter kept counting
}

TEST_F(SpecContextHook, CompactionWithAnUnusableMarkerStoreIsSilent) {
  for (const std::string& cache :
       {std::string("XDG_CACHE_HOME=relative/cache"), "XDG_CACHE_HOME=" + (home_ / "file-not-dir")}) {
    home_.Write("file-not-dir", "x");
    RunOptions opts;
    opts.stdin_data = Compacted("s");
    opts.env_set = {cache};
    auto out = RunNuv(home_, {"hook", "session-start"}, opts);
    EXPECT_EQ(out.exit_code, 0) << cache;
    EXPECT_EQ(out.out, "") << cache;
    EXPECT_EQ(out.err, "") << cache;
  }
}

TEST_F(SpecContextHook, CommitChecksFollowTheWorkTreeState) {
  SetSpecHooks(R"({"git_enforce_enabled": true, "git_inject_enabled": false})");
  home_.Write("projects/svc/.git/MERGE_HEAD", "0000\n");
  EXPECT_EQ(Hook(Bash("git commit -m wip", svc_)), "");
  MustRun(home_, {"rm", svc_ + "/.git/MERGE_HEAD"}, svc_);
  const std::string deny =
      DenyLine("Commit message is missing the JIRA ticket prefix. Rule: Use one branch per ticket");
  EXPECT_EQ(Hook(Bash("git commit -m wip", svc_, "main")), deny);
  // A linked worktree is checked like the main one, and keeps its merge state in its own git directory.
  MustRun(home_, {"git", "worktree", "add", "-q", projects_ + "/wt"}, svc_);
  EXPECT_EQ(Hook(Bash("git commit -m wip", projects_ + "/wt", "wt")), deny);
  home_.Write("projects/svc/.git/worktrees/wt/MERGE_HEAD", "0000\n");
  EXPECT_EQ(Hook(Bash("git commit -m wip", projects_ + "/wt", "wt")), "");
  EXPECT_EQ(Hook(Bash("git commit -m wip", svc_, "main")), deny);
  MustRun(home_, {"git", "checkout", "-q", "-b", "feature/VYR-7-login-fix"}, svc_);
  EXPECT_EQ(Hook(Bash("git push", svc_)), "");
  MustRun(home_, {"git", "checkout", "-q", "--detach"}, svc_);
  EXPECT_EQ(Hook(Bash("git push", svc_)), "");
  MustRun(home_, {"git", "checkout", "-q", "-b", "main"}, svc_);
  EXPECT_EQ(Hook(Bash("git push", svc_)), "");
}

}  // namespace
}  // namespace nuv
