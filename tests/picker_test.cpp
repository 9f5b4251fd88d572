// The skill picker in a real terminal: nuv link-skills runs in a tmux pane of
// 80×24, keys are sent with send-keys and the screen is read with capture-pane.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <thread>

#include "base/json.h"
#include "base/process.h"
#include "base/text.h"
#include "testutil.h"

namespace nuv {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using testutil::TempHome;
namespace stdfs = std::filesystem;

constexpr const char* kManifest = R"({"groups":[
  {"id":"core","name":"Core","description":"Core skills","default":true,"skills":["c1","c2","c3"]},
  {"id":"extra","name":"Extra","description":"Extra skills","skills":["e1","e2"]},
  {"id":"wf","name":"Workflows","description":"All workflows","workflows":true}]})";

// A tmux server of its own (private socket) with one 80×24 session.
class Tmux {
 public:
  explicit Tmux(const TempHome& home) : socket_(home / "tmux.sock") {}
  ~Tmux() { Run({"kill-server"}); }

  process::Outcome Run(const std::vector<std::string>& args) const {
    process::Command cmd;
    cmd.argv = {"tmux", "-u", "-S", socket_};
    cmd.argv.insert(cmd.argv.end(), args.begin(), args.end());
#if defined(__APPLE__)
    cmd.env_set = {"LC_ALL=en_US.UTF-8", "TERM=xterm"};  // macOS has no C.UTF-8
#else
    cmd.env_set = {"LC_ALL=C.UTF-8", "TERM=xterm"};
#endif
    cmd.env_unset = {"TMUX"};
    cmd.stdin_null = true;
    cmd.timeout = std::chrono::seconds(10);
    process::Outcome out;
    (void)process::Run(cmd, &out);
    return out;
  }

  bool Start(const std::string& shell_command) const {
    return Run({"new-session", "-d", "-x", "80", "-y", "24", "-s", "t", shell_command}).exit_code == 0;
  }
  std::string Screen() const { return Run({"capture-pane", "-p", "-t", "t"}).out; }
  std::string Display(const std::string& format) const {
    return text::TrimSpace(Run({"display-message", "-p", "-t", "t", format}).out);
  }
  void Keys(const std::vector<std::string>& keys) const {
    std::vector<std::string> args = {"send-keys", "-t", "t"};
    args.insert(args.end(), keys.begin(), keys.end());
    Run(args);
  }
  void Type(const std::string& literal) const { Run({"send-keys", "-t", "t", "-l", literal}); }

  // Polls the screen until it holds the text; true when it did in time.
  bool WaitFor(const std::string& want, std::chrono::seconds limit = std::chrono::seconds(15)) const {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      if (Screen().find(want) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    return false;
  }

 private:
  std::string socket_;
};

class PickerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!process::LookPath("tmux").Ok()) GTEST_SKIP() << "tmux is not installed";
    repo_ = home_ / ".claude/nuv";
    home_.Write(".claude/nuv/nuv.yaml", "name: nuv\n");
    stdfs::create_directories(repo_ + "/nuv-mcp/wiki");
    for (const char* s : {"c1", "c2", "c3", "e1", "e2"}) {
      home_.Write(std::string(".claude/nuv/.claude/skills/") + s + "/SKILL.md",
                  std::string("---\ndescription: Summary of ") + s + ". More text.\n---\n");
    }
    home_.Write(".claude/nuv/.claude/workflows/build.js", "export const meta = { description: 'Builds it.' };\n");
    home_.Write(".claude/nuv/.claude/workflows/ship.js", "export const meta = {};\n");
    home_.Write(".claude/nuv/.claude/skill-groups.json", kManifest);
    // Saved: the core group and the build workflow.
    home_.Write(".config/orvane-nuv/config.json",
                R"({"repo_path":")" + repo_ +
                    R"(","skills_linked":true,"linked_groups":["core"],"linked_workflows":["build"]})");
    tmux_ = std::make_unique<Tmux>(home_);
  }

  // Starts link-skills in the pane; the shell then records the exit status
  // and the terminal modes, and stays so the screen can be read.
  void Start() {
    const std::string cmd = "cd '" + home_.Path() + "' && HOME='" + home_.Path() +
                            "' NO_NUV_UPDATE_NOTIFIER=1 '" NUV_BINARY "' link-skills; s=$?; stty -a > '" +
                            (home_ / "stty.txt") + "'; echo \"exit=$s\"; exec sleep 600";
    ASSERT_TRUE(tmux_->Start(cmd));
    ASSERT_TRUE(tmux_->WaitFor("[1/3] Core (3)")) << tmux_->Screen();
  }
  // Waits for the command to end and returns what it printed.
  std::string Finish() {
    EXPECT_TRUE(tmux_->WaitFor("exit=")) << tmux_->Screen();
    return tmux_->Screen();
  }
  json::Value Record() const {
    auto v = json::Parse(home_.Read(".config/orvane-nuv/config.json"));
    return v.Ok() ? *v : json::Value();
  }
  std::vector<std::string> Links(const std::string& dir) const {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : stdfs::directory_iterator(home_ / dir, ec)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  void ExpectTerminalRestored() const {
    EXPECT_EQ(tmux_->Display("#{alternate_on}"), "0");
    std::ifstream f(home_ / "stty.txt");
    std::string modes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    std::replace(modes.begin(), modes.end(), '\n', ' ');
    for (const char* m : {" icanon", " echo ", " isig", " icrnl", " opost"}) {
      EXPECT_THAT(" " + modes + " ", HasSubstr(m)) << modes;
    }
  }

  TempHome home_;
  std::string repo_;
  std::unique_ptr<Tmux> tmux_;
};

