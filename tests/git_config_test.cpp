// The Go gate and the hooks in work trees whose git configuration (the
// user's or the repository's own) changes git's output or names programs
// for git to run. nuv asks git for machine-readable output, starts none of
// those programs, and a git that does not answer in time counts as failed.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/fs.h"
#include "testutil.h"

namespace nuv::testutil {
namespace {

using testing::HasSubstr;

constexpr char kPanicTail[] =
    " panic outside bootstrap — return brix.Brix from services/handlers instead (§7 Errors & logging)\n";

// A project work tree with two commits, A and B (a panic added on line 4 of
// café.go), and a working-tree change on top of B (a panic on line 6). The
// non-ASCII name makes git quote it unless core.quotePath is false.
class GitConfigTest : public testing::Test {
 protected:
  void SetUp() override {
    projects_ = home_ / "projects";
    repo_ = projects_ + "/svc";
    file_ = repo_ + "/caf\xc3\xa9.go";
    MustRun(home_, {"mkdir", "-p", repo_ + "/sub"}, home_.Path());
    Git({"init", "-q"});
    home_.Write(".config/orvane-nuv/config.json",
                "{\"project_parent_dir\": \"" + projects_ + "\", \"repo_path\": \"" + (home_ / "kit") + "\"}\n");
    home_.Write("kit/nuv-mcp/golint-rules.json", "{}");
    home_.Write("projects/svc/caf\xc3\xa9.go", "package svc\n\nfunc f() {\n}\n");
    Commit("A");
    home_.Write("projects/svc/caf\xc3\xa9.go", kAtB);
    Commit("B");
    home_.Write("projects/svc/caf\xc3\xa9.go", std::string(kAtB) + "func g() { panic(2) }\n");
    // A program that leaves a mark when git runs it, and prints nothing.
    marker_ = home_ / "ran";
    home_.Write("bin/hostile", "#!/bin/sh\necho \"$0 $*\" >> '" + marker_ + "'\n");
    chmod((home_ / "bin/hostile").c_str(), 0755);
  }
  std::string Git(std::vector<std::string> args) {
    args.insert(args.begin(), {"git", "-c", "user.name=t", "-c", "user.email=t@example.com"});
    return MustRun(home_, args, repo_);
  }
  void Commit(const std::string& message) {
    Git({"add", "-A"});
    Git({"commit", "-q", "-m", message});
  }
  process::Outcome Nuv(std::vector<std::string> args, const std::string& stdin_data = "") {
    RunOptions opts;
    opts.dir = repo_ + "/sub";
    opts.stdin_data = stdin_data;
    opts.env_set = {"XDG_CACHE_HOME=" + (home_ / ".cache")};
    return RunNuv(home_, args, opts);
  }
  // A session of its own each time, so that the signal is never held back as a repetition.
  process::Outcome PostHook(const std::string& session) {
    return Nuv({"hook", "go-lint-post"}, "{\"tool_name\":\"Edit\",\"tool_input\":{\"file_path\":\"" + file_ +
                                             "\"},\"session_id\":\"" + session + "\",\"cwd\":\"" + repo_ + "\"}");
  }
  bool Ran() const { return fs::Exists(marker_); }

