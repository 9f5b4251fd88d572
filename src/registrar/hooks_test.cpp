#include "registrar/hooks.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "registrar/test_support.h"

namespace nuv::registrar {
namespace {

using testing::NamesWithPrefix;
using testing::PathExists;
using testing::ReadText;
using testing::TempDir;
using testing::WriteText;

json::Value J(const std::string& text) { return json::Parse(text).value(); }
json::Value ReadJSON(const std::string& p) { return J(ReadText(p)); }

TEST(Recognisers, MatchTheTrimmedLowerCasedEndOfTheCommand) {
  struct Case {
    const char* command;
    bool go_lint_post, spec_context, go_lint, go_rules;
  };
  const Case cases[] = {
      {"/usr/bin/nuv hook go-lint-post", true, false, false, false},
      {"nuv hook spec-context", false, true, false, false},
      {"/usr/bin/NUV HOOK SPEC-CONTEXT", false, true, false, false},
      {"  'my dir/nuv' hook spec-context \t\n", false, true, false, false},
      {"nuv hook go-lint", false, false, true, false},
      {"nuv hook go-rules", false, false, false, true},
      {"hook go-lint-post --verbose", false, false, false, false},
      {"prettier --write", false, false, false, false},
      {"", false, false, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(isGoLintPostCommand(c.command), c.go_lint_post) << c.command;
    EXPECT_EQ(isSpecContextCommand(c.command), c.spec_context) << c.command;
    EXPECT_EQ(isGoLintCommand(c.command), c.go_lint) << c.command;
    EXPECT_EQ(isGoRulesCommand(c.command), c.go_rules) << c.command;
  }
}

TEST(HookCommand, QuotesOnlyUnusualExecutablePaths) {
  EXPECT_EQ(HookCommand("/usr/local/bin/nuv", "hook spec-context"), "/usr/local/bin/nuv hook spec-context");
  EXPECT_EQ(HookCommand("/home/u/.npm-global/lib/node_modules/@orvane/nuv+x,y=z%:1", "hook go-lint-post"),
            "/home/u/.npm-global/lib/node_modules/@orvane/nuv+x,y=z%:1 hook go-lint-post");
  EXPECT_EQ(HookCommand("/Users/u/My Tools/nuv", "hook spec-context"), "'/Users/u/My Tools/nuv' hook spec-context");
  EXPECT_EQ(HookCommand("/opt/it's/nuv", "hook go-lint-post"), "'/opt/it'\\''s/nuv' hook go-lint-post");
  EXPECT_EQ(HookCommand("/opt/$(x)/nuv", "hook go-lint-post"), "'/opt/$(x)/nuv' hook go-lint-post");
  EXPECT_TRUE(isSpecContextCommand(HookCommand("/Users/u/My Tools/nuv", "hook spec-context")));
}

TEST(FindHookCommand, FindsWhatRegistrationRecognisesInDocumentOrder) {
  json::Value settings = J(R"({"hooks":{"PostToolUse":[
      "not a group", {"matcher":"Edit","hooks":"not a list"},
      {"matcher":"Edit","hooks":[7, {"command":3}, {"command":"fmt --all"}]},
      {"matcher":"Edit|Write|MultiEdit","hooks":[{"type":"command","command":"/a/nuv hook go-lint-post \n"}]},
      {"matcher":"Edit|Write|MultiEdit","hooks":[{"type":"command","command":"/b/nuv hook go-lint-post"}]}],
    "PreToolUse":[{"matcher":"Bash","hooks":[{"command":"/C/NUV HOOK SPEC-CONTEXT"}]}]}})");
  EXPECT_EQ(FindHookCommand(settings, "PostToolUse", isGoLintPostCommand), "/a/nuv hook go-lint-post \n");
  EXPECT_EQ(FindHookCommand(settings, "PreToolUse", isSpecContextCommand), "/C/NUV HOOK SPEC-CONTEXT");
  EXPECT_EQ(FindHookCommand(settings, "PreToolUse", isGoLintCommand), "");
  EXPECT_EQ(FindHookCommand(settings, "Stop", isGoLintPostCommand), "");
  EXPECT_EQ(FindHookCommand(J(R"({"hooks":[]})"), "PreToolUse", isSpecContextCommand), "");
  EXPECT_EQ(FindHookCommand(J("[1]"), "PreToolUse", isSpecContextCommand), "");
}

