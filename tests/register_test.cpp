// register-mcp, register-go-lint, register-spec-context and
// unregister-spec-context run as the built program in a throw-away HOME.
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/fs.h"
#include "base/json.h"
#include "base/path.h"
#include "base/text.h"
#include "testutil.h"

namespace nuv::testutil {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;

const std::string kNotInitialized = "nuv not initialized \xE2\x80\x94 run `nuv init` first";
const std::string kRefused =
    "MCP entry does not match a nuv-cli-generated shape; refusing to overwrite. Inspect ~/.claude.json manually or "
    "re-run with --force.";

json::Value J(const std::string& text) {
  auto v = json::Parse(text);
  EXPECT_TRUE(v) << text;
  return v ? *v : json::Value();
}

std::string RealBinary() {
  char buf[PATH_MAX];
  const std::string bin = testutil::NuvBinary();
  return realpath(bin.c_str(), buf) != nullptr ? std::string(buf) : bin;
}

RunOptions Env(std::vector<std::string> entries) {
  RunOptions o;
  o.env_set = std::move(entries);
  return o;
}

std::vector<std::string> Backups(const TempHome& home, const std::string& rel) {
  std::vector<std::string> out;
  const std::string dir = path::Dir(home / rel);
  const std::string prefix = path::Base(rel) + ".nuv-backup-";
  if (auto names = fs::ReadDir(dir)) {
    for (const auto& n : *names) {
      if (text::HasPrefix(n, prefix)) out.push_back(n);
    }
  }
  return out;
}

// A HOME holding an installed nuv repo at ~/kit with an executable
// nuv-mcp/nuv-mcp, and config.json naming it.
struct Installed {
  TempHome home;
  std::string repo = home / "kit";
  Installed() {
    home.Write("kit/nuv.yaml", "name: kit\n");
    home.Write("kit/nuv-mcp/nuv-mcp", "#!/bin/sh\n");
    chmod((home / "kit/nuv-mcp/nuv-mcp").c_str(), 0755);
    SetRepo(repo);
  }
  void SetRepo(const std::string& r) const {
    home.Write(".config/orvane-nuv/config.json", "{\n  \"repo_path\": " + json::EncodeString(r) + "\n}\n");
  }
  std::string Script(const std::string& r) const {
    return "cd '" + r + "' && exec '" + r + "/nuv-mcp/nuv-mcp' serve --config nuv.yaml";
  }
  json::Value Entry() const { return J(home.Read(".claude.json"))["mcpServers"]["nuv"]; }
  json::Value Record() const { return J(home.Read(".config/orvane-nuv/config.json")); }
  void WriteEntry(const std::string& entry_json) const {
    home.Write(".claude.json",
               R"({"theme": "dark", "mcpServers": {"other": {"command": "x"}, "nuv": )" + entry_json + "}}");
  }
};

struct Expect {
  std::string status;
  std::string message;
  int exit_code;
};

void ExpectMCP(const Installed& in, const std::vector<std::string>& extra, const Expect& want) {
  std::vector<std::string> args = {"register-mcp", "--json"};
  args.insert(args.end(), extra.begin(), extra.end());
  process::Outcome json_run = RunNuv(in.home, args);
  EXPECT_EQ(json_run.out, json::Encode(json::Record{{"status", want.status}, {"message", want.message}}) + "\n");
  EXPECT_EQ(json_run.err, "");
  EXPECT_EQ(json_run.exit_code, want.exit_code);
}

TEST(RegisterMCP, WithoutAnInstallationReportsOneErrorLine) {
  TempHome home;
  process::Outcome r = RunNuv(home, {"register-mcp", "--json"});
  EXPECT_EQ(r.out, "{\"status\":\"error\",\"message\":\"" + kNotInitialized + "\"}\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.exit_code, 1);

  r = RunNuv(home, {"register-mcp"});
  EXPECT_EQ(r.out, kNotInitialized + "\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.exit_code, 1);

  home.Write(".config/orvane-nuv/config.json", "{\"repo_path\": \"\"}\n");
  EXPECT_EQ(RunNuv(home, {"register-mcp"}).out, kNotInitialized + "\n");
  EXPECT_FALSE(fs::Exists(home / ".claude.json"));
}

TEST(RegisterMCP, TwiceRegistersThenFindsNothingToDo) {
  Installed in;
  process::Outcome first = RunNuv(in.home, {"register-mcp"});
  EXPECT_EQ(first.out, "Registered MCP entry.\n");
  EXPECT_EQ(first.exit_code, 0);
  EXPECT_EQ(in.Entry(), J(R"({"command": "/bin/sh", "args": ["-c", )" + json::EncodeString(in.Script(in.repo)) +
                          R"(], "cwd": )" + json::EncodeString(in.repo) + "}"));
  EXPECT_THAT(in.home.Read(".claude.json"), HasSubstr("\\u0026\\u0026 exec"));
  EXPECT_EQ(in.Record()["mcp_registered"], true);

  auto before = fs::Stat(in.home / ".claude.json");
  in.SetRepo(in.repo);  // mcp_registered back to false: an already-new run must not touch the record either
  process::Outcome second = RunNuv(in.home, {"register-mcp"});
  EXPECT_EQ(second.out, "MCP already registered with new shape; nothing to do.\n");
  EXPECT_EQ(second.exit_code, 0);
  auto after = fs::Stat(in.home / ".claude.json");
  EXPECT_EQ(before->mtime.tv_sec, after->mtime.tv_sec);
  EXPECT_EQ(before->mtime.tv_nsec, after->mtime.tv_nsec);
  EXPECT_THAT(Backups(in.home, ".claude.json"), IsEmpty());
  EXPECT_FALSE(in.Record().contains("mcp_registered"));
}

TEST(RegisterMCP, DecisionTable) {
  struct Row {
    std::string name;
    std::string entry;  // the existing mcpServers.nuv; "" for none
    std::vector<std::string> flags;
    Expect want;
    bool written;
  };
  const std::string r = "@R@";
  const std::vector<Row> rows = {
      {"forced over a foreign member",
       R"({"command": "npx", "args": ["nuv-server"]})",
       {"--force"},
       {"forced", "Forcibly re-registered MCP entry with new shell-wrapper shape.", 0},
       true},
      {"forced over a current member",
       R"({"command": "/bin/sh", "args": ["-c", "cd '@R@' && exec x"]})",
       {"--force"},
       {"forced", "Forcibly re-registered MCP entry with new shell-wrapper shape.", 0},
       true},
      {"already new, other executable",
       R"({"command": "/bin/sh", "args": ["-c", "cd '@R@' && exec '/elsewhere/srv'"]})",
       {},
       {"already-new", "MCP already registered with new shape; nothing to do.", 0},
       false},
      {"stale path",
       R"({"command": "/bin/sh", "args": ["-c", "cd '/old/repo' && exec x"], "env": {"A": "1"}})",
       {},
       {"already-new-stale-path", "Migrated stale shell-wrapper entry to current repo path.", 0},
       true},
      {"foreign npx", R"({"command": "npx", "args": ["nuv-server"]})", {}, {"refused", kRefused, 1}, false},
      {"sh without -c", R"({"command": "/bin/sh", "args": ["-e", "x"]})", {}, {"refused", kRefused, 1}, false},
      {"legacy of another repo", R"({"command": "/old/repo/nuv-mcp/nuv-mcp"})", {}, {"refused", kRefused, 1}, false},
      {"non-string command", R"({"command": 7, "args": "x"})", {}, {"refused", kRefused, 1}, false},
      {"legacy executable",
       R"({"command": "@R@/nuv-mcp/bin/nuv", "args": ["serve"], "type": "stdio"})",
       {},
       {"migrated", "Migrated MCP entry to new shell-wrapper shape.", 0},
       true},
      {"legacy node",
       R"({"command": "node", "args": ["/anything/nuv-mcp/index.js"]})",
       {},
       {"migrated", "Migrated MCP entry to new shell-wrapper shape.", 0},
       true},
      {"member not an object", R"("text")", {}, {"registered", "Registered MCP entry.", 0}, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Installed in;
    std::string entry = row.entry;
    for (size_t at; (at = entry.find(r)) != std::string::npos;) entry.replace(at, r.size(), in.repo);
    in.WriteEntry(entry);
    const std::string before = in.home.Read(".claude.json");
    ExpectMCP(in, row.flags, row.want);
    json::Value doc = J(in.home.Read(".claude.json"));
    if (row.written) {
      EXPECT_EQ(in.Entry(), J(R"({"command": "/bin/sh", "args": ["-c", )" + json::EncodeString(in.Script(in.repo)) +
                              R"(], "cwd": )" + json::EncodeString(in.repo) + "}"));
      EXPECT_EQ(doc["theme"], "dark");
      EXPECT_EQ(doc["mcpServers"]["other"], J(R"({"command": "x"})"));
      EXPECT_EQ(Backups(in.home, ".claude.json").size(), 1u);
      EXPECT_EQ(in.Record()["mcp_registered"], true);
    } else {
      EXPECT_EQ(in.home.Read(".claude.json"), before);
      EXPECT_THAT(Backups(in.home, ".claude.json"), IsEmpty());
      EXPECT_FALSE(in.Record().contains("mcp_registered"));
    }
  }
}

TEST(RegisterMCP, RegistersWhenTheFileIsMissingOrHoldsNoMember) {
  for (const char* content : {"", "{}", R"({"mcpServers": {}})"}) {
    Installed in;
    if (*content != '\0') in.home.Write(".claude.json", content);
    ExpectMCP(in, {}, {"registered", "Registered MCP entry.", 0});
    EXPECT_EQ(in.Entry()["cwd"], in.repo);
  }
}

TEST(RegisterMCP, InvalidJSONFileIsReportedAsAWriteError) {
  Installed in;
  in.home.Write(".claude.json", "{broken");
  ExpectMCP(
      in, {},
      {"error",
       in.home / ".claude.json" + ": invalid JSON: invalid character 'b' looking for beginning of object key string",
       1});
  EXPECT_EQ(in.home.Read(".claude.json"), "{broken");
}

TEST(RegisterMCP, MCPServersOfAnotherKindIsNeverOverwritten) {
  const std::vector<std::vector<std::string>> flag_sets = {{}, {"--force"}};
  for (const auto& flags : flag_sets) {
    Installed in;
    in.home.Write(".claude.json", R"({"mcpServers": ["x"]})");
    ExpectMCP(
        in, flags,
        {"error", "~/.claude.json::mcpServers exists but is not an object \xE2\x80\x94 refusing to overwrite", 1});
    EXPECT_EQ(in.home.Read(".claude.json"), R"({"mcpServers": ["x"]})");
  }
}

TEST(RegisterMCP, RepoChecksComeBeforeAnyRead) {
  {
    Installed in;
    ASSERT_EQ(symlink(in.repo.c_str(), (in.home / "link").c_str()), 0);
    in.SetRepo(in.home / "link");
    ExpectMCP(in, {"--force"}, {"error", "repo path not a regular directory (symlinks rejected)", 1});
  }
  {
    Installed in;
    in.SetRepo(in.home / "gone");
    ExpectMCP(in, {},
              {"error", "repo path not accessible: lstat " + in.home / "gone" + ": no such file or directory", 1});
  }
  {
    Installed in;
    in.SetRepo(in.home / "kit/nuv.yaml");
    ExpectMCP(in, {}, {"error", "repo path is not a directory", 1});
  }
  {
    Installed in;
    ASSERT_FALSE(fs::Remove(in.repo + "/nuv.yaml"));
    ExpectMCP(in, {}, {"error", "nuv repo at " + in.repo + " looks invalid (nuv.yaml missing)", 1});
    EXPECT_FALSE(fs::Exists(in.home / ".claude.json"));
  }
}

TEST(RegisterMCP, EntryPointsAndMissingEntryPoint) {
  {
    Installed in;
    chmod((in.repo + "/nuv-mcp/nuv-mcp").c_str(), 0644);
    in.home.Write("kit/nuv-mcp/index.js", "");
    ExpectMCP(in, {}, {"registered", "Registered MCP entry.", 0});
    EXPECT_EQ(in.Entry()["args"][1],
              "cd '" + in.repo + "' && exec node '" + in.repo + "/nuv-mcp/index.js' serve --config nuv.yaml");
  }
  {
    Installed in;
    ASSERT_FALSE(fs::Remove(in.repo + "/nuv-mcp/nuv-mcp"));
    ExpectMCP(in, {}, {"error", "nuv-mcp entry point not found in " + in.repo, 1});
    EXPECT_FALSE(fs::Exists(in.home / ".claude.json"));
    EXPECT_FALSE(in.Record().contains("mcp_registered"));
  }
}

TEST(RegisterMCP, StalePathAfterTheRepoMoved) {
  Installed in;
  ASSERT_EQ(RunNuv(in.home, {"register-mcp"}).exit_code, 0);
  std::string moved = in.home / "moved it's";
  std::filesystem::rename(in.repo, moved);
  in.SetRepo(moved);
  ExpectMCP(in, {}, {"already-new-stale-path", "Migrated stale shell-wrapper entry to current repo path.", 0});
  const std::string q = "'" + in.home.Path() + "/moved it'\\''s";
  EXPECT_EQ(in.Entry()["args"][1], "cd " + q + "' && exec " + q + "/nuv-mcp/nuv-mcp' serve --config nuv.yaml");
  EXPECT_EQ(in.Entry()["cwd"], moved);
  ExpectMCP(in, {}, {"already-new", "MCP already registered with new shape; nothing to do.", 0});
}

// ---- hook registration ----

std::string SettingsPath(const TempHome& home) { return home / ".claude/settings.json"; }

// ~/.claude.json is locked as Claude Code locks it: the lock file an earlier
// nuv left goes at the first run, a lock directory Claude Code holds is waited
// for, and no lock is left behind.
TEST(RegisterMCP, TakesClaudeCodesLockOnClaudeJSON) {
  Installed in;
  const std::string lock = in.home / ".claude.json.lock";
  in.home.Write(".claude.json", R"({"theme": "dark"})");
  in.home.Write(".claude.json.lock", "");
  process::Outcome r = RunNuv(in.home, {"register-mcp"});
  EXPECT_EQ(r.out, "Registered MCP entry.\n");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_FALSE(fs::Lstat(lock).Ok());

  // Claude Code saving its configuration: it holds the directory for a while.
  in.home.Write(".claude.json", R"({"theme": "dark"})");
  ASSERT_EQ(mkdir(lock.c_str(), 0755), 0);
  process::Command rmdir_later;
  rmdir_later.argv = {"/bin/sh", "-c", "sleep 0.5; rmdir \"$0\"", lock};
  rmdir_later.out = process::Stream::kDiscard;
  std::thread host([&] {
    process::Outcome o;
    (void)process::Run(rmdir_later, &o);
  });
  r = RunNuv(in.home, {"register-mcp"});
  host.join();
  EXPECT_EQ(r.out, "Registered MCP entry.\n") << r.err;
  EXPECT_EQ(J(in.home.Read(".claude.json"))["theme"], "dark");
  EXPECT_FALSE(fs::Lstat(lock).Ok());
}

// Files kept in a dotfiles repository and linked into place stay linked: the
// change lands in the linked file, beside which the backups are made.
TEST(RegisterMCP, WritesThroughDotfilesLinks) {
  Installed in;
  in.home.Write("dotfiles/claude.json", R"({"theme": "dark"})");
  in.home.Write("dotfiles/nuv-config.json", in.home.Read(".config/orvane-nuv/config.json"));
  ASSERT_FALSE(fs::Symlink("dotfiles/claude.json", in.home / ".claude.json"));
  ASSERT_FALSE(fs::Remove(in.home / ".config/orvane-nuv/config.json"));
  ASSERT_FALSE(fs::Symlink(in.home / "dotfiles/nuv-config.json", in.home / ".config/orvane-nuv/config.json"));
  process::Outcome r = RunNuv(in.home, {"register-mcp"});
  EXPECT_EQ(r.out, "Registered MCP entry.\n") << r.err;
  EXPECT_TRUE(fs::Lstat(in.home / ".claude.json")->is_symlink);
  EXPECT_TRUE(fs::Lstat(in.home / ".config/orvane-nuv/config.json")->is_symlink);
  EXPECT_EQ(J(in.home.Read("dotfiles/claude.json"))["theme"], "dark");
  EXPECT_TRUE(J(in.home.Read("dotfiles/claude.json"))["mcpServers"].contains("nuv"));
  EXPECT_EQ(J(in.home.Read("dotfiles/nuv-config.json"))["mcp_registered"], true);
  EXPECT_EQ(Backups(in.home, "dotfiles/claude.json").size(), 1u);
  EXPECT_THAT(Backups(in.home, ".claude.json"), IsEmpty());

  // A dangling link is refused and left as it is.
  ASSERT_FALSE(fs::Remove(in.home / "dotfiles/claude.json"));
  r = RunNuv(in.home, {"register-mcp", "--force"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_THAT(r.out + r.err,
              HasSubstr(in.home / ".claude.json" + " is a dangling symbolic link (to dotfiles/claude.json)"));
  EXPECT_EQ(*fs::Readlink(in.home / ".claude.json"), "dotfiles/claude.json");
  EXPECT_FALSE(fs::Exists(in.home / "dotfiles/claude.json"));
}

TEST(RegisterHooks, SpecContextOnAFreshHome) {
  TempHome home;
  process::Outcome r = RunNuv(home, {"register-spec-context"});
  EXPECT_EQ(r.out, "Orvane spec-context hook registered in " + SettingsPath(home) + "\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(J(home.Read(".claude/settings.json")),
            J(R"({"hooks": {"PreToolUse": [{"matcher": "Bash|Edit|Write|MultiEdit", "hooks": [
                {"type": "command", "command": )" +
              json::EncodeString(RealBinary() + " hook spec-context") +
              R"(}]}], "SessionStart": [{"matcher": "compact", "hooks": [{"type": "command", "command": )" +
              json::EncodeString(RealBinary() + " hook session-start") + "}]}]}}"));
  EXPECT_THAT(Backups(home, ".claude/settings.json"), IsEmpty());
  struct stat st {};
  ASSERT_EQ(stat(SettingsPath(home).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
}

TEST(RegisterHooks, GoLintTwiceKeepsOneEntryAndRemovesRetiredOnes) {
  TempHome home;
  home.Write(".claude/settings.json", R"({"hooks": {
    "PreToolUse": [
      {"matcher": "Edit|Write|MultiEdit", "hooks": [{"type": "command", "command": "/old/nuv hook go-lint"}]},
      {"matcher": "Edit", "hooks": [{"type": "command", "command": "/old/nuv hook go-rules"}, {"type": "command", "command": "mine"}]}
    ],
    "PostToolUse": [
      {"matcher": "Edit|Write|MultiEdit", "hooks": [{"type": "command", "command": "fmt"}, {"type": "command", "command": "/old/path/nuv hook go-lint-post"}]}
    ]}})");
  process::Outcome r = RunNuv(home, {"register-go-lint", "--json"});
  EXPECT_EQ(r.out, "{\"status\":\"registered\",\"message\":\"Orvane Go lint post hook registered in " +
                       SettingsPath(home) + "\"}\n");
  EXPECT_EQ(r.exit_code, 0);
  ASSERT_EQ(RunNuv(home, {"register-go-lint"}).exit_code, 0);
  const std::string cmd = json::EncodeString(RealBinary() + " hook go-lint-post");
  EXPECT_EQ(J(home.Read(".claude/settings.json")), J(R"({"hooks": {
    "PreToolUse": [{"matcher": "Edit", "hooks": [{"type": "command", "command": "mine"}]}],
    "PostToolUse": [
      {"matcher": "Edit|Write|MultiEdit", "hooks": [{"type": "command", "command": "fmt"}]},
      {"matcher": "Edit|Write|MultiEdit", "hooks": [
        {"type": "command", "command": )" + cmd + R"J(, "if": "Edit(**/*.go)"},
        {"type": "command", "command": )J" + cmd + R"J(, "if": "Write(**/*.go)"},
        {"type": "command", "command": )J" + cmd + R"J(, "if": "MultiEdit(**/*.go)"}]}]}})J"));
  // The first command backs the file up once, before its first write; the
  // second finds nothing to change and writes nothing.
  EXPECT_EQ(Backups(home, ".claude/settings.json").size(), 1u);
}

TEST(RegisterHooks, UnregisterSpecContext) {
  TempHome home;
  process::Outcome r = RunNuv(home, {"unregister-spec-context", "--json"});
  EXPECT_EQ(r.out, "{\"status\":\"unregistered\",\"message\":\"Orvane spec-context hook removed from " +
                       SettingsPath(home) + "\"}\n");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_FALSE(fs::Exists(home / ".claude"));

  home.Write(".claude/settings.json", R"({"hooks": {"PreToolUse": [
    {"matcher": "Edit|Write", "hooks": [{"type": "command", "command": "nuv hook spec-context"}]},
    {"matcher": "Bash", "hooks": []}]}, "model": "x"})");
  ASSERT_EQ(RunNuv(home, {"register-spec-context"}).exit_code, 0);
  r = RunNuv(home, {"unregister-spec-context"});
  EXPECT_EQ(r.out, "Orvane spec-context hook removed from " + SettingsPath(home) + "\n");
  EXPECT_EQ(J(home.Read(".claude/settings.json")), J(R"({"hooks": {"PreToolUse": []}, "model": "x"})"));

  home.Write(".claude/settings.json", "[1,2]");
  r = RunNuv(home, {"unregister-spec-context", "--json"});
  EXPECT_EQ(r.out, json::Encode(json::Record{
                       {"status", "error"},
                       {"message", SettingsPath(home) + ": invalid JSON: json: cannot unmarshal "
                                                        "array into Go value of type map[string]interface {}"}}) +
                       "\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(home.Read(".claude/settings.json"), "[1,2]");
}

// A copy of the program at dir/name (dir created), for executable-path tests.
std::string CopyBinary(const std::string& dir, const std::string& name) {
  std::filesystem::create_directories(dir);
  std::string to = dir + "/" + name;
  std::filesystem::copy_file(NUV_BINARY, to, std::filesystem::copy_options::overwrite_existing);
  chmod(to.c_str(), 0755);
  return to;
}

// A scratch directory beside the build's executable, outside the temporary directory.
struct BuildScratch {
  std::string path = path::Dir(RealBinary()) + "/register-test-" + std::to_string(getpid());
  ~BuildScratch() { std::filesystem::remove_all(path); }
};

TEST(RegisterHooks, RefusesExecutablesThatWillNotSurvive) {
  TempHome home;
  BuildScratch scratch;
  struct Case {
    std::string exe;
    std::vector<std::string> env;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {CopyBinary(home / "x", "nuv"), {}, "temp-dir binary will not survive cleanup"},
      {CopyBinary(scratch.path, "nuv.test"), {}, "go-test binary"},
      {CopyBinary(scratch.path, "nuv"),
       {"TMPDIR=" + path::Dir(scratch.path)},
       "temp-dir binary will not survive cleanup"},
  };
  for (const Case& c : cases) {
    for (const char* command : {"register-go-lint", "register-spec-context"}) {
      process::Command cmd;
      cmd.argv = {c.exe, command, "--json"};
      cmd.dir = home.Path();
      cmd.env_set = {"HOME=" + home.Path(), "NO_NUV_UPDATE_NOTIFIER=1"};
      cmd.env_set.insert(cmd.env_set.end(), c.env.begin(), c.env.end());
      cmd.stdin_null = true;
      cmd.err = process::Stream::kCapture;
      process::Outcome r;
      (void)process::Run(cmd, &r);
      EXPECT_EQ(r.out, json::Encode(json::Record{
                           {"status", "error"},
                           {"message", "refusing to register " + c.exe + " as a hook command: " + c.reason}}) +
                           "\n");
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(r.exit_code, 1);
    }
  }
  EXPECT_FALSE(fs::Exists(home / ".claude"));
}

TEST(RegisterHooks, RelativeTMPDIRRefusesNothing) {
  TempHome home;
  process::Outcome r = RunNuv(home, {"register-spec-context"}, Env({"TMPDIR=work"}));
  EXPECT_EQ(r.exit_code, 0) << r.out;
}

TEST(RegisterHooks, UnusualExecutablePathIsQuotedAndRuns) {
  TempHome home;
  BuildScratch scratch;
  std::string exe = CopyBinary(scratch.path + "/my tools", "nuv");
  process::Command cmd;
  cmd.argv = {exe, "register-spec-context"};
  cmd.dir = home.Path();
  cmd.env_set = {"HOME=" + home.Path(), "NO_NUV_UPDATE_NOTIFIER=1"};
  cmd.stdin_null = true;
  process::Outcome r;
  ASSERT_FALSE(process::Run(cmd, &r)) << r.out;
  json::Value doc = J(home.Read(".claude/settings.json"));
  const std::string command = doc["hooks"]["PreToolUse"][0]["hooks"][0]["command"];
  EXPECT_EQ(command, "'" + exe + "' hook spec-context");

  // The shell runs the command as written; --help shows that it reached the program.
  process::Command sh;
  sh.argv = {"/bin/sh", "-c", command + " --help"};
  sh.stdin_null = true;
  process::Outcome out;
  EXPECT_FALSE(process::Run(sh, &out));
  EXPECT_THAT(out.out, HasSubstr("spec-context"));
}

TEST(RegisterHooks, LockBypassWarnsOncePerMutation) {
  TempHome home;
  process::Outcome r = RunNuv(home, {"register-go-lint"}, Env({"NUV_INSTALL_NO_LOCK=1"}));
  EXPECT_EQ(r.exit_code, 0);
  // A fresh HOME has no settings file: the two removals change nothing, the injection warns once.
  EXPECT_EQ(r.err,
            "nuv: NUV_INSTALL_NO_LOCK=1 \xE2\x80\x94 skipping advisory lock (concurrent installs may corrupt JSON)\n");
  EXPECT_FALSE(fs::Exists(home / ".claude/settings.json.lock"));
}

}  // namespace
}  // namespace nuv::testutil