  static constexpr char kAtB[] = "package svc\n\nfunc f() {\n\tpanic(\"b\")\n}\n";
  TempHome home_;
  std::string projects_, repo_, file_, marker_;
};

TEST_F(GitConfigTest, ConfigurationDoesNotChangeTheAnswers) {
  const std::string hostile = home_ / "bin/hostile";
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> config;  // set in the repository
    bool user_config;                                         // set in ~/.gitconfig instead
    const char* attributes;                                   // .git/info/attributes
  } cases[] = {
      {"external diff", {{"diff.external", hostile}}, false, ""},
      {"external diff (user)", {{"diff.external", hostile}}, true, ""},
      {"diff driver", {{"diff.tool.command", hostile}}, false, "*.go diff=tool\n"},
      {"textconv", {{"diff.tool.textconv", hostile}}, false, "*.go diff=tool\n"},
      {"color.ui", {{"color.ui", "always"}}, true, ""},
      {"color.diff", {{"color.diff", "always"}, {"color.diff.meta", "red reverse"}}, false, ""},
      {"no prefix", {{"diff.noprefix", "true"}}, true, ""},
      {"mnemonic prefix", {{"diff.mnemonicPrefix", "true"}}, true, ""},
      {"relative", {{"diff.relative", "true"}}, false, ""},
      {"unquoted names", {{"core.quotePath", "false"}}, true, ""},
      {"file system monitor", {{"core.fsmonitor", hostile}}, false, ""},
      {"pager", {{"core.pager", hostile}, {"pager.diff", hostile}}, false, ""},
      // Settings that make git call a text file binary and print no hunks.
      {"binary attribute", {}, false, "*.go binary\n"},
      {"-diff attribute", {}, false, "*.go -diff\n"},
      {"binary diff driver", {{"diff.bin.binary", "true"}}, false, "*.go diff=bin\n"},
      {"big file threshold", {{"core.bigFileThreshold", "1"}}, false, ""},
      {"big file threshold (user)", {{"core.bigFileThreshold", "1"}}, true, ""},
  };
  const std::string name = "caf\xc3\xa9.go";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Whichever of these the previous case made.
    (void)fs::Remove(home_ / ".gitconfig");
    (void)fs::Remove(repo_ + "/.git/info/attributes");
    (void)fs::Remove(marker_);
    for (const auto& [key, value] : c.config) {
      if (c.user_config) {
        MustRun(home_, {"git", "config", "--global", key, value}, repo_);
      } else {
        Git({"config", key, value});
      }
    }
    home_.Write("projects/svc/.git/info/attributes", c.attributes);

    process::Outcome r = Nuv({"go-lint", "--diff", "HEAD~1..HEAD", "--exit-code"});
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_EQ(r.out, name + ":4:2 [R3/block]" + kPanicTail);

    r = Nuv({"go-lint", "--diff", "HEAD", "--exit-code"});
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_EQ(r.out, name + ":4:2 [R3/warn]" + kPanicTail + name + ":6:12 [R3/block]" + kPanicTail);

    r = PostHook(c.name);
    EXPECT_EQ(r.exit_code, 2) << r.err;
    EXPECT_THAT(r.err, testing::StartsWith(file_ + ":6 [R3/block] "));
    EXPECT_FALSE(Ran()) << home_.Read("ran");

    for (const auto& [key, value] : c.config) {
      if (!c.user_config) Git({"config", "--unset-all", key});
    }
  }
}

// A filter the repository names for its Go files (a clean filter, a
// long-running process filter, one that hangs or fails) never runs while the
// hook or a range of commits is linted, and the findings are the same.
TEST_F(GitConfigTest, RepositoryFiltersNeverRun) {
  const std::string hostile = home_ / "bin/hostile";
  home_.Write("bin/slow", "#!/bin/sh\necho \"$0\" >> '" + marker_ + "'\nsleep 5\ncat\n");
  chmod((home_ / "bin/slow").c_str(), 0755);
  const std::string slow = home_ / "bin/slow";
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> config;
  } cases[] = {
      {"clean filter", {{"filter.x.clean", hostile}}},
      {"slow clean filter", {{"filter.x.clean", slow}}},
      {"required clean filter", {{"filter.x.clean", hostile}, {"filter.x.required", "true"}}},
      {"process filter", {{"filter.x.process", hostile}}},
      {"required process filter", {{"filter.x.process", hostile}, {"filter.x.required", "true"}}},
  };
  home_.Write("projects/svc/.git/info/attributes", "*.go filter=x\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    (void)fs::Remove(marker_);
    for (const auto& [key, value] : c.config) Git({"config", key, value});

    process::Outcome r = PostHook(c.name);
    EXPECT_EQ(r.exit_code, 2) << r.err;
    EXPECT_THAT(r.err, testing::StartsWith(file_ + ":6 [R3/block] "));
    r = Nuv({"go-lint", "--diff", "HEAD~1..HEAD", "--exit-code"});
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_EQ(r.out, "caf\xc3\xa9.go:4:2 [R3/block]" + std::string(kPanicTail));
    EXPECT_FALSE(Ran()) << home_.Read("ran");

    Git({"config", "--remove-section", "filter.x"});
  }
}