TEST(HookCommandExecutable, UndoesHookCommand) {
  for (const std::string exe : {"/usr/bin/nuv", "/opt/my tools/nuv", "/home/u/it's/nuv"}) {
    EXPECT_EQ(HookCommandExecutable(HookCommand(exe, "hook spec-context"), "hook spec-context"), exe);
  }
  EXPECT_EQ(HookCommandExecutable("  /x/NUV HOOK GO-LINT-POST \t", "hook go-lint-post"), "/x/NUV");
  EXPECT_EQ(HookCommandExecutable("/x/nuv hook other", "hook go-lint-post"), "/x/nuv hook other");
}

TEST(StripHookCommand, FiltersOnlyGroupsOfTheExactMatcher) {
  json::Value groups = J(R"([
    "not an object",
    {"hooks": [{"command": "x hook go-lint-post"}]},
    {"matcher": 7, "hooks": [{"command": "x hook go-lint-post"}]},
    {"matcher": "edit|write|multiedit", "hooks": [{"command": "x hook go-lint-post"}]},
    {"matcher": "Edit|Write|MultiEdit", "extra": 1,
     "hooks": ["odd", {"command": 5}, {"type": "command", "command": "x hook go-lint-post"}, {"command": "fmt"}]},
    {"matcher": "Edit|Write|MultiEdit", "hooks": [{"command": "/old/nuv HOOK GO-LINT-POST"}]},
    {"matcher": "Edit|Write|MultiEdit", "hooks": "not a list"},
    {"matcher": "Edit|Write|MultiEdit"}
  ])");
  json::Value want = J(R"([
    "not an object",
    {"hooks": [{"command": "x hook go-lint-post"}]},
    {"matcher": 7, "hooks": [{"command": "x hook go-lint-post"}]},
    {"matcher": "edit|write|multiedit", "hooks": [{"command": "x hook go-lint-post"}]},
    {"matcher": "Edit|Write|MultiEdit", "extra": 1, "hooks": ["odd", {"command": 5}, {"command": "fmt"}]}
  ])");
  EXPECT_EQ(stripHookCommand(groups, "Edit|Write|MultiEdit", isGoLintPostCommand), want);
}

TEST(InjectSpecContextHook, CreatesTheSettingsFileWithOneGroupPerEvent) {
  TempDir home;
  std::string settings = home / ".claude/settings.json";
  ASSERT_FALSE(InjectSpecContextHook(settings, "/usr/local/bin/nuv"));
  EXPECT_EQ(ReadText(settings),
            "{\n"
            "  \"hooks\": {\n"
            "    \"PreToolUse\": [\n"
            "      {\n"
            "        \"hooks\": [\n"
            "          {\n"
            "            \"command\": \"/usr/local/bin/nuv hook spec-context\",\n"
            "            \"type\": \"command\"\n"
            "          }\n"
            "        ],\n"
            "        \"matcher\": \"Bash|Edit|Write|MultiEdit\"\n"
            "      }\n"
            "    ],\n"
            "    \"SessionStart\": [\n"
            "      {\n"
            "        \"hooks\": [\n"
            "          {\n"
            "            \"command\": \"/usr/local/bin/nuv hook session-start\",\n"
            "            \"type\": \"command\"\n"
            "          }\n"
            "        ],\n"
            "        \"matcher\": \"compact\"\n"
            "      }\n"
            "    ]\n"
            "  }\n"
            "}\n");
  EXPECT_THAT(NamesWithPrefix(home / ".claude", "settings.json.nuv-backup-"), ::testing::IsEmpty());
}

// The go-lint-post entries registration writes for command: one per condition.
std::string GoLintPostEntries(const std::string& command) {
  std::string out;
  for (const char* cond : {"Edit(**/*.go)", "Write(**/*.go)", "MultiEdit(**/*.go)"}) {
    out += std::string(out.empty() ? "" : ", ") + R"({"type": "command", "command": ")" + command + R"(", "if": ")" +
           cond + R"("})";
  }
  return "[" + out + "]";
}

