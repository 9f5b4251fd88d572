#include "base/process.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "base/env.h"
#include "base/fs.h"
#include "base/test_support.h"

namespace nuv::process {
namespace {

using namespace std::chrono_literals;

Command Sh(const std::string& script) {
  Command c;
  c.argv = {"sh", "-c", script};
  return c;
}

TEST(Process, CapturesOutputAndStatus) {
  Command c = Sh("printf 'out'; printf 'err' >&2");
  c.err = Stream::kCapture;
  Outcome o;
  EXPECT_FALSE(process::Run(c, &o));
  EXPECT_EQ(o.out, "out");
  EXPECT_EQ(o.err, "err");
  EXPECT_EQ(o.exit_code, 0);

  Error err = process::Run(Sh("echo partial; exit 3"), &o);
  EXPECT_EQ(err.Text(), "exit status 3");
  EXPECT_EQ(o.exit_code, 3);
  EXPECT_EQ(o.out, "partial\n");
  EXPECT_FALSE(o.timed_out);

  EXPECT_EQ(process::Run(Sh("kill -TERM $$"), &o).Text(), "signal: terminated");
  EXPECT_EQ(o.exit_code, -1);
}

TEST(Process, DiscardAndInherit) {
  Command c = Sh("echo hidden; echo hidden >&2");
  c.out = Stream::kDiscard;
  c.err = Stream::kDiscard;
  Outcome o;
  EXPECT_FALSE(process::Run(c, &o));
  EXPECT_EQ(o.out, "");
}

TEST(Process, EnvironmentEdits) {
  ::setenv("NUV_T_KEEP", "k", 1);
  ::setenv("NUV_T_DROP", "d", 1);
  ::setenv("NUV_T_SET", "old", 1);
  Command c = Sh("echo \"$NUV_T_KEEP|${NUV_T_DROP-unset}|$NUV_T_SET\"");
  c.env_unset = {"NUV_T_DROP"};
  c.env_set = {"NUV_T_SET=new=x"};
  Outcome o;
  ASSERT_FALSE(process::Run(c, &o));
  EXPECT_EQ(o.out, "k|unset|new=x\n");

  Command whole;
  whole.argv = {"/usr/bin/env"};
  whole.env = std::vector<std::string>{"ONLY=1"};
  whole.env_set = {"IGNORED=1"};
  ASSERT_FALSE(process::Run(whole, &o));
  EXPECT_EQ(o.out, "ONLY=1\n");
}

TEST(Process, WorkingDirectory) {
  Command c = Sh("pwd -P; echo \"$PWD\"");
  c.dir = "/";
  Outcome o;
  ASSERT_FALSE(process::Run(c, &o));
  EXPECT_EQ(o.out, "/\n/\n");
  c.dir = "/nonexistent-nuv-dir";
  EXPECT_EQ(process::Run(c, &o).Text(), "chdir /nonexistent-nuv-dir: no such file or directory");
}

TEST(Process, StdinDataWithoutDeadlock) {
  std::string big(4 << 20, 'x');
  big += "end";
  Command c;
  c.argv = {"cat"};
  c.stdin_data = big;
  Outcome o;
  ASSERT_FALSE(process::Run(c, &o));
  EXPECT_EQ(o.out, big);

  c.stdin_data = "";
  ASSERT_FALSE(process::Run(c, &o));
  EXPECT_EQ(o.out, "");

  Command null_in = Sh("cat; echo done");
  null_in.stdin_null = true;
  ASSERT_FALSE(process::Run(null_in, &o));
  EXPECT_EQ(o.out, "done\n");
}

TEST(Process, ChildIgnoringStdinDoesNotKillUs) {
  // With SIGPIPE at its default action a write to the closed pipe would end
  // this test program.
  ::signal(SIGPIPE, SIG_DFL);
  Command c;
  c.argv = {"true"};
  c.stdin_data = std::string(8 << 20, 'x');
  Outcome o;
  EXPECT_FALSE(process::Run(c, &o));
  ::signal(SIGPIPE, SIG_IGN);
  EXPECT_FALSE(process::Run(c, &o));
  ::signal(SIGPIPE, SIG_DFL);
}

TEST(Process, ChildStartsWithDefaultSignals) {
  // What this process ignores or blocks, the child does not.
  ::signal(SIGTERM, SIG_IGN);
  sigset_t usr1, old;
  sigemptyset(&usr1);
  sigaddset(&usr1, SIGUSR1);
  pthread_sigmask(SIG_BLOCK, &usr1, &old);
  Outcome o;
  EXPECT_EQ(process::Run(Sh("kill -TERM $$; sleep 5"), &o).Text(), "signal: terminated");
  EXPECT_EQ(process::Run(Sh("kill -USR1 $$; sleep 5"), &o).Text(), "signal: user defined signal 1");
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  ::signal(SIGTERM, SIG_DFL);
}

TEST(Process, TimeoutKills) {
  Command c = Sh("echo started; exec sleep 10");
  c.timeout = 200ms;
  Outcome o;
  auto start = std::chrono::steady_clock::now();
  Error err = process::Run(c, &o);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  EXPECT_EQ(err.Text(), "signal: killed");
  EXPECT_TRUE(o.timed_out);
  EXPECT_EQ(o.exit_code, -1);
  EXPECT_EQ(o.out, "started\n");

  // A descendant holding the output pipe open does not stall the runner.
  Command holder = Sh("sleep 10 & exec sleep 10");
  holder.timeout = 200ms;
  start = std::chrono::steady_clock::now();
  EXPECT_EQ(process::Run(holder, &o).Text(), "signal: killed");
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);