// The hook judges the file against the work tree it lies in on disk, whatever
// core.worktree in the repository's configuration claims.
TEST_F(GitConfigTest, HookIgnoresCoreWorktree) {
  ASSERT_FALSE(fs::MkdirAll(home_ / "elsewhere", 0755));
  for (const std::string& worktree : {home_ / "elsewhere", repo_ + "/sub", home_.Path()}) {
    SCOPED_TRACE(worktree);
    Git({"config", "core.worktree", worktree});
    process::Outcome r = PostHook(worktree);
    EXPECT_EQ(r.exit_code, 2) << r.err;
    EXPECT_THAT(r.err, testing::StartsWith(file_ + ":6 [R3/block] "));
  }
}

// A work tree that git refuses to look at (owned by another user, or beyond
// GIT_CEILING_DIRECTORIES) is still a work tree: the guard blocks, pushes
// and commits are checked, and the Go gate signals as in the user's own tree.
TEST_F(GitConfigTest, HooksFindTreesGitRefuses) {
  home_.Write("kit/nuv-mcp/spec-hooks.json", R"({"git_enforce_enabled": true})");
  const std::string sub_file = repo_ + "/sub/s.go";  // not tracked
  home_.Write("projects/svc/sub/s.go", "package sub\nfunc f() { panic(1) }\n");
  struct Case {
    const char* name;
    bool foreign_owner;  // the work tree belongs to another user (needs root to arrange)
    std::vector<std::string> env;
  } cases[] = {
      {"beyond GIT_CEILING_DIRECTORIES", false, {"GIT_CEILING_DIRECTORIES=" + repo_}},
      {"owned by another user", true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.foreign_owner) {
      if (geteuid() != 0) GTEST_SKIP() << "needs root to give the work tree to another user";
      MustRun(home_, {"chown", "-R", "12345:12345", repo_}, home_.Path());
    }
    RunOptions opts;
    opts.dir = repo_ + "/sub";
    opts.env_set = c.env;
    opts.env_set.push_back("XDG_CACHE_HOME=" + (home_ / ".cache"));
    opts.env_unset = {"SUDO_UID"};
    auto run = [&](const std::vector<std::string>& args, const std::string& event) {
      opts.stdin_data = event;
      return RunNuv(home_, args, opts);
    };

    process::Outcome r =
        run({"hook", "guard"}, R"({"tool_name":"Edit","tool_input":{"file_path":")" + repo_ + R"(/main.go"}})");
    EXPECT_EQ(r.exit_code, 2) << r.err;
    EXPECT_THAT(r.err, testing::StartsWith("NUV GUARD: edit blocked — " + repo_ +
                                           "/main.go is outside the kit-controlled allowlist.\n"));
    r = run({"hook", "guard"}, R"({"tool_name":"Edit","tool_input":{"file_path":")" + repo_ + R"(/docs/a.md"}})");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "");

    for (const std::string& file : {file_, sub_file}) {
      r = run({"hook", "go-lint-post"}, "{\"tool_name\":\"Edit\",\"tool_input\":{\"file_path\":\"" + file +
                                            "\"},\"session_id\":\"" + c.name + "\"}");
      EXPECT_EQ(r.exit_code, 2) << r.err;
      EXPECT_THAT(r.err, testing::StartsWith(file + (file == file_ ? ":6" : ":2") + " [R3/block] "));
    }

    for (const char* command : {"git push", "git commit -m wip"}) {
      r = run({"hook", "spec-context"}, R"({"session_id":")" + std::string(c.name) +
                                            R"(","tool_name":"Bash","tool_input":{"command":")" + command +
                                            R"("},"cwd":")" + repo_ + R"(/sub"})");
      EXPECT_THAT(r.out, HasSubstr(R"("permissionDecision":"deny")")) << command;
    }
  }
}

