// The hooks and `nuv go-lint` under hostile input and dying readers: huge
// paths and events, a standard error nobody reads, inputs that cannot be
// linted behind a CI gate. Time and memory limits here are generous guards
// against hangs and blow-ups, not benchmarks.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "base/fs.h"
#include "testutil.h"

namespace nuv::testutil {
namespace {

using namespace std::chrono_literals;
using testing::HasSubstr;
using testing::StartsWith;

constexpr char kPanicMsg[] = "panic outside bootstrap — return brix.Brix from services/handlers instead";

// Runs nuv like RunNuv, killed after limit.
process::Outcome RunLimited(const TempHome& home, const std::vector<std::string>& args, const std::string& stdin_data,
                            const std::string& dir, std::chrono::milliseconds limit) {
  process::Command cmd;
  cmd.argv = {NuvBinary()};
  cmd.argv.insert(cmd.argv.end(), args.begin(), args.end());
  cmd.dir = dir;
  cmd.env_set = {"HOME=" + home.Path(), "XDG_CACHE_HOME=" + (home / ".cache"), "NO_NUV_UPDATE_NOTIFIER=1"};
  cmd.env_unset = {"NUV_SPEC_CONTEXT_OFF", "XDG_CONFIG_HOME"};
  cmd.stdin_data = stdin_data;
  cmd.err = process::Stream::kCapture;
  cmd.timeout = limit;
  process::Outcome out;
  (void)process::Run(cmd, &out);
  return out;
}

// Runs nuv with the event on standard input and standard error a pipe whose
// reader is already gone; the raw wait status.
int RunWithDeadStderr(const TempHome& home, const std::vector<std::string>& args, const std::string& event,
                      const std::string& dir) {
  const std::string event_file = home / "event.json";
  EXPECT_FALSE(fs::WriteFile(event_file, event, 0644));
  int fds[2];
  EXPECT_EQ(pipe(fds), 0);
  close(fds[0]);
  std::vector<std::string> argv = {NuvBinary()};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> cargv;
  for (std::string& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);
  const std::string home_env = "HOME=" + home.Path();
  const std::string cache_env = "XDG_CACHE_HOME=" + (home / ".cache");
  pid_t pid = fork();
  if (pid == 0) {
    // The test process may ignore SIGPIPE itself; the hook must not rely on
    // inheriting that.
    signal(SIGPIPE, SIG_DFL);
    int in = open(event_file.c_str(), O_RDONLY);
    if (in < 0 || dup2(in, 0) < 0 || dup2(fds[1], 2) < 0 || chdir(dir.c_str()) != 0) _exit(127);
    putenv(const_cast<char*>(home_env.c_str()));
    putenv(const_cast<char*>(cache_env.c_str()));
    putenv(const_cast<char*>("NO_NUV_UPDATE_NOTIFIER=1"));
    execv(cargv[0], cargv.data());
    _exit(127);
  }
  close(fds[1]);
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

std::string Git(const TempHome& home, const std::string& dir, std::vector<std::string> args) {
  std::vector<std::string> argv = {
      "git", "-c", "user.name=t", "-c", "user.email=t@example.com", "-c", "init.defaultBranch=main"};
  argv.insert(argv.end(), args.begin(), args.end());
  return MustRun(home, argv, dir);
}

// A path of n components "/a/a/...", n*2 bytes long.
std::string DeepPath(const std::string& prefix, size_t n) {
  std::string p = prefix;
  p.reserve(prefix.size() + 2 * n);
  for (size_t i = 0; i < n; ++i) p += "/a";
  return p;
}

std::string JSONEvent(const std::string& tool, const std::string& file_path, const std::string& cwd) {
  return R"({"session_id":"s","cwd":")" + cwd + R"(","tool_name":")" + tool + R"(","tool_input":{"file_path":")" +
         file_path + R"(","command":"git commit -m wip"}})";
}

// A git work tree under a projects directory that an installation record
// names, with every spec-context function and the fix signal switched on.
class HookFault : public testing::Test {
 protected:
  void SetUp() override {
    projects_ = home_ / "projects";
    svc_ = projects_ + "/svc";
    ASSERT_FALSE(fs::MkdirAll(svc_, 0755));
    Git(home_, svc_, {"init", "-q"});
    svc_ = MustRun(home_, {"git", "rev-parse", "--show-toplevel"}, svc_);
    while (!svc_.empty() && svc_.back() == '\n') svc_.pop_back();
    home_.Write(".config/orvane-nuv/config.json",
                "{\"project_parent_dir\": \"" + projects_ + "\", \"repo_path\": \"" + (home_ / "kit") + "\"}\n");
    home_.Write("kit/nuv-mcp/spec-hooks.json", R"({"git_enforce_enabled": true})");
    home_.Write("kit/nuv-mcp/golint-rules.json", "{}");
  }
  TempHome home_;
  std::string projects_, svc_;
};

