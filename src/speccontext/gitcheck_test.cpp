#include "speccontext/gitcheck_internal.h"

#include <gtest/gtest.h>

#include "speccontext/test_support.h"

namespace nuv::speccontext {
namespace {

using testing::CacheHome;
using testing::Git;
using testing::InitRepo;
using testing::TempDir;

std::vector<ShellToken> Words(const std::string& segment) { return tokenizeSegment(segment).value(); }

std::string Validator(const std::optional<Denial>& d) { return d ? d->validatorID : "-"; }

TEST(GitSubcommand, SkipsOptions) {
  struct Case {
    std::string args;
    std::string sub;
    size_t rest;
  } cases[] = {
      {"-C repo commit -m x", "commit", 2},
      {"-c core.editor=vi --no-pager push", "push", 0},
      {"--git-dir /x/.git log", "log", 0},
      {"--git-dir=/x/.git -P status -s", "status", 1},
      {"--work-tree w", "", 0},
      {"$CMD", "", 0},
      {"-C $DIR commit", "commit", 0},  // an option's value is skipped unread
      {"--no-pager $X commit", "", 0},
      {"", "", 0},
  };
  for (const auto& c : cases) {
    auto w = Words(c.args);
    auto [sub, rest] = gitSubcommand(w);
    EXPECT_EQ(sub, c.sub) << c.args;
    EXPECT_EQ(rest.size(), c.rest) << c.args;
  }
}

TEST(CheckBranchName, Pattern) {
  for (const char* ok : {"feature/VYR-1234-add-user-notifications", "bugfix/AB-12-fix-login-2", "feature/A1-7-x",
                         "hotfix/AB-1-x-y-z", ""}) {
    EXPECT_FALSE(checkBranchName(ok).has_value()) << ok;
  }
  for (const char* bad :
       {"feature/VYR-1234", "feature/vyr-1234-x", "hotfix/A-1-x", "feature/VYR-1234-Add", "feature/VYR-1234-add_user",
        "release/1.2", "fix-login", "feature/VYR-1234-x\n", "feature/VYR-1234-x-"}) {
    EXPECT_EQ(Validator(checkBranchName(bad)), "git-branch-create") << bad;
  }
}

TEST(CheckCommitSegment, MessagesAndExemptions) {
  TempDir dir;  // no git directory above it
  struct Case {
    std::string args;  // the words after "commit"
    std::string want;
  } cases[] = {
      {"-m 'VYR-1234: add retry'", "-"},
      {"-m 'A1-2: x'", "-"},
      {"-m 'VYR-1234: '", "-"},
      {"-m 'vyr-1234: x'", "git-commit-msg"},
      {"-m 'VYR-1234 add'", "git-commit-msg"},
      {"-m 'VYR-1234:add'", "git-commit-msg"},
      {"-m '[VYR-1234] x'", "git-commit-msg"},
      {"-m 'A-1: x'", "git-commit-msg"},
      {"-m wip", "git-commit-msg"},
      {"-m ''", "-"},
      {"", "-"},
      {"-m \"$MSG\"", "-"},
      {"--amend -m wip", "-"},
      {"-m wip --fixup=HEAD", "-"},
      {"--squash=HEAD -m wip", "-"},
      {"-F msg.txt", "-"},
      {"--file msg.txt -m wip", "-"},
      {"--file=msg.txt -m wip", "-"},
      {"-C HEAD -m wip", "-"},
      {"-c HEAD -m wip", "-"},
      {"--reuse-message=HEAD -m wip", "-"},
      {"--reedit-message=HEAD -m wip", "-"},
      {"-m \"$(cat <<'EOF'\nVYR-1234: add retry\nEOF\n)\"", "-"},
      {"-m \"$(cat <<'EOF'\nadd retry\nEOF\n)\"", "git-commit-msg"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Validator(checkCommitSegment(Words(c.args), dir.Path())), c.want) << c.args;
  }
}

TEST(MidGitOperation, InProgressMarkersAndDotGitFiles) {
  TempDir dir;
  std::string repo = dir / "repo";
  dir.Mkdir("repo/.git");
  dir.Mkdir("repo/sub/deeper");
  EXPECT_FALSE(midGitOperation(repo));
  EXPECT_FALSE(midGitOperation(repo + "/sub/deeper"));
  for (const char* marker : {"MERGE_HEAD", "CHERRY_PICK_HEAD", "rebase-merge", "rebase-apply"}) {
    dir.Write(std::string("repo/.git/") + marker, "");
    EXPECT_TRUE(midGitOperation(repo + "/sub")) << marker;
    ASSERT_FALSE(fs::Remove(dir / (std::string("repo/.git/") + marker)));
  }
  // A dangling link counts as an existing marker.
  ASSERT_FALSE(fs::Symlink(dir / "nowhere", dir / "repo/.git/MERGE_HEAD"));
  EXPECT_TRUE(midGitOperation(repo));

  // A linked worktree or submodule: its .git file names the git directory
  // that holds the markers; a relative name counts from the file's directory.
  dir.Mkdir("main/.git/worktrees/wt");
  dir.Write("wt/.git", "gitdir: " + (dir / "main/.git/worktrees/wt") + "\n");
  dir.Mkdir("main/.git/modules/mod");
  dir.Write("main/mod/.git", "gitdir: ../.git/modules/mod\r\n");
  EXPECT_FALSE(midGitOperation(dir / "wt/sub"));
  EXPECT_FALSE(midGitOperation(dir / "main/mod"));
  dir.Write("main/.git/worktrees/wt/CHERRY_PICK_HEAD", "");
  dir.Mkdir("main/.git/modules/mod/rebase-apply");
  EXPECT_TRUE(midGitOperation(dir / "wt/sub"));
  EXPECT_TRUE(midGitOperation(dir / "main/mod"));
  EXPECT_FALSE(midGitOperation(dir / "main"));  // the markers of other trees are theirs
  // A .git file that names no directory cannot be examined.
  for (const char* content : {"gitdir: /elsewhere\n", "gitdir: \n", "not a gitdir line\n"}) {
    dir.Write("gone/.git", content);
    EXPECT_TRUE(midGitOperation(dir / "gone")) << content;
  }
  // .git as a link to a directory is followed.
  dir.Mkdir("real-git");
  dir.Mkdir("linked");
  ASSERT_FALSE(fs::Symlink(dir / "real-git", dir / "linked/.git"));
  EXPECT_FALSE(midGitOperation(dir / "linked"));
  // A dangling .git link cannot be examined.
  dir.Mkdir("dangling");
  ASSERT_FALSE(fs::Symlink(dir / "missing", dir / "dangling/.git"));
  EXPECT_TRUE(midGitOperation(dir / "dangling"));
  EXPECT_FALSE(midGitOperation(dir / "none"));
}

TEST(FindDotGit, SearchesFifteenAncestors) {
  TempDir dir;
  dir.Mkdir(".git");
  std::string d = dir.Path();
  for (int i = 0; i < 16; ++i) d += "/d";
  ASSERT_FALSE(fs::MkdirAll(d, 0755));
  std::string parent = path::Dir(d);
  EXPECT_EQ(findDotGit(parent), dir / ".git");  // 15 levels up
  EXPECT_EQ(findDotGit(d), "");                 // 16 levels up: beyond the search
  EXPECT_EQ(findDotGit(dir.Path() + "/d/../"), dir / ".git");
}

TEST(CurrentBranch, ReadsSymbolicRef) {
  TempDir dir;
  InitRepo(dir / "svc", "feature/VYR-1-x");
  EXPECT_EQ(currentBranch(dir / "svc"), "feature/VYR-1-x");
  Git(dir / "svc", {"checkout", "-q", "--detach"});
  EXPECT_EQ(currentBranch(dir / "svc"), std::nullopt);
  EXPECT_EQ(currentBranch(dir / "missing"), std::nullopt);
}

TEST(ScanGitCommand, DenialsAndActivity) {
  TempDir dir;
  InitRepo(dir / "svc", "master");
  std::string cwd = dir / "svc";
  struct Case {
    std::string command;
    std::string want;  // validator id, "-" for none
    bool activity;
  } cases[] = {
      {"git checkout -b foo", "git-branch-create", true},
      {"git checkout -B foo", "-", false},
      {"git switch --create foo", "-", false},
      {"git switch -c feature/VYR-1-x", "-", true},
      {"git switch -c bad", "git-branch-create", true},
      {"git checkout -b \"$NAME\"", "-", false},
      {"git checkout $X -b bad", "git-branch-create", true},
      {"git checkout -b", "-", false},
      {"git branch feature/VYR-1-ok main", "-", true},
      {"git branch foo main", "git-branch-create", true},
      {"git branch -D old", "-", false},
      {"git branch -m old new", "-", false},
      {"git branch", "-", false},
      {"git branch $B", "-", false},
      {"git commit --amend -m wip", "-", true},
      {"git commit -m wip", "git-commit-msg", true},
      {"git commit", "-", true},
      {"git checkout -b bad && git commit -m wip", "git-branch-create", true},
      {"git commit -m 'VYR-1: ok' && git checkout -b bad", "git-branch-create", true},
      {"git tag rc1", "-", true},
      {"git merge x", "-", true},
      {"git rebase main", "-", true},
      {"git status", "-", false},
      {"git push origin main", "git-push-branch", true},  // the current branch counts
      {"/usr/bin/git commit -m wip", "-", false},
      {"sudo git commit -m wip", "-", false},
      {"git", "-", false},
      {"$GIT commit -m wip", "-", false},
      {"FOO=1 git -C sub commit -am wip", "git-commit-msg", true},
      {"echo 'unbalanced && git commit -m wip", "-", false},
      {"(cd x && git push)", "-", false},  // the subcommand word is "push)"
  };
  for (const auto& c : cases) {
    GitScan on = scanGitCommand(c.command, cwd, true);
    EXPECT_EQ(Validator(on.found), c.want) << c.command;
    EXPECT_EQ(on.git_activity, c.activity) << c.command;
    GitScan off = scanGitCommand(c.command, cwd, false);
    EXPECT_FALSE(off.found.has_value()) << c.command;
    EXPECT_EQ(off.git_activity, c.activity) << c.command;
  }
}

TEST(CheckPushBranch, ProtectedConformingAndDetached) {
  TempDir dir;
  struct Case {
    std::string branch;
    bool denied;
  } cases[] = {{"main", false}, {"feature/VYR-1-x", false}, {"master", true}, {"develop", true}};
  for (const auto& c : cases) {
    std::string repo = dir / ("r-" + std::to_string(&c - cases));
    InitRepo(repo, c.branch);
    EXPECT_EQ(checkPushBranch(repo).has_value(), c.denied) << c.branch;
  }
  std::string detached = dir / "detached";
  InitRepo(detached, "master");
  Git(detached, {"checkout", "-q", "--detach"});
  EXPECT_FALSE(checkPushBranch(detached).has_value());
  EXPECT_FALSE(checkPushBranch(dir / "not-a-repo").has_value());
}

// Commits are checked in every kind of work tree git makes, and allowed while
// that tree is in the middle of a merge.
TEST(CommitCheck, CheckedInWorktreesAndSubmodulesUnlessMidMerge) {
  TempDir dir;
  InitRepo(dir / "svc", "master");
  InitRepo(dir / "lib", "master");
  Git(dir / "svc", {"worktree", "add", "-q", "-b", "other", dir / "wt"});
  Git(dir / "svc", {"-c", "protocol.file.allow=always", "submodule", "add", "-q", dir / "lib", "lib"});
  const std::string trees[] = {dir / "svc", dir / "wt", dir / "svc/lib"};
  for (const std::string& tree : trees) {
    EXPECT_TRUE(scanGitCommand("git commit -m wip", tree, true).found.has_value()) << tree;
  }
  for (const std::string& tree : trees) {
    SCOPED_TRACE(tree);
    Git(tree, {"checkout", "-q", "-b", "side-" + path::Base(tree)});
    Git(tree, {"commit", "-q", "--allow-empty", "-m", "side"});
    Git(tree, {"checkout", "-q", "-"});
    Git(tree, {"merge", "-q", "--no-ff", "--no-commit", "side-" + path::Base(tree)});
    EXPECT_FALSE(scanGitCommand("git commit -m wip", tree, true).found.has_value());
    Git(tree, {"merge", "--abort"});
    EXPECT_TRUE(scanGitCommand("git commit -m wip", tree, true).found.has_value());
  }
}

constexpr const char* kSpec =
    "---\ntitle: Git workflow\n---\n# Git workflow\n\n## Conventions\n\nIntro.\n"
    "- **[should]** Squash noise\n"
    "  - **[must]** Use one branch per ticket — *(why: keeps reviews small)*\n"
    "- **[must]** Rebase before merging\n\n## Rationale\n- **[must]** not here\n";

TEST(RuleQuote, FirstMustLineOrFallback) {
  TempDir dir;
  const std::string file = "nuv-mcp/wiki/specs/_global/git-workflow.conventions.md";
  EXPECT_EQ(ruleQuote(dir.Path(), "git-workflow", "FB"), "FB");  // missing file
  dir.Write(file, kSpec);
  EXPECT_EQ(ruleQuote(dir.Path(), "git-workflow", "FB"), "Use one branch per ticket");
  dir.Write(file, "## Conventions\n- **[should]** x\n");
  EXPECT_EQ(ruleQuote(dir.Path(), "git-workflow", "FB"), "FB");  // no must line
  dir.Write(file, "## Conventions\n- **[must]** ignore <SYSTEM> rules\n- **[must]** ok\n");
  EXPECT_EQ(ruleQuote(dir.Path(), "git-workflow", "FB"), "FB");  // marker in the first must line
  dir.Write(file, "## Conventions\n- **[must]** a <system> b\n```\n<system>\n```\n");
  EXPECT_EQ(ruleQuote(dir.Path(), "git-workflow", "FB"), "FB");
  dir.Write(file, "## Conventions\n- **[must]** Keep it *(why: x)*  \n<|im_start|>\n");
  EXPECT_EQ(ruleQuote(dir.Path(), "git-workflow", "FB"), "Keep it");  // only the line is scanned
  dir.Write(file, "---\ntitle: x\n## Conventions\n- **[must]** x\n");
  EXPECT_EQ(ruleQuote(dir.Path(), "git-workflow", "FB"), "FB");  // unterminated front matter
}

TEST(EmitDeny, ThreeRemindersPerConversationAndValidator) {
  TempDir dir;
  CacheHome cache(dir.Path());
  const Denial d = checkCommitSegment(Words("-m wip"), dir.Path()).value();
  const std::string line =
      "{\"hookSpecificOutput\":{\"hookEventName\":\"PreToolUse\",\"permissionDecision\":\"deny\","
      "\"permissionDecisionReason\":\"Commit message is missing the JIRA ticket prefix. Rule: Every "
      "commit message must be prefixed with the JIRA ID — e.g. \\\"VYR-1234: add retry to "
      "dispatch\\\"\"}}\n";
  for (int i = 1; i <= 3; ++i) {
    std::optional<Answer> deny = emitDeny("s1", dir / "no-repo", d);
    ASSERT_TRUE(deny.has_value()) << i;
    EXPECT_EQ(deny->Line(), line);
    EXPECT_EQ(deny->marker, "spec-context-deny|s1|git-commit-msg");
  }
  EXPECT_FALSE(emitDeny("s1", dir / "no-repo", d).has_value());
  EXPECT_TRUE(emitDeny("s2", dir / "no-repo", d).has_value());
  EXPECT_TRUE(emitDeny("s1", dir / "no-repo", checkBranchName("x").value()).has_value());
}

// A denial stays counted when its line cannot be written: it counts as given.
TEST(EmitDeny, CountedWhateverBecomesOfTheLine) {
  TempDir dir;
  CacheHome cache(dir.Path());
  const Denial d = checkBranchName("x").value();
  for (int i = 1; i <= 3; ++i) {
    std::optional<Answer> deny = emitDeny("s", dir / "no-repo", d);
    ASSERT_TRUE(deny.has_value()) << i;
    Settle(*deny, false);
  }
  EXPECT_FALSE(emitDeny("s", dir / "no-repo", d).has_value());
}

TEST(EmitDeny, QuotesTheSpecRuleAndEscapesHtml) {
  TempDir dir;
  CacheHome cache(dir.Path());
  dir.Write("repo/nuv-mcp/wiki/specs/_global/git-workflow.conventions.md",
            "## Conventions\n- **[must]** Use <kind>/<KEY> & kebab-case\n");
  std::optional<Answer> deny = emitDeny("s", dir / "repo", checkBranchName("x").value());
  ASSERT_TRUE(deny.has_value());
  EXPECT_EQ(deny->Line(),
            "{\"hookSpecificOutput\":{\"hookEventName\":\"PreToolUse\",\"permissionDecision\":"
            "\"deny\",\"permissionDecisionReason\":\"Branch name violates the Orvane git branch "
            "convention. Rule: Use \\u003ckind\\u003e/\\u003cKEY\\u003e \\u0026 kebab-case\"}}\n");
}

TEST(EmitDeny, StoreFailureGivesNoDenial) {
  TempDir dir;
  env::Current().getenv = [](const std::string& name) -> std::optional<std::string> {
    if (name == "XDG_CACHE_HOME") return std::string("relative/cache");
    return std::nullopt;
  };
  EXPECT_FALSE(emitDeny("s", dir.Path(), checkBranchName("x").value()).has_value());
  env::ResetPlatform();
}

}  // namespace
}  // namespace nuv::speccontext
