// Faults from outside the program, run against the built nuv in a temporary
// HOME: FIFOs and devices where it reads, a full file system, a kill at every
// step of a settings write, and a closed standard error. Every run has a
// generous time limit that only guards against a hang.
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/fs.h"
#include "base/json.h"
#include "base/path.h"
#include "base/text.h"
#include "testutil.h"

namespace nuv {
namespace {

using ::testing::HasSubstr;
using testutil::MustRun;
using testutil::TempHome;

constexpr std::chrono::seconds kHangGuard{30};

struct Call {
  Call(std::vector<std::string> a, std::string in = "", std::string d = "", std::vector<std::string> e = {},
       std::vector<std::string> p = {})
      : args(std::move(a)), stdin_data(std::move(in)), dir(std::move(d)), env(std::move(e)), prefix(std::move(p)) {}
  std::vector<std::string> args;
  std::string stdin_data;
  std::string dir;                  // empty: HOME
  std::vector<std::string> env;     // extra NAME=value entries
  std::vector<std::string> prefix;  // a wrapper (strace, sh) in front of nuv
};

process::Outcome RunGuarded(const TempHome& home, const Call& r) {
  process::Command cmd;
  cmd.argv = r.prefix;
  cmd.argv.push_back(testutil::NuvBinary());
  cmd.argv.insert(cmd.argv.end(), r.args.begin(), r.args.end());
  cmd.dir = r.dir.empty() ? home.Path() : r.dir;
  cmd.env_set = {"HOME=" + home.Path(), "NO_NUV_UPDATE_NOTIFIER=1"};
  cmd.env_set.insert(cmd.env_set.end(), r.env.begin(), r.env.end());
#ifdef NUV_SANITIZED
  // LeakSanitizer cannot run under ptrace: a traced child would fail at exit.
  if (!r.prefix.empty()) cmd.env_set.push_back("ASAN_OPTIONS=detect_leaks=0");
#endif
  cmd.env_unset = {"XDG_CACHE_HOME", "NUV_SPEC_CONTEXT_OFF", "NUV_INSTALL_NO_LOCK", "NUV_GOLINT_DISABLE"};
  if (r.stdin_data.empty()) {
    cmd.stdin_null = true;
  } else {
    cmd.stdin_data = r.stdin_data;
  }
  cmd.out = process::Stream::kCapture;
  cmd.err = process::Stream::kCapture;
  cmd.timeout = kHangGuard;
  process::Outcome res;
  (void)process::Run(cmd, &res);
  return res;
}

std::string Slurp(const std::string& p) {
  std::ifstream f(p, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

// Names in dir starting with prefix, sorted.
std::vector<std::string> NamesWithPrefix(const std::string& dir, const std::string& prefix) {
  std::vector<std::string> out;
  if (auto names = fs::ReadDir(dir)) {
    for (const auto& n : *names) {
      if (text::HasPrefix(n, prefix)) out.push_back(n);
    }
  }
  return out;
}

// An installed nuv: the repo at ~/nuv, projects under ~/projects, a Go
// service at ~/projects/svc in a git work tree.
class Installed {
 public:
  Installed() {
    repo = home / "nuv";
    svc = home / "projects/svc";
    home.Write(".config/orvane-nuv/config.json",
               "{\n  \"project_parent_dir\": " + json::EncodeString(home / "projects") +
                   ",\n  \"repo_path\": " + json::EncodeString(repo) + "\n}\n");
    for (const char* f : {"nuv.yaml", "nuv-mcp/spec-hooks.json", "nuv-mcp/golint-rules.json",
                          "nuv-mcp/wiki/specs/_global/git-workflow.conventions.md",
                          "nuv-mcp/wiki/specs/_global/repo-hygiene.conventions.md", "nuv-mcp/nuv-mcp"}) {
      MustRun(home, {"install", "-D", std::string(NUV_SOURCE_DIR) + "/examples/kit/" + f, repo + "/" + f}, home.Path());
    }
    home.Write("nuv/edit-guard-allowlist.json", "[\"docs/**\"]\n");
    home.Write("nuv/.claude/skill-groups.json", "{\"groups\": []}\n");
    home.Write("projects/svc/main.go", "package main\n\nfunc main() {\n\tpanic(\"x\")\n}\n");
    MustRun(home, {"git", "init", "-q", "-b", "main"}, svc);
  }

  // A hook event with a session of its own, so that no run sees the markers of another.
  std::string Event(const std::string& tool, const std::string& input_member, const std::string& value) {
    json::Record ev;
    ev["session_id"] = "s" + std::to_string(++session_);
    ev["transcript_path"] = home / "t.jsonl";
    ev["cwd"] = svc;
    ev["hook_event_name"] = "PreToolUse";
    ev["tool_name"] = tool;
    ev["tool_input"] = json::Record{{input_member, value}};
    return json::Encode(ev);
  }

  TempHome home;
  std::string repo, svc;

 private:
  int session_ = 0;
};

// ---------------------------------------------------------------------------
// Special files. Every place the program reads holds, in turn, a directory
// (the plain unreadable file), a FIFO without a writer and a link to
// /dev/zero. The special files must give exactly what the directory gives,
// with their own reason in the message, and in time.

enum class Kind { kDirectory, kFifo, kDevice };

void Plant(const std::string& p, Kind kind) {
  ASSERT_FALSE(fs::RemoveAll(p));
  ASSERT_FALSE(fs::MkdirAll(path::Dir(p), 0755));
  switch (kind) {
    case Kind::kDirectory: ASSERT_FALSE(fs::MkdirAll(p, 0755)); break;
    case Kind::kFifo: ASSERT_EQ(mkfifo(p.c_str(), 0644), 0) << p; break;
    case Kind::kDevice: ASSERT_EQ(symlink("/dev/zero", p.c_str()), 0) << p; break;
  }
}

struct Place {
  std::string rel;  // below HOME
  std::vector<std::function<Call(Installed&)>> commands;
};

TEST(SpecialFiles, AreRefusedLikeAnyUnreadableFileWithoutBlocking) {
  auto spec_context = [](Installed& in) {
    return Call{{"hook", "spec-context"}, in.Event("Bash", "command", "git checkout -b bad_name"), in.svc};
  };
  auto spec_inject = [](Installed& in) {
    return Call{{"hook", "spec-context"}, in.Event("Bash", "command", "git status"), in.svc};
  };
  auto guard = [](Installed& in) {
    return Call{{"hook", "guard"}, in.Event("Edit", "file_path", in.svc + "/main.go"), in.svc};
  };
  auto post = [](Installed& in) {
    return Call{{"hook", "go-lint-post"}, in.Event("Write", "file_path", in.svc + "/main.go"), in.svc};
  };
  auto go_lint = [](Installed& in) { return Call{{"go-lint", "main.go"}, "", in.svc}; };
  auto doctor = [](Installed&) { return Call{{"doctor"}}; };
  auto reg_go_lint = [](Installed&) { return Call{{"register-go-lint"}}; };
  auto reg_spec = [](Installed&) { return Call{{"register-spec-context"}}; };
  auto unreg_spec = [](Installed&) { return Call{{"unregister-spec-context"}}; };
  auto reg_mcp = [](Installed&) { return Call{{"register-mcp"}}; };
  auto link_skills = [](Installed&) { return Call{{"link-skills", "--groups", "none"}}; };
  auto notifier = [](Installed&) {
    return Call{{"version"}, "", "", {"NO_NUV_UPDATE_NOTIFIER=", "NUV_REGISTRY_URL=http://127.0.0.1:9"}};
  };

  const std::vector<Place> places = {
      {".config/orvane-nuv/config.json", {spec_context, guard, post, go_lint, reg_mcp, doctor}},
      {".claude/settings.json", {reg_go_lint, reg_spec, unreg_spec, doctor}},
      {".claude.json", {reg_mcp, doctor}},
      {"nuv/nuv-mcp/spec-hooks.json", {spec_context, spec_inject}},
      {"nuv/nuv-mcp/wiki/specs/_global/git-workflow.conventions.md", {spec_context, spec_inject}},
      {"nuv/nuv-mcp/golint-rules.json", {go_lint, post, doctor}},
      {"nuv/edit-guard-allowlist.json", {guard}},
      {"nuv/.claude/skill-groups.json", {link_skills}},
      {".cache/orvane-nuv/release-check.json", {notifier}},
      // A directory named as a go-lint argument stands for the Go files below
      // it; the other kinds as arguments are GoLintArgumentsThatAreNotRegularFiles.
      {"projects/svc/main.go", {post}},
  };

  Installed in;
  // settings.json exists, so the unregister path reads it too.
  in.home.Write(".claude/settings.json", "{}\n");
  for (const Place& place : places) {
    const std::string p = in.home / place.rel;
    const std::string saved = fs::Exists(p) ? Slurp(p) : "";
    for (size_t c = 0; c < place.commands.size(); ++c) {
      std::map<Kind, process::Outcome> got;
      for (Kind kind : {Kind::kDirectory, Kind::kFifo, Kind::kDevice}) {
        Plant(p, kind);
        got[kind] = RunGuarded(in.home, place.commands[c](in));
        EXPECT_FALSE(got[kind].timed_out) << place.rel << " command " << c << " kind " << int(kind);
      }
      const process::Outcome& want = got[Kind::kDirectory];
      for (Kind kind : {Kind::kFifo, Kind::kDevice}) {
        const process::Outcome& o = got[kind];
        const std::string label = place.rel + " command " + std::to_string(c) + " kind " + std::to_string(int(kind));
        auto same = [](const std::string& text) {
          return std::regex_replace(text, std::regex("not a regular file"), "is a directory");
        };
        EXPECT_EQ(o.exit_code, want.exit_code) << label << "\n" << o.err;
        EXPECT_EQ(same(o.out), want.out) << label;
        EXPECT_EQ(same(o.err), want.err) << label;
      }
    }
    ASSERT_FALSE(fs::RemoveAll(p));
    if (!saved.empty()) in.home.Write(place.rel, saved);
  }
}

TEST(SpecialFiles, GoLintArgumentsThatAreNotRegularFiles) {
  Installed in;
  const std::string fifo = in.home / "f.go";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  for (const std::string& arg : {fifo, std::string("/dev/zero")}) {
    process::Outcome o = RunGuarded(in.home, Call{{"go-lint", arg}});
    EXPECT_FALSE(o.timed_out) << arg;
    EXPECT_EQ(o.exit_code, 0) << arg;
    EXPECT_EQ(o.err, "nuv go-lint: read " + arg + ": read " + arg + ": not a regular file\n");
    EXPECT_EQ(o.out, "nuv go-lint: no findings, but not everything was linted: " + arg + "\n");
  }
}

// ---------------------------------------------------------------------------
// Settings writes under faults. The original file is already in the written
// form, so the command's only change is the added hook entry.

// It already holds the empty PreToolUse list that the command leaves behind,
// so one run reaches the text every later run keeps.
const std::string kOriginal =
    "{\n  \"big\": 12345678901234567890,\n  \"hooks\": {\n    \"PreToolUse\": []\n  },\n  \"model\": \"opus\",\n"
    "  \"permissions\": {\n    \"allow\": [\n      \"Bash(ls:*)\"\n    ]\n  }\n}\n";

struct Settings {
  Installed in;
  std::string dir = in.home / ".claude";
  std::string file = dir + "/settings.json";
  std::string final_text;

  Settings() {
    in.home.Write(".claude/settings.json", kOriginal);
    // The result of a run that nothing disturbs.
    process::Outcome o = RunGuarded(in.home, Call{{"register-go-lint"}});
    EXPECT_EQ(o.exit_code, 0) << o.err;
    final_text = Slurp(file);
    EXPECT_NE(final_text, kOriginal);
    EXPECT_THAT(final_text, HasSubstr("\"big\": 12345678901234567890,"));
    Reset();
  }
  void Reset() const {
    for (const auto& n : NamesWithPrefix(dir, "settings.json")) ASSERT_FALSE(fs::RemoveAll(dir + "/" + n));
    in.home.Write(".claude/settings.json", kOriginal);
  }
  std::vector<std::string> Backups() const { return NamesWithPrefix(dir, "settings.json.nuv-backup-"); }
};

// The program's own kind of "backup" (the temporary files of a killed write end in .tmp).
std::vector<std::string> RealBackups(const std::vector<std::string>& names) {
  std::vector<std::string> out;
  for (const auto& n : names) {
    if (!text::HasSuffix(n, ".tmp")) out.push_back(n);
  }
  return out;
}

std::optional<std::string> Strace() {
  if (auto p = process::LookPath("strace")) return *p;
  return std::nullopt;
}

// One command backs settings.json up once, with the bytes from before it,
// and writes nothing when the bytes would not change.
TEST(SettingsWrites, OneBackupPerCommandAndNoWriteWithoutChange) {
  Settings s;
  process::Outcome o = RunGuarded(s.in.home, Call{{"register-go-lint"}});
  ASSERT_EQ(o.exit_code, 0) << o.err;
  auto backups = s.Backups();
  ASSERT_EQ(backups.size(), 1u);
  EXPECT_EQ(Slurp(s.dir + "/" + backups[0]), kOriginal);
  struct stat before {};
  ASSERT_EQ(stat(s.file.c_str(), &before), 0);
  o = RunGuarded(s.in.home, Call{{"register-go-lint"}});
  ASSERT_EQ(o.exit_code, 0) << o.err;
  struct stat after {};
  ASSERT_EQ(stat(s.file.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(s.Backups(), backups);
  EXPECT_EQ(Slurp(s.file), s.final_text);
}

// A symbolic link planted at the lock is refused, and nothing appears at its target.
TEST(SettingsWrites, LockLinkIsRefused) {
  Settings s;
  const std::string target = s.in.home / "planted";
  ASSERT_EQ(symlink(target.c_str(), (s.file + ".lock").c_str()), 0);
  process::Outcome o = RunGuarded(s.in.home, Call{{"register-go-lint"}});
  EXPECT_EQ(o.exit_code, 1);
  EXPECT_THAT(o.out + o.err,
              HasSubstr("open lock " + s.file + ".lock: open " + s.file + ".lock: too many levels of symbolic links"));
  EXPECT_FALSE(fs::Exists(target));
  EXPECT_EQ(Slurp(s.file), kOriginal);
}

// Killed at every file system call of the command, in turn: settings.json is
// always the old or the new text, every backup holds the old text whole, and
// the next run completes.
TEST(SettingsWrites, KillAtEveryStepLeavesWholeFiles) {
  auto strace = Strace();
  if (!strace) GTEST_SKIP() << "strace is not installed: the kill-at-every-step case is not run";
  Settings s;
  const std::vector<std::string> calls = {"openat", "write", "fsync", "rename", "unlink", "fchmod", "close"};
  // How often the command makes each call.
  const std::string log = s.in.home / "strace.log";
  process::Outcome o =
      RunGuarded(s.in.home, Call{{"register-go-lint"},
                                 "",
                                 "",
                                 {},
                                 {*strace, "-f", "-qq", "-o", log, "-e", "trace=" + text::JoinStrings(calls, ",")}});
  ASSERT_EQ(o.exit_code, 0) << o.err;
  std::map<std::string, int> count;
  {
    std::istringstream lines(Slurp(log));
    std::string line;
    while (std::getline(lines, line)) {
      for (const auto& c : calls) {
        if (line.find(c + "(") != std::string::npos && line.find(" " + c + "(") != std::string::npos) ++count[c];
      }
    }
  }
  ASSERT_GT(count["rename"], 0);
  int kills = 0;
  for (const auto& c : calls) {
    for (int n = 1; n <= count[c]; ++n) {
      s.Reset();
      const std::string at = c + " #" + std::to_string(n);
      process::Outcome k =
          RunGuarded(s.in.home, Call{{"register-go-lint"},
                                     "",
                                     "",
                                     {},
                                     {*strace, "-f", "-qq", "-o", "/dev/null", "-e", "trace=" + c, "-e",
                                      "inject=" + c + ":signal=KILL:when=" + std::to_string(n)}});
      ASSERT_FALSE(k.timed_out) << at;
      if (k.exit_code != 0) ++kills;
      const std::string now = Slurp(s.file);
      EXPECT_TRUE(now == kOriginal || now == s.final_text) << at << ":\n" << now;
      for (const auto& b : RealBackups(s.Backups())) EXPECT_EQ(Slurp(s.dir + "/" + b), kOriginal) << at << " " << b;
      EXPECT_LE(RealBackups(s.Backups()).size(), 1u) << at;
      process::Outcome again = RunGuarded(s.in.home, Call{{"register-go-lint"}});
      EXPECT_EQ(again.exit_code, 0) << at << ": " << again.err;
      EXPECT_EQ(Slurp(s.file), s.final_text) << at;
      for (const auto& b : s.Backups()) {
        EXPECT_FALSE(text::HasSuffix(b, ".tmp")) << at << ": leftover " << b;
        EXPECT_EQ(Slurp(s.dir + "/" + b), kOriginal) << at << " " << b;
      }
    }
  }
  EXPECT_GT(kills, 5);
}

// After the rename the directory is flushed too, so a finished command
// survives a power loss.
TEST(SettingsWrites, DirectoryIsSyncedAfterTheRename) {
  auto strace = Strace();
  if (!strace) GTEST_SKIP() << "strace is not installed: the directory-sync case is not run";
  Settings s;
  const std::string log = s.in.home / "strace.log";
  process::Outcome o = RunGuarded(
      s.in.home,
      Call{{"register-go-lint"}, "", "", {}, {*strace, "-f", "-qq", "-y", "-o", log, "-e", "trace=fsync,rename"}});
  ASSERT_EQ(o.exit_code, 0) << o.err;
  const std::string trace = Slurp(log);
  const size_t rename = trace.find("rename(\"" + s.file + ".tmp\", \"" + s.file + "\")");
  ASSERT_NE(rename, std::string::npos) << trace;
  EXPECT_NE(trace.find("fsync(", rename), std::string::npos) << trace;
  EXPECT_NE(trace.find("<" + s.dir + ">)", rename), std::string::npos) << trace;
}

// ---------------------------------------------------------------------------
// SIGINT, SIGTERM or SIGHUP at any step of a write of ~/.claude.json and the
// files written with it (the record, settings.json): the run dies of the
// signal and leaves neither Claude Code's lock directory nor a temporary
// file, so the next writer starts at once.

// Names in dir that end in ".tmp".
std::vector<std::string> TempFiles(const std::string& dir) {
  std::vector<std::string> out;
  for (const auto& n : NamesWithPrefix(dir, "")) {
    if (text::HasSuffix(n, ".tmp")) out.push_back(n);
  }
  return out;
}

TEST(Signals, WritersLeaveNoLockAndNoTemporaryFile) {
  auto strace = Strace();
  if (!strace) GTEST_SKIP() << "strace is not installed: the signal-at-every-step case is not run";
  const std::string original = "{\n  \"mcpServers\": {\n    \"other\": {\n      \"command\": \"x\"\n    }\n  }\n}\n";
  struct Command {
    std::vector<std::string> args;
    bool mcp_registered;  // in the record: doctor --fix puts the member back only then
  };
  const Command commands[] = {{{"register-mcp"}, false}, {{"doctor", "--fix"}, true}};
  // nuv's own calls (its children, git, are not traced).
  const std::vector<std::string> calls = {"mkdir", "write", "fsync", "rename"};
  for (const Command& command : commands) {
    Installed in;
    const std::string name = text::JoinStrings(command.args, " ");
    const std::string config_dir = in.home / ".config/orvane-nuv";
    auto reset = [&] {
      for (const auto& n : NamesWithPrefix(in.home.Path(), ".claude")) ASSERT_FALSE(fs::RemoveAll(in.home / n));
      in.home.Write(".claude.json", original);
      in.home.Write(".config/orvane-nuv/config.json",
                    "{\"project_parent_dir\": " + json::EncodeString(in.home / "projects") +
                        ", \"repo_path\": " + json::EncodeString(in.repo) +
                        ", \"mcp_registered\": " + (command.mcp_registered ? "true" : "false") + "}\n");
    };
    reset();
    const std::string log = in.home / "strace.log";
    process::Outcome o = RunGuarded(
        in.home,
        Call{command.args, "", "", {}, {*strace, "-qq", "-o", log, "-e", "trace=" + text::JoinStrings(calls, ",")}});
    ASSERT_THAT(Slurp(in.home / ".claude.json"), HasSubstr("\"nuv\"")) << name << ": " << o.out << o.err;
    std::map<std::string, int> count;
    std::istringstream lines(Slurp(log));
    for (std::string line; std::getline(lines, line);) {
      for (const auto& c : calls) {
        if (text::HasPrefix(line, c + "(")) ++count[c];
      }
    }
    ASSERT_GT(count["mkdir"], 0) << name;   // Claude Code's lock directory
    ASSERT_GE(count["rename"], 2) << name;  // a backup and the file itself
    for (const char* sig : {"INT", "TERM", "HUP"}) {
      for (const auto& c : calls) {
        for (int n = 1; n <= count[c]; ++n) {
          reset();
          const std::string at = name + ": SIG" + sig + " at " + c + " #" + std::to_string(n);
          process::Outcome k =
              RunGuarded(in.home, Call{command.args,
                                       "",
                                       "",
                                       {},
                                       {*strace, "-qq", "-o", "/dev/null", "-e", "trace=" + c, "-e",
                                        "inject=" + c + ":signal=" + sig + ":when=" + std::to_string(n)}});
          ASSERT_FALSE(k.timed_out) << at;
          EXPECT_EQ(k.exit_code, -1) << at << ": died of the signal";
          EXPECT_FALSE(fs::Lstat(in.home / ".claude.json.lock").Ok()) << at;
          EXPECT_THAT(TempFiles(in.home.Path()), ::testing::IsEmpty()) << at;
          EXPECT_THAT(TempFiles(in.home / ".claude"), ::testing::IsEmpty()) << at;
          EXPECT_THAT(TempFiles(config_dir), ::testing::IsEmpty()) << at;
          const std::string now = Slurp(in.home / ".claude.json");
          EXPECT_TRUE(now == original || now.find("\"nuv\"") != std::string::npos) << at << ":\n" << now;
          // The next writer finds nothing in its way.
          process::Outcome again = RunGuarded(in.home, Call{command.args});
          EXPECT_THAT(again.err, ::testing::Not(HasSubstr("holding the install lock"))) << at;
          EXPECT_THAT(Slurp(in.home / ".claude.json"), HasSubstr("\"nuv\"")) << at;
        }
      }
    }
  }
}

// ---------------------------------------------------------------------------
// A full file system: ~/.claude is a small tmpfs.

class SmallDisk {
 public:
  explicit SmallDisk(const std::string& dir) : dir_(dir) {
    EXPECT_FALSE(fs::MkdirAll(dir, 0755));
#if defined(__linux__)
    mounted_ = mount("tmpfs", dir.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=512k,mode=0755") == 0;
#endif
  }
  ~SmallDisk() {
#if defined(__linux__)
    if (mounted_) umount2(dir_.c_str(), MNT_DETACH);
#endif
  }
  bool Mounted() const { return mounted_; }
  // Fills the file system with 4 KiB files, then frees `pages` of them.
  void FillLeaving(int pages) {
    std::string block(4096, 'f');
    for (int i = 0;; ++i) {
      const std::string p = dir_ + "/filler-" + std::to_string(i);
      int fd = open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (fd < 0) break;
      const bool full = write(fd, block.data(), block.size()) != static_cast<ssize_t>(block.size());
      close(fd);
      if (full) {
        unlink(p.c_str());
        break;
      }
      fillers_.push_back(p);
    }
    for (int i = 0; i < pages && !fillers_.empty(); ++i) {
      unlink(fillers_.back().c_str());
      fillers_.pop_back();
    }
  }
  void Free() {
    for (const auto& p : fillers_) unlink(p.c_str());
    fillers_.clear();
  }

 private:
  std::string dir_;
  bool mounted_ = false;
  std::vector<std::string> fillers_;
};

TEST(FullDisk, FailedWritesLeaveTheBackupsAsTheyWere) {
  if (geteuid() != 0) GTEST_SKIP() << "not root: the full-disk case needs a small tmpfs and is not run";
  Installed in;
  SmallDisk disk(in.home / ".claude");
  if (!disk.Mounted()) GTEST_SKIP() << "cannot mount a tmpfs here: the full-disk case is not run";
  const std::string dir = in.home / ".claude";
  const std::string file = dir + "/settings.json";
  // About ten pages of settings, so the backup and the new text each need that much room.
  const std::string original = "{\n  \"notes\": \"" + std::string(38000, 'n') + "\"\n}\n";
  in.home.Write(".claude/settings.json", original);
  const std::vector<std::string> old = {"settings.json.nuv-backup-20200101T000000.000000001Z",
                                        "settings.json.nuv-backup-20200101T000000.000000002Z",
                                        "settings.json.nuv-backup-20200101T000000.000000003Z"};
  for (const auto& b : old) in.home.Write(".claude/" + b, "good " + b);

  // No room for the backup; then room for the backup but not the new text.
  for (int pages : {2, 12}) {
    disk.FillLeaving(pages);
    process::Outcome o = RunGuarded(in.home, Call{{"register-go-lint"}});
    EXPECT_EQ(o.exit_code, 1) << pages;
    EXPECT_THAT(o.out + o.err, HasSubstr("no space left on device")) << pages;
    EXPECT_EQ(NamesWithPrefix(dir, "settings.json.nuv-backup-"), old) << pages;
    for (const auto& b : old) EXPECT_EQ(Slurp(dir + "/" + b), "good " + b) << pages;
    EXPECT_EQ(Slurp(file), original) << pages;
    EXPECT_FALSE(fs::Exists(file + ".tmp")) << pages;
    disk.Free();
  }

  // Room again: the next success keeps two good backups and adds the original.
  process::Outcome o = RunGuarded(in.home, Call{{"register-go-lint"}});
  ASSERT_EQ(o.exit_code, 0) << o.err;
  auto backups = NamesWithPrefix(dir, "settings.json.nuv-backup-");
  ASSERT_EQ(backups.size(), 3u);
  EXPECT_EQ(backups[0], old[1]);
  EXPECT_EQ(backups[1], old[2]);
  EXPECT_EQ(Slurp(dir + "/" + backups[2]), original);
}

// ---------------------------------------------------------------------------
// A closed standard error: the decision is the exit status, and nothing the
// program meant for standard error ends up in a file it writes.

TEST(ClosedStandardError, ExitStatusesAndFilesStayRight) {
  Installed in;
  in.home.Write(".claude/settings.json", kOriginal);
  const std::vector<Call> calls = {
      Call{{"hook", "guard"}, in.Event("Edit", "file_path", in.svc + "/main.go"), in.svc},
      Call{{"hook", "go-lint-post"}, in.Event("Write", "file_path", in.svc + "/main.go"), in.svc},
      Call{{"register-go-lint"}, "", "", {"NUV_INSTALL_NO_LOCK=1"}},
      Call{{"register-spec-context"}},
      Call{{"go-lint", "--exit-code", "main.go"}, "", in.svc},
  };
  for (const Call& c : calls) {
    const int want = RunGuarded(in.home, c).exit_code;
    Call closed = c;
    closed.prefix = {"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>&-"};
    process::Outcome o = RunGuarded(in.home, closed);
    EXPECT_EQ(o.exit_code, want) << c.args[0] << " " << (c.args.size() > 1 ? c.args[1] : "");
  }
  const std::string now = Slurp(in.home / ".claude/settings.json");
  EXPECT_TRUE(json::Parse(now).Ok()) << now;
  EXPECT_THAT(now, ::testing::Not(HasSubstr("NUV_INSTALL_NO_LOCK")));
  EXPECT_EQ(Slurp(in.home / ".claude/settings.json.lock"), "");
}

}  // namespace
}  // namespace nuv