// Paths beyond 64 KiB are out of scope at once; shorter ones are handled in
// linear time. Before, a 1 MB path kept every hook busy for hours.
TEST_F(HookFault, HugePathsAreOutOfScope) {
  const std::string huge = DeepPath(svc_, 512 * 1024);  // 1 MiB
  for (const char* tool : {"Bash", "Edit"}) {
    process::Outcome r = RunLimited(home_, {"hook", "spec-context"}, JSONEvent(tool, huge, huge), svc_, 60s);
    EXPECT_FALSE(r.timed_out) << tool;
    EXPECT_EQ(r.exit_code, 0) << tool;
    EXPECT_EQ(r.out, "") << tool;
    EXPECT_EQ(r.err, "") << tool;
  }
  process::Outcome r = RunLimited(home_, {"hook", "go-lint-post"}, JSONEvent("Write", huge + ".go", svc_), svc_, 60s);
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.err, "");

  // The guard blocks, quoting the path cut to 4096 bytes.
  r = RunLimited(home_, {"hook", "guard"}, JSONEvent("Edit", huge, ""), svc_, 60s);
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.err,
            "NUV GUARD: edit blocked — " + huge.substr(0, 4096) + "… resolved outside workspace root " + svc_ + "\n");
}

TEST_F(HookFault, DeepPathsBelowTheLimitAreStillJudged) {
  // 30,000 components under an allowed directory: allowed, and quickly.
  const std::string deep = DeepPath(svc_ + "/docs", 30000);
  process::Outcome r = RunLimited(home_, {"hook", "guard"}, JSONEvent("Write", deep, ""), svc_, 60s);
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, 0) << r.err.substr(0, 200);
  EXPECT_EQ(r.err, "");
  r = RunLimited(home_, {"hook", "guard"}, JSONEvent("Write", DeepPath(svc_ + "/src", 30000), ""), svc_, 60s);
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_THAT(r.err, HasSubstr("is outside the kit-controlled allowlist."));

  // A deep working directory inside the project still gets its denial.
  const std::string deep_cwd = DeepPath(svc_, 30000);
  r = RunLimited(home_, {"hook", "spec-context"}, JSONEvent("Bash", "", deep_cwd), svc_, 60s);
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_THAT(r.out, HasSubstr("\"permissionDecision\":\"deny\""));
}

// A 50 MB event is read whole, but neither echoed whole nor copied over and
// over: the guard's message stays short and memory stays within a few
// copies of the input.
TEST_F(HookFault, HugeEventsAreReadButNotEchoedWhole) {
  const std::string big = svc_ + "/src/" + std::string(50u << 20, 'x');
  process::Outcome r = RunLimited(home_, {"hook", "guard"}, JSONEvent("Edit", big, ""), svc_, 120s);
  struct rusage ru {};
  ASSERT_EQ(getrusage(RUSAGE_CHILDREN, &ru), 0);
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_THAT(r.err, StartsWith("NUV GUARD: edit blocked — " + big.substr(0, 4096) + "… resolved outside"));
  EXPECT_LT(r.err.size(), 8192u);
#ifndef NUV_SANITIZED
  // ru_maxrss is in KiB: at most 4 times the input (about 3 times today).
  EXPECT_LT(ru.ru_maxrss, 4 * 50 * 1024) << "peak resident set of the largest child, KiB";
#endif
}

// With standard error's reader gone, the exit status still carries the
// decision instead of a death by SIGPIPE.
TEST_F(HookFault, DecisionsSurviveADeadStderrReader) {
  int status = RunWithDeadStderr(home_, {"hook", "guard"}, JSONEvent("Edit", "/etc/hosts", ""), svc_);
  EXPECT_TRUE(WIFEXITED(status)) << "signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 2);

  home_.Write("kit/nuv-mcp/golint-rules.json", R"({"post_fix_enabled": true})");
  home_.Write("projects/svc/internal/app/core/service/new.go", "package service\n\nfunc f() {\n\tpanic(1)\n}\n");
  status = RunWithDeadStderr(home_, {"hook", "go-lint-post"},
                             JSONEvent("Write", svc_ + "/internal/app/core/service/new.go", svc_), svc_);
  EXPECT_TRUE(WIFEXITED(status)) << "signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 2);
}