// A git that blocks (here on a FIFO where the index belongs) is stopped, and
// the hooks answer as they do when git fails.
TEST_F(GitConfigTest, HooksAnswerWhenGitHangs) {
  ASSERT_FALSE(fs::Remove(repo_ + "/.git/index"));
  ASSERT_EQ(mkfifo((repo_ + "/.git/index").c_str(), 0644), 0);
  process::Outcome r = PostHook("s");
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.err, "");
}

// The agent gets the first findings of a file and a count of the rest; the
// exit status still blocks.
TEST_F(GitConfigTest, FixSignalIsBounded) {
  std::string body = "package svc\n";
  for (int i = 0; i < 70; ++i) body += "func f" + std::to_string(i) + "() { panic(1) }\n";
  home_.Write("projects/svc/many.go", body);
  process::Outcome r = Nuv({"hook", "go-lint-post"}, "{\"tool_name\":\"Write\",\"tool_input\":{\"file_path\":\"" +
                                                         repo_ + "/many.go\"},\"session_id\":\"s\"}");
  EXPECT_EQ(r.exit_code, 2);
  const std::string first = repo_ + "/many.go:2 [R3/block]";
  const std::string last_shown = repo_ + "/many.go:51 [R3/block]";
  EXPECT_THAT(r.err, testing::StartsWith(first));
  EXPECT_THAT(r.err, HasSubstr(last_shown));
  EXPECT_THAT(r.err, testing::Not(HasSubstr(repo_ + "/many.go:52 ")));
  EXPECT_THAT(r.err, HasSubstr(kPanicTail + std::string("\u2026 and 20 more\n\n---- convention excerpt")));
  EXPECT_THAT(r.err, testing::EndsWith("Fix the violations on the lines above now — edit the file again.\n"));
}

// Names that git, a kit or an event supplies reach the terminal and the
// agent with their control characters escaped.
TEST_F(GitConfigTest, ControlCharactersAreEscaped) {
  home_.Write("projects/svc/x\x1b[2J.go", "package svc\nfunc f() { panic(1) }\n");
  Commit("C");
  process::Outcome r = Nuv({"go-lint", "--diff", "HEAD~1..HEAD"});
  EXPECT_THAT(r.out, HasSubstr("\nx\\x1b[2J.go:2:12 [R3/block]" + std::string(kPanicTail)));

  home_.Write("projects/svc/y\x07.go", "package svc\nfunc f() { panic(1) }\n");
  r = Nuv({"hook", "go-lint-post"}, "{\"tool_name\":\"Write\",\"tool_input\":{\"file_path\":\"" + repo_ +
                                        "/y\\u0007.go\"},\"session_id\":\"s\"}");
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_THAT(r.err, testing::StartsWith(repo_ + "/y\\a.go:2 [R3/block]"));

  // The edit guard echoes the event's path and the kit's patterns.
  home_.Write("kit/edit-guard-allowlist.json",
              "{\"version\":\"1\\u001b]0;t\\u0007\",\"patterns\":[\"p\\u001b[1m/**\"]}");
  r = Nuv({"hook", "guard"},
          "{\"tool_name\":\"Edit\",\"tool_input\":{\"file_path\":\"" + repo_ + "/z\\u001b[31m.go\"}}");
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.err, "NUV GUARD: edit blocked — " + repo_ +
                       "/z\\x1b[31m.go is outside the kit-controlled allowlist.\nWorkspace root: " + repo_ +
                       "\nAllowed patterns: p\\x1b[1m/**\n");
}

}  // namespace
}  // namespace nuv::testutil