TEST_F(PickerTest, ConfirmingAtOnceKeepsThePrefill) {
  Start();
  const std::string first = tmux_->Screen();
  EXPECT_THAT(first, HasSubstr("Core skills"));
  EXPECT_THAT(first, HasSubstr("Groups: Core (3) · Extra (2) · Workflows (2)"));
  EXPECT_THAT(first, HasSubstr("> [x] c1 — Summary of c1."));
  EXPECT_THAT(first, HasSubstr("[x] c3 — Summary of c3."));
  EXPECT_THAT(first, HasSubstr("→/enter next page"));
  EXPECT_THAT(first, HasSubstr("ctrl+c quit"));
  tmux_->Keys({"Enter"});
  ASSERT_TRUE(tmux_->WaitFor("[2/3] Extra (2)"));
  EXPECT_THAT(tmux_->Screen(), HasSubstr("[ ] e1"));
  tmux_->Keys({"Tab"});
  ASSERT_TRUE(tmux_->WaitFor("[3/3] Workflows (2)"));
  EXPECT_THAT(tmux_->Screen(), HasSubstr("[x] build — Builds it."));
  EXPECT_THAT(tmux_->Screen(), HasSubstr("[ ] ship"));
  tmux_->Keys({"Right"});
  const std::string out = Finish();
  EXPECT_THAT(out, HasSubstr("Linked groups: core\nLinked 3 skills and 1 workflows to ~/.claude/\nexit=0"));
  const auto rec = Record();
  EXPECT_EQ(rec.value("linked_groups", json::Value::array()), json::Value::array({"core"}));
  EXPECT_EQ(rec.value("linked_workflows", json::Value::array()), json::Value::array({"build"}));
  EXPECT_FALSE(rec.contains("linked_skills"));
  EXPECT_THAT(Links(".claude/skills"), ElementsAre("c1", "c2", "c3"));
  EXPECT_THAT(Links(".claude/workflows"), ElementsAre("build.js"));
  ExpectTerminalRestored();
}

// A person at the picker holds up no other command: one that changes the
// record meanwhile goes ahead at once, and the choice is saved beside its
// change.
TEST_F(PickerTest, OtherCommandsGoAheadWhileThePickerIsOpen) {
  home_.Write(".claude/nuv/nuv-mcp/index.js", "");
  Start();
  auto mcp = testutil::RunNuv(home_, {"register-mcp"});
  EXPECT_EQ(mcp.exit_code, 0) << mcp.out << mcp.err;
  EXPECT_THAT(mcp.out + mcp.err, Not(HasSubstr("holding the install lock")));
  EXPECT_EQ(Record().value("mcp_registered", false), true);
  tmux_->Keys({"Down", "Space", "Enter"});  // untick c2
  ASSERT_TRUE(tmux_->WaitFor("[2/3] Extra (2)"));
  tmux_->Keys({"Tab"});
  ASSERT_TRUE(tmux_->WaitFor("[3/3] Workflows (2)"));
  tmux_->Keys({"Right"});
  EXPECT_THAT(Finish(), HasSubstr("exit=0"));
  const auto rec = Record();
  EXPECT_EQ(rec.value("mcp_registered", false), true);
  EXPECT_EQ(rec.value("linked_skills", json::Value::array()), json::Value::array({"c1", "c3"}));
  EXPECT_THAT(Links(".claude/skills"), ElementsAre("c1", "c3"));
}