// A Go file over the hook's 4 MiB limit is not parsed inside the tool call:
// the agent is told once per conversation and file, in the PostToolUse answer;
// a generated one is skipped silently, as it would be at any size.
TEST_F(HookFault, GoFilesOverTheHookLimitGetANoticeInstead) {
  home_.Write("kit/nuv-mcp/golint-rules.json", R"({"post_fix_enabled": true})");
  const std::string line = "func f() { panic(1) }\n";
  std::string big = "package service\n\n";
  while (big.size() <= (4u << 20)) big += line;
  const std::string file = svc_ + "/internal/app/core/service/big.go";
  home_.Write("projects/svc/internal/app/core/service/big.go", big);
  const std::string event = JSONEvent("Write", file, svc_);
  process::Outcome r = RunLimited(home_, {"hook", "go-lint-post"}, event, svc_, 60s);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, R"({"hookSpecificOutput":{"hookEventName":"PostToolUse","additionalContext":"nuv go-lint-post: )" +
                       file + " was not linted: it has " + std::to_string(big.size()) +
                       " bytes, more than the hook's limit of 4194304 — run `nuv go-lint " + file +
                       "` to lint it.\"}}\n");
  r = RunLimited(home_, {"hook", "go-lint-post"}, event, svc_, 60s);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "") << "told once per conversation and file";
  r = RunLimited(home_, {"hook", "go-lint-post"},
                 R"({"session_id":"other")" + event.substr(std::string(R"({"session_id":"s")").size()), svc_, 60s);
  EXPECT_THAT(r.out, HasSubstr("was not linted")) << "another conversation is told again";

  home_.Write("projects/svc/internal/app/core/service/gen.go", "// Code generated by x. DO NOT EDIT.\n\n" + big);
  r = RunLimited(home_, {"hook", "go-lint-post"}, JSONEvent("Write", svc_ + "/internal/app/core/service/gen.go", svc_),
                 svc_, 60s);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out + r.err, "");

  // At the limit the file is still linted and signalled.
  std::string at_limit = "package service\n\n" + std::string((4u << 20) - 17 - line.size(), '\n') + line;
  ASSERT_EQ(at_limit.size(), 4u << 20);
  home_.Write("projects/svc/internal/app/core/service/big.go", at_limit);
  r = RunLimited(home_, {"hook", "go-lint-post"}, event, svc_, 60s);
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_THAT(r.err, HasSubstr("[R3/block]"));
  EXPECT_EQ(r.out, "");
}

// `go-lint --exit-code` is a CI gate: what it could not lint fails it. The
// messages are the usual ones, and without --exit-code nothing changes.
TEST_F(HookFault, GoLintGateFailsWhenSomethingCannotBeLinted) {
  home_.Write("projects/svc/ok.go", "package svc\n");
  Git(home_, svc_, {"add", "-A"});
  Git(home_, svc_, {"commit", "-q", "-m", "one"});
  struct Case {
    std::vector<std::string> args;
    std::string err;     // how the message begins
    std::string missed;  // what the summary names as not linted
  };
  const std::vector<Case> cases = {
      {{"missing.go"}, "nuv go-lint: read missing.go: ", "missing.go"},
      {{"nowhere/..."}, "nuv go-lint: read nowhere/...: ", "nowhere/..."},
      {{"--diff", "nosuchrev..HEAD"}, "nuv go-lint: git diff nosuchrev..HEAD: ", "the --diff range"},
      {{"--diff", "-x"}, "nuv go-lint: invalid diff range \"-x\"\n", "the --diff range"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"go-lint"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.push_back("ok.go");
    process::Outcome plain = RunLimited(home_, args, "", svc_, 60s);
    EXPECT_EQ(plain.exit_code, 0) << c.args[0];
    EXPECT_EQ(plain.out, "nuv go-lint: no findings, but not everything was linted: " + c.missed + "\n") << c.args[0];
    args.push_back("--exit-code");
    process::Outcome gate = RunLimited(home_, args, "", svc_, 60s);
    EXPECT_EQ(gate.exit_code, 1) << c.args[0];
    EXPECT_EQ(gate.out, plain.out) << c.args[0];
    EXPECT_EQ(gate.err, plain.err) << c.args[0];
    EXPECT_THAT(plain.err, StartsWith(c.err));
  }
  // Findings still decide when everything was read.
  home_.Write("projects/svc/block.go", "package svc\nfunc f() { panic(1) }\n");
  process::Outcome r = RunLimited(home_, {"go-lint", "--exit-code", "ok.go", "block.go"}, "", svc_, 60s);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, std::string("block.go:2:12 [R3/block] ") + kPanicMsg + " (§7 Errors & logging)\n");
  EXPECT_EQ(RunLimited(home_, {"go-lint", "--exit-code", "ok.go"}, "", svc_, 60s).exit_code, 0);
}

}  // namespace
}  // namespace nuv::testutil