TEST(InjectGoLintPostHook, OneEntryPerConditionOfTheTable) {
  EXPECT_EQ(GoLintPostConditions(),
            (std::vector<std::string>{"Edit(**/*.go)", "Write(**/*.go)", "MultiEdit(**/*.go)"}));
  // One condition per tool of the matcher, in its order.
  std::string tools;
  for (const HookCall& call : kGoLintPostCalls) tools += std::string(tools.empty() ? "" : "|") + call.tool;
  EXPECT_EQ(tools, kGoLintPostMatcher);
  TempDir home;
  std::string settings = home / "settings.json";
  ASSERT_FALSE(InjectGoLintPostHook(settings, "/usr/local/bin/nuv"));
  EXPECT_EQ(ReadText(settings),
            "{\n"
            "  \"hooks\": {\n"
            "    \"PostToolUse\": [\n"
            "      {\n"
            "        \"hooks\": [\n"
            "          {\n"
            "            \"command\": \"/usr/local/bin/nuv hook go-lint-post\",\n"
            "            \"if\": \"Edit(**/*.go)\",\n"
            "            \"type\": \"command\"\n"
            "          },\n"
            "          {\n"
            "            \"command\": \"/usr/local/bin/nuv hook go-lint-post\",\n"
            "            \"if\": \"Write(**/*.go)\",\n"
            "            \"type\": \"command\"\n"
            "          },\n"
            "          {\n"
            "            \"command\": \"/usr/local/bin/nuv hook go-lint-post\",\n"
            "            \"if\": \"MultiEdit(**/*.go)\",\n"
            "            \"type\": \"command\"\n"
            "          }\n"
            "        ],\n"
            "        \"matcher\": \"Edit|Write|MultiEdit\"\n"
            "      }\n"
            "    ]\n"
            "  }\n"
            "}\n");
}

TEST(InjectGoLintPostHook, TwiceLeavesOneEntryInTheLastGroup) {
  TempDir home;
  std::string settings = home / "settings.json";
  WriteText(settings, R"({"hooks": {"PostToolUse": [{"matcher": "Write", "hooks": [{"command": "lint"}]}]}})");
  ASSERT_FALSE(InjectGoLintPostHook(settings, "/a/nuv"));
  ASSERT_FALSE(InjectGoLintPostHook(settings, "/b/nuv"));
  EXPECT_EQ(ReadJSON(settings)["hooks"]["PostToolUse"], J(R"([
    {"matcher": "Write", "hooks": [{"command": "lint"}]},
    {"matcher": "Edit|Write|MultiEdit", "hooks": )" + GoLintPostEntries("/b/nuv hook go-lint-post") +
                                                          R"(}
  ])"));
}

TEST(InjectGoLintPostHook, KeepsTheUsersEntryWhereItWasAndReplacesTheOldPath) {
  TempDir home;
  std::string settings = home / "settings.json";
  WriteText(settings, R"({"hooks": {"PostToolUse": [
    {"matcher": "Edit|Write|MultiEdit", "hooks": [
      {"type": "command", "command": "gofmt-wrapper"},
      {"type": "command", "command": "/old/path/nuv hook go-lint-post"}]},
    {"matcher": "Bash", "hooks": [{"type": "command", "command": "audit"}]}
  ]}})");
  ASSERT_FALSE(InjectGoLintPostHook(settings, "/new/nuv"));
  EXPECT_EQ(ReadJSON(settings)["hooks"]["PostToolUse"], J(R"([
    {"matcher": "Edit|Write|MultiEdit", "hooks": [{"type": "command", "command": "gofmt-wrapper"}]},
    {"matcher": "Bash", "hooks": [{"type": "command", "command": "audit"}]},
    {"matcher": "Edit|Write|MultiEdit", "hooks": )" + GoLintPostEntries("/new/nuv hook go-lint-post") +
                                                          R"(}
  ])"));
}

TEST(InjectHooks, DiscardHooksAndEventValuesOfTheWrongKind) {
  TempDir home;
  std::string settings = home / "settings.json";
  WriteText(settings, R"({"hooks": "broken", "other": 1})");
  ASSERT_FALSE(InjectSpecContextHook(settings, "/n"));
  EXPECT_EQ(ReadJSON(settings), J(R"({"other": 1, "hooks": {"PreToolUse": [
    {"matcher": "Bash|Edit|Write|MultiEdit", "hooks": [{"type": "command", "command": "/n hook spec-context"}]}],
    "SessionStart": [{"matcher": "compact", "hooks": [{"type": "command", "command": "/n hook session-start"}]}]}})"));

  WriteText(settings, R"({"hooks": {"PostToolUse": {"not": "a list"}, "Stop": []}})");
  ASSERT_FALSE(InjectGoLintPostHook(settings, "/n"));
  EXPECT_EQ(ReadJSON(settings), J(R"({"hooks": {"Stop": [], "PostToolUse": [
    {"matcher": "Edit|Write|MultiEdit", "hooks": )" +
                                  GoLintPostEntries("/n hook go-lint-post") + "}]}}"));
}

