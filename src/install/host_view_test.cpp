#include "install/host_view.h"

#include <gtest/gtest.h>

namespace nuv::install {
namespace {

json::Value Doc(const std::string& text) { return json::Parse(text).value(); }

// A PreToolUse group holding one entry.
std::string Pre(const std::string& entry) {
  return R"({"hooks":{"PreToolUse":[{"matcher":"Bash","hooks":[)" + entry + "]}]}}";
}

TEST(HostSettingsProblems, TheEntryShapeTheHostEnforces) {
  struct Case {
    std::string doc;
    std::string where, reason;  // empty where: no problem
    const char* effect;
  };
  const std::string e = "hooks.PreToolUse.0.hooks.0";
  const Case cases[] = {
      {Pre(R"({"type":"command","command":"x"})"), "", "", nullptr},
      {Pre(R"({"type":"command","command":"x","timeout":5,"async":true,"once":false,"statusMessage":"s",)"
           R"j("if":"Bash(git *)","shell":"bash","args":["-c"],"extra":1})j"),
       "", "", nullptr},
      {Pre(R"({"type":"command","command":""})"), "", "", nullptr},  // the host loads it and runs nothing
      {Pre(R"({"type":"command","command":"x","timeout":1.5})"), "", "", nullptr},
      {Pre(R"({"type":"prompt","prompt":"p"})"), "", "", nullptr},
      {Pre(R"({"type":"agent","prompt":"p","model":"m"})"), "", "", nullptr},
      {Pre(R"({"type":"http","url":"http://127.0.0.1:9/"})"), "", "", nullptr},
      {Pre(R"({"type":"mcp_tool","server":"s","tool":"t"})"), "", "", nullptr},
      {R"({"hooks":{"PreToolUse":[{"hooks":[{"type":"command","command":"x"}]}]}})", "", "", nullptr},
      {R"({"hooks":{"PreToolUse":[{"matcher":"Bash","hooks":[]}],"PostToolUse":[]}})", "", "", nullptr},
      {R"({"disableAllHooks":false})", "", "", nullptr},
      {Pre(R"({"type":"command","command":"x","timeout":"5"})"), e, "timeout is not a number", kFileDropped},
      {Pre(R"({"type":"command","command":"x","timeout":null})"), e, "timeout is not a number", kFileDropped},
      {Pre(R"({"type":"command","command":"x","timeout":0})"), e, "timeout is not above 0", kFileDropped},
      {Pre(R"({"type":"command","command":"x","timeout":-1})"), e, "timeout is not above 0", kFileDropped},
      {Pre(R"({"command":"x"})"), e, "hook entry has no type", kFileDropped},
      {Pre(R"({"type":"shell","command":"x"})"), e, R"(unknown type "shell")", kFileDropped},
      {Pre(R"({"type":"Command","command":"x"})"), e, R"(unknown type "Command")", kFileDropped},
      {Pre(R"({"type":1,"command":"x"})"), e, "type is not a string", kFileDropped},
      {Pre(R"({"type":"command"})"), e, "no command", kFileDropped},
      {Pre(R"({"type":"command","command":5})"), e, "command is not a string", kFileDropped},
      {Pre(R"({"type":"command","command":"x","async":"yes"})"), e, "async is not true or false", kFileDropped},
      {Pre(R"({"type":"command","command":"x","once":"true"})"), e, "once is not true or false", kFileDropped},
      {Pre(R"({"type":"command","command":"x","statusMessage":5})"), e, "statusMessage is not a string", kFileDropped},
      {Pre(R"({"type":"command","command":"x","if":5})"), e, "if is not a string", kFileDropped},
      {Pre(R"({"type":"command","command":"x","shell":"fish"})"), e, R"(shell is not "bash" or "powershell")",
       kFileDropped},
      {Pre(R"({"type":"command","command":"x","args":"-c"})"), e, "args is not a list", kFileDropped},
      {Pre(R"({"type":"command","command":"x","args":[1]})"), e, "args holds a value that is not a string",
       kFileDropped},
      {Pre(R"({"type":"prompt"})"), e, "no prompt", kFileDropped},
      {Pre(R"({"type":"http"})"), e, "no url", kFileDropped},
      {Pre(R"({"type":"mcp_tool","server":"s"})"), e, "no tool", kFileDropped},
      {Pre(R"("x")"), e, "hook entry is not an object", kFileDropped},
      {R"({"hooks":{"PreToolUse":[{"matcher":5,"hooks":[]}]}})", "hooks.PreToolUse.0", "matcher is not a string",
       kFileDropped},
      {R"({"hooks":{"PreToolUse":[{"matcher":"Bash"}]}})", "hooks.PreToolUse.0", "hooks is not a list of hook entries",
       kFileDropped},
      {R"({"hooks":{"PreToolUse":["Bash"]}})", "hooks.PreToolUse.0", "matcher group is not an object", kFileDropped},
      {R"({"hooks":{"PreToolUse":{}}})", "hooks.PreToolUse", "not a list of matcher groups", kFileDropped},
      {R"({"hooks":{"PreToolUse":null}})", "hooks.PreToolUse", "not a list of matcher groups", kPartSkipped},
      {R"({"hooks":{"PermissionRequest":[{"hooks":[{"type":"command","command":"x","timeout":"5"}]}]}})",
       "hooks.PermissionRequest.0.hooks.0", "timeout is not a number", kFileDropped},
      // Elsewhere the host skips the part and loads the rest.
      {R"({"hooks":{"PostToolUse":[{"hooks":[{"type":"command","command":"x","timeout":"5"}]}]}})",
       "hooks.PostToolUse.0.hooks.0", "timeout is not a number", kPartSkipped},
      {R"({"hooks":{"PostToolUse":[{"matcher":5,"hooks":[]}]}})", "hooks.PostToolUse.0", "matcher is not a string",
       kPartSkipped},
      {R"({"hooks":{"PreTool":[]}})", "hooks.PreTool", "unknown hook event", kPartSkipped},
      {R"({"hooks":[]})", "hooks", "hooks is not an object", kFileDropped},
      {R"({"hooks":"none"})", "hooks", "hooks is not an object", kPartSkipped},
      {R"({"disableAllHooks":"true"})", "disableAllHooks", "disableAllHooks is not true or false", kFileDropped},
      {R"({"disableAllHooks":true})", "disableAllHooks", "disableAllHooks is true", kNoHooks},
  };
  for (const Case& c : cases) {
    std::vector<SettingsProblem> got = HostSettingsProblems(Doc(c.doc));
    if (c.where.empty()) {
      EXPECT_TRUE(got.empty()) << c.doc << ": " << (got.empty() ? "" : got[0].reason);
      continue;
    }
    ASSERT_EQ(got.size(), 1u) << c.doc;
    EXPECT_EQ(got[0].where, c.where) << c.doc;
    EXPECT_EQ(got[0].reason, c.reason) << c.doc;
    EXPECT_STREQ(got[0].effect, c.effect) << c.doc;
  }
}

TEST(HostSettingsProblems, EveryRefusedPartInDocumentOrderWithItsCommand) {
  auto got = HostSettingsProblems(Doc(R"({"hooks":{
    "PostToolUse":[{"matcher":"Edit","hooks":[{"type":"command","command":"fmt","async":1}]}],
    "PreToolUse":[{"matcher":"Bash","hooks":[{"type":"command","command":"/bin/nuv hook spec-context"},
                                             {"type":"command","command":"lint","timeout":"5"}]},
                  {"matcher":"Edit","hooks":[{"type":"nope"}]}]}})"));
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].where, "hooks.PostToolUse.0.hooks.0");
  EXPECT_EQ(got[0].command, "fmt");
  EXPECT_EQ(got[1].where, "hooks.PreToolUse.0.hooks.1");
  EXPECT_EQ(got[1].command, "lint");
  EXPECT_EQ(got[2].where, "hooks.PreToolUse.1.hooks.0");
  EXPECT_EQ(got[2].command, "");
}

TEST(ManagedHookSwitches, KeysThatSwitchUserHooksOff) {
  EXPECT_TRUE(ManagedHookSwitches(Doc("{}")).empty());
  EXPECT_TRUE(ManagedHookSwitches(Doc(R"({"allowManagedHooksOnly":false,"disableAllHooks":false,)"
                                      R"("strictPluginOnlyCustomization":["skills"]})"))
                  .empty());
  EXPECT_EQ(
      ManagedHookSwitches(Doc(R"({"allowManagedHooksOnly":true})")),
      std::vector<std::string>{"allowManagedHooksOnly is true, so Claude Code runs managed hooks only, none of nuv's"});
  EXPECT_EQ(ManagedHookSwitches(Doc(R"({"disableAllHooks":true})")),
            std::vector<std::string>{"disableAllHooks is true, so Claude Code runs no hooks at all"});
  for (const char* v : {"true", R"(["skills","hooks"])"}) {
    EXPECT_EQ(ManagedHookSwitches(Doc(std::string(R"({"strictPluginOnlyCustomization":)") + v + "}")).size(), 1u) << v;
  }
  EXPECT_EQ(ManagedHookSwitches(Doc("[1]")),
            std::vector<std::string>{"not a JSON object, so Claude Code applies none of its settings"});
}

TEST(HostVersion, ParsedAndComparedAsNumbers) {
  EXPECT_EQ(ParseHostVersion("2.1.358 (Claude Code)\n"), (std::vector<long>{2, 1, 358}));
  EXPECT_EQ(ParseHostVersion("  10.0.12"), (std::vector<long>{10, 0, 12}));
  EXPECT_TRUE(ParseHostVersion("Claude Code 2.1.358").empty());
  EXPECT_TRUE(ParseHostVersion("2.1").empty());
  EXPECT_TRUE(ParseHostVersion("").empty());
  EXPECT_TRUE(ParseHostVersion("2.1.99999999999999999999").empty());
  EXPECT_LT(CompareVersions({2, 1, 9}, {2, 1, 10}), 0);  // "2.1.9" > "2.1.10" as text
  EXPECT_GT(CompareVersions({2, 1, 100}, {2, 1, 69}), 0);
  EXPECT_EQ(CompareVersions({2, 1, 0}, {2, 1}), 0);
  EXPECT_GT(CompareVersions({3, 0, 0}, {2, 1, 358}), 0);
}

TEST(HostVersion, FloorsAbove) {
  auto versions = [](const std::vector<HostFloor>& floors) {
    std::vector<std::string> out;
    for (const HostFloor& f : floors) out.push_back(f.version);
    return out;
  };
  EXPECT_EQ(versions(FloorsAbove({2, 1, 8})),
            (std::vector<std::string>{"2.1.9", "2.1.69", "2.1.69", "2.1.154", "2.1.288"}));
  EXPECT_EQ(versions(FloorsAbove({2, 1, 69})), (std::vector<std::string>{"2.1.154", "2.1.288"}));
  EXPECT_EQ(versions(FloorsAbove({2, 1, 100})), (std::vector<std::string>{"2.1.154", "2.1.288"}));
  EXPECT_EQ(versions(FloorsAbove({2, 1, 287})), (std::vector<std::string>{"2.1.288"}));
  EXPECT_TRUE(FloorsAbove({2, 1, 288}).empty());
  EXPECT_TRUE(FloorsAbove(ParseHostVersion(kNewestSupportedHost)).empty());
  // The table is in version order, and the oldest supported host is the
  // first that clears the floors of the hooks themselves.
  for (size_t i = 1; i < HostFloors().size(); ++i) {
    EXPECT_LE(CompareVersions(ParseHostVersion(HostFloors()[i - 1].version), ParseHostVersion(HostFloors()[i].version)),
              0);
  }
  EXPECT_EQ(CompareVersions(ParseHostVersion(kOldestSupportedHost), ParseHostVersion(HostFloors()[2].version)), 0);
}

}  // namespace
}  // namespace nuv::install