TEST_F(PickerTest, SpaceAndCtrlAChangeTheResult) {
  Start();
  tmux_->Keys({"Down", "Space"});  // untick c2
  ASSERT_TRUE(tmux_->WaitFor("> [ ] c2"));
  tmux_->Keys({"Enter"});
  ASSERT_TRUE(tmux_->WaitFor("[2/3] Extra"));
  tmux_->Keys({"C-a"});  // tick e1 and e2
  ASSERT_TRUE(tmux_->WaitFor("[x] e2"));
  tmux_->Keys({"BTab"});  // back to page 1: the change is still there
  ASSERT_TRUE(tmux_->WaitFor("[1/3] Core"));
  EXPECT_THAT(tmux_->Screen(), HasSubstr("> [ ] c2"));
  tmux_->Keys({"j", "x", "k", "Right", "Right"});  // untick c3 too
  ASSERT_TRUE(tmux_->WaitFor("[3/3] Workflows"));
  tmux_->Keys({"C-a"});  // build was ticked, ship not: tick both
  ASSERT_TRUE(tmux_->WaitFor("[x] ship"));
  tmux_->Keys({"Left"});
  ASSERT_TRUE(tmux_->WaitFor("[2/3] Extra"));
  tmux_->Keys({"Enter", "Enter"});
  const std::string out = Finish();
  EXPECT_THAT(out, HasSubstr("Linked groups: extra, wf\nLinked 3 skills and 2 workflows to ~/.claude/\nexit=0"));
  const auto rec = Record();
  EXPECT_EQ(rec.value("linked_groups", json::Value::array()), json::Value::array({"extra", "wf"}));
  EXPECT_EQ(rec.value("linked_skills", json::Value::array()), json::Value::array({"c1"}));
  EXPECT_FALSE(rec.contains("linked_workflows"));
  EXPECT_THAT(Links(".claude/skills"), ElementsAre("c1", "e1", "e2"));
  EXPECT_THAT(Links(".claude/workflows"), ElementsAre("build.js", "ship.js"));
}

TEST_F(PickerTest, SlashFiltersThePage) {
  Start();
  tmux_->Keys({"/"});
  tmux_->Type("C2");
  ASSERT_TRUE(tmux_->WaitFor("/ C2"));
  std::string screen = tmux_->Screen();
  EXPECT_THAT(screen, HasSubstr("> [x] c2"));
  EXPECT_THAT(screen, Not(HasSubstr("c1 —")));
  EXPECT_THAT(screen, Not(HasSubstr("c3 —")));
  tmux_->Keys({"Enter", "Space"});  // keep the filter, untick c2
  ASSERT_TRUE(tmux_->WaitFor("> [ ] c2"));
  tmux_->Keys({"Escape"});  // leave the filter: every item again, c2 still unticked
  ASSERT_TRUE(tmux_->WaitFor("[x] c3"));
  screen = tmux_->Screen();
  EXPECT_THAT(screen, HasSubstr("[x] c1"));
  EXPECT_THAT(screen, HasSubstr("[ ] c2"));
  tmux_->Keys({"/"});
  tmux_->Type("zz");
  ASSERT_TRUE(tmux_->WaitFor("no matches"));
  tmux_->Keys({"Escape"});
  ASSERT_TRUE(tmux_->WaitFor("[x] c3"));
  tmux_->Keys({"Enter", "Enter", "Enter"});
  const std::string out = Finish();
  EXPECT_THAT(out, HasSubstr("exit=0"));
  const auto rec = Record();
  EXPECT_EQ(rec.value("linked_skills", json::Value::array()), json::Value::array({"c1", "c3"}));
  EXPECT_THAT(Links(".claude/skills"), ElementsAre("c1", "c3"));
}

TEST_F(PickerTest, CtrlCAbortsWithoutChanges) {
  const std::string before = home_.Read(".config/orvane-nuv/config.json");
  Start();
  tmux_->Keys({"Space", "Enter"});
  ASSERT_TRUE(tmux_->WaitFor("[2/3] Extra"));
  tmux_->Keys({"C-c"});
  const std::string out = Finish();
  EXPECT_THAT(out, HasSubstr("aborted — no changes\nexit=0"));
  EXPECT_EQ(home_.Read(".config/orvane-nuv/config.json"), before);
  EXPECT_FALSE(stdfs::exists(home_ / ".claude/skills"));
  ExpectTerminalRestored();
}

TEST_F(PickerTest, ASignalRestoresTheTerminal) {
  const std::string before = home_.Read(".config/orvane-nuv/config.json");
  Start();
  // The pane runs the shell; nuv is its only child.
  const std::string shell = tmux_->Display("#{pane_pid}");
#if defined(__linux__)
  std::ifstream children("/proc/" + shell + "/task/" + shell + "/children");
#else
  process::Command list;
  list.argv = {"pgrep", "-P", shell};
  process::Outcome listed;
  (void)process::Run(list, &listed);
  std::istringstream children(listed.out);
#endif
  int pid = 0;
  ASSERT_TRUE(children >> pid) << "no child of the pane's shell";
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  const std::string out = Finish();
  EXPECT_THAT(out, HasSubstr("exit=143"));
  EXPECT_EQ(home_.Read(".config/orvane-nuv/config.json"), before);
  ExpectTerminalRestored();
}

}  // namespace
}  // namespace nuv