TEST(SpecContextEntries, OtherMatcherIsLeftByRegistrationButRemovedByUnregistration) {
  TempDir home;
  std::string settings = home / "settings.json";
  WriteText(settings, R"({"hooks": {"PreToolUse": [
    {"matcher": "Edit|Write", "hooks": [{"type": "command", "command": "nuv hook spec-context"}]}]}})");
  ASSERT_FALSE(InjectSpecContextHook(settings, "/bin/nuv"));
  EXPECT_EQ(ReadJSON(settings)["hooks"]["PreToolUse"], J(R"([
    {"matcher": "Edit|Write", "hooks": [{"type": "command", "command": "nuv hook spec-context"}]},
    {"matcher": "Bash|Edit|Write|MultiEdit", "hooks": [{"type": "command", "command": "/bin/nuv hook spec-context"}]}
  ])"));
  ASSERT_FALSE(RemoveSpecContextHook(settings));
  EXPECT_EQ(ReadJSON(settings), J(R"({"hooks": {"PreToolUse": []}})"));
}

TEST(SessionStartEntry, RegisteredAndRemovedWithTheSpecContextHook) {
  TempDir home;
  std::string settings = home / "settings.json";
  WriteText(settings, R"({"hooks": {"SessionStart": [
    {"matcher": "compact", "hooks": [{"type": "command", "command": "echo compacted"},
                                     {"type": "command", "command": "/old/nuv hook session-start"}]},
    {"matcher": "startup", "hooks": [{"type": "command", "command": "/old/nuv HOOK SESSION-START"}]}]}})");
  ASSERT_FALSE(InjectSpecContextHook(settings, "/bin/nuv"));
  ASSERT_FALSE(InjectSpecContextHook(settings, "/bin/nuv"));
  // The user's entry stays where it was, the old one under the same matcher
  // goes, one under another matcher is left to the removal.
  EXPECT_EQ(ReadJSON(settings)["hooks"]["SessionStart"], J(R"([
    {"matcher": "compact", "hooks": [{"type": "command", "command": "echo compacted"}]},
    {"matcher": "startup", "hooks": [{"type": "command", "command": "/old/nuv HOOK SESSION-START"}]},
    {"matcher": "compact", "hooks": [{"type": "command", "command": "/bin/nuv hook session-start"}]}
  ])"));
  ASSERT_FALSE(RemoveSpecContextHook(settings));
  EXPECT_EQ(ReadJSON(settings), J(R"({"hooks": {"PreToolUse": [], "SessionStart": [
    {"matcher": "compact", "hooks": [{"type": "command", "command": "echo compacted"}]}]}})"));
  // A removal that leaves SessionStart empty drops it; one without it adds none.
  WriteText(settings,
            R"({"hooks": {"SessionStart": [{"matcher": "compact", "hooks": [{"command": "n hook session-start"}]}]}})");
  ASSERT_FALSE(RemoveSpecContextHook(settings));
  EXPECT_EQ(ReadJSON(settings), J(R"({"hooks": {"PreToolUse": []}})"));
  ASSERT_FALSE(RemoveSpecContextHook(settings));
  EXPECT_EQ(ReadJSON(settings), J(R"({"hooks": {"PreToolUse": []}})"));
  EXPECT_TRUE(IsSessionStartCommand("  /x/NUV hook Session-Start "));
  EXPECT_FALSE(IsSessionStartCommand("nuv hook session-start --x"));
}