  // A child that closes its output and keeps running is killed at the limit
  // as well, with what it wrote before kept.
  Command closed = Sh("echo before; exec >&- 2>&-; exec sleep 10");
  closed.timeout = 200ms;
  start = std::chrono::steady_clock::now();
  EXPECT_EQ(process::Run(closed, &o).Text(), "signal: killed");
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  EXPECT_TRUE(o.timed_out);
  EXPECT_EQ(o.out, "before\n");

  Command quick = Sh("exit 0");
  quick.timeout = 5s;
  EXPECT_FALSE(process::Run(quick, &o));
  EXPECT_FALSE(o.timed_out);
}

TEST(Process, MissingProgram) {
  Command c;
  c.argv = {"nuv-no-such-program"};
  Outcome o;
  EXPECT_EQ(process::Run(c, &o).Text(), "exec: \"nuv-no-such-program\": executable file not found in $PATH");
  EXPECT_EQ(o.exit_code, -1);
  c.argv = {"/nonexistent/prog"};
  EXPECT_EQ(process::Run(c, &o).Text(), "fork/exec /nonexistent/prog: no such file or directory");
  Command empty;
  EXPECT_TRUE(process::Run(empty, &o));
}

TEST(Process, LookPath) {
  Result<std::string> sh = LookPath("sh");
  ASSERT_TRUE(sh.Ok());
  EXPECT_EQ(sh->front(), '/');
  EXPECT_EQ(*LookPath("/bin/sh"), "/bin/sh");
  EXPECT_EQ(LookPath("/nonexistent/x").error().Text(),
            "exec: \"/nonexistent/x\": stat /nonexistent/x: no such file or directory");
  EXPECT_EQ(LookPath("/").error().Text(), "exec: \"/\": is a directory");

  fixtures::TempDir dir("nuv-lookpath-");
  ASSERT_FALSE(fs::WriteFile(dir / "tool", "#!/bin/sh\n", 0755));
  ASSERT_FALSE(fs::WriteFile(dir / "plain", "", 0644));
  env::Current().getenv = [&](const std::string& name) -> std::optional<std::string> {
    if (name == "PATH") return "/nonexistent:" + dir.Path();
    return std::nullopt;
  };
  EXPECT_EQ(*LookPath("tool"), dir / "tool");
  EXPECT_EQ(LookPath("plain").error().Text(), "exec: \"plain\": executable file not found in $PATH");
  Result<std::string> wd = fs::Getwd();
  ASSERT_EQ(::chdir(dir.Path().c_str()), 0);
  env::Current().getenv = [](const std::string& name) -> std::optional<std::string> {
    if (name == "PATH") return ":/nonexistent";
    return std::nullopt;
  };
  EXPECT_EQ(LookPath("tool").error().Text(),
            "exec: \"tool\": cannot run executable found relative to current directory");
  ASSERT_EQ(::chdir(wd->c_str()), 0);
  env::ResetPlatform();
}

TEST(Process, NoDescriptorLeaks) {
  const int leaky = ::open("/dev/null", O_RDONLY);  // deliberately without O_CLOEXEC
  ASSERT_GE(leaky, 3);
#if defined(__linux__)
  Command c = Sh("ls /proc/$$/fd");
  const std::string want = "0\n1\n2\n";
#else
  // No listing of a process's own descriptors without one of its own: the
  // shell reads from the leaked number instead.
  Command c = Sh("if (: <&" + std::to_string(leaky) + ") 2>/dev/null; then echo open; else echo closed; fi");
  const std::string want = "closed\n";
#endif
  Outcome o;
  ASSERT_FALSE(process::Run(c, &o));
  EXPECT_EQ(o.out, want);
  ::close(leaky);
}

}  // namespace
}  // namespace nuv::process