TEST(RemoveHooks, DropEmptiedAndEmptyGroupsWhateverTheMatcher) {
  const std::string before = R"({"hooks": {"PreToolUse": [
    "odd",
    {"matcher": "Bash", "hooks": []},
    {"matcher": "Edit", "hooks": [{"command": "a hook go-rules"}, {"command": "a hook spec-context"}]},
    {"matcher": "Write", "hooks": [{"command": "keep"}]},
    {"matcher": "Bash|Edit|Write|MultiEdit"}
  ]}})";
  TempDir home;
  std::string settings = home / "settings.json";
  WriteText(settings, before);
  ASSERT_FALSE(RemoveGoRulesHook(settings));
  EXPECT_EQ(ReadJSON(settings)["hooks"]["PreToolUse"], J(R"([
    "odd", {"matcher": "Edit", "hooks": [{"command": "a hook spec-context"}]}, {"matcher": "Write", "hooks": [{"command": "keep"}]}
  ])"));
  WriteText(settings, before);
  ASSERT_FALSE(RemoveSpecContextHook(settings));
  EXPECT_EQ(ReadJSON(settings)["hooks"]["PreToolUse"], J(R"([
    "odd", {"matcher": "Edit", "hooks": [{"command": "a hook go-rules"}]}, {"matcher": "Write", "hooks": [{"command": "keep"}]}
  ])"));
}

TEST(RemoveGoLintHook, StripsOnlyTheRetiredEntryUnderItsMatcher) {
  TempDir home;
  std::string settings = home / "settings.json";
  WriteText(settings, R"({"hooks": {"PreToolUse": [
    {"matcher": "Edit|Write|MultiEdit", "hooks": [{"command": "nuv hook go-lint"}, {"command": "nuv hook go-lint-post"}]},
    {"matcher": "Edit|Write", "hooks": [{"command": "nuv hook go-lint"}]},
    {"matcher": "Edit|Write|MultiEdit", "hooks": [{"command": "/x/nuv Hook Go-Lint"}]},
    {"matcher": "Bash", "hooks": []}
  ]}})");
  ASSERT_FALSE(RemoveGoLintHook(settings));
  EXPECT_EQ(ReadJSON(settings)["hooks"]["PreToolUse"], J(R"([
    {"matcher": "Edit|Write|MultiEdit", "hooks": [{"command": "nuv hook go-lint-post"}]},
    {"matcher": "Edit|Write", "hooks": [{"command": "nuv hook go-lint"}]},
    {"matcher": "Bash", "hooks": []}
  ])"));
}

TEST(RemoveHooks, WithoutPreToolUseStoreAnEmptyList) {
  for (auto remove : {RemoveGoLintHook, RemoveGoRulesHook, RemoveSpecContextHook}) {
    TempDir home;
    std::string settings = home / "settings.json";
    WriteText(settings, R"({"hooks": {"PostToolUse": []}})");
    ASSERT_FALSE(remove(settings));
    EXPECT_EQ(ReadJSON(settings), J(R"({"hooks": {"PostToolUse": [], "PreToolUse": []}})"));
  }
}

TEST(RemoveHooks, WithoutHooksObjectRewriteTheFileUnchangedWithABackup) {
  for (const char* doc : {R"({"model":"x"})", R"({"model":"x","hooks":[1]})"}) {
    for (auto remove : {RemoveGoLintHook, RemoveGoRulesHook, RemoveSpecContextHook}) {
      TempDir home;
      std::string settings = home / "settings.json";
      WriteText(settings, doc);
      ASSERT_FALSE(remove(settings));
      EXPECT_EQ(ReadJSON(settings), J(doc));
      EXPECT_EQ(ReadText(settings), json::EncodeIndent(J(doc)) + "\n");
      ASSERT_EQ(NamesWithPrefix(home.Path(), "settings.json.nuv-backup-").size(), 1u);
    }
  }
}

TEST(RemoveHooks, MissingSettingsFileIsLeftMissingWithoutALock) {
  for (auto remove : {RemoveGoLintHook, RemoveGoRulesHook, RemoveSpecContextHook}) {
    TempDir home;
    std::string settings = home / ".claude/settings.json";
    ASSERT_FALSE(remove(settings));
    EXPECT_FALSE(PathExists(home / ".claude"));
  }
}

TEST(InjectHooks, InvalidSettingsFileIsReportedAndKept) {
  TempDir home;
  std::string settings = home / "settings.json";
  WriteText(settings, "{oops");
  Error err = InjectSpecContextHook(settings, "/n");
  EXPECT_EQ(err.Text(), settings + ": invalid JSON: invalid character 'o' looking for beginning of object key string");
  EXPECT_EQ(ReadText(settings), "{oops");
}

}  // namespace
}  // namespace nuv::registrar
