/*
 * Checks event decoding under the three hook shapes, the accessors on the decoded event, and the
 * shortening done by Echo. The early decoding tests go through a helper that mimics one hook,
 * while the later ones call decodeEvent directly to compare shapes and error texts.
 */
#include "hooks/event.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>

namespace nuv::hooks {
namespace {

// The spec-context hook's reading: decoded as its record and for a tool it handles.
std::optional<Event> DecodeForSpecContext(std::string data) {
  Result<Event> ev = decodeEvent(std::move(data), kSpecContextEvent);
  // A failed decode and a tool outside the handled set both become nullopt, so tests using this
  // helper cannot tell which one occurred.
  if (!ev || !(ev->IsBash() || ev->IsEdit())) return std::nullopt;
  return std::move(*ev);
}

// Also covers the stream overload of ReadAll and an undeclared member, "extra", that must not
// disturb the decode.
TEST(DecodeEvent, AcceptedTools) {
  std::istringstream in(
      R"({"session_id":"s","agent_id":"a","cwd":"/w","tool_name":"Bash","tool_input":{"command":"ls"},"extra":[1]})");
  auto ev = DecodeForSpecContext(*ReadAll(in));
  ASSERT_TRUE(ev.has_value());
  EXPECT_EQ(ev->SessionID, "s");
  EXPECT_EQ(ev->AgentID, "a");
  EXPECT_EQ(ev->CWD, "/w");
  EXPECT_EQ(ev->Command(), "ls");
  EXPECT_EQ(ev->FilePath(), "");
  for (const char* tool : {"Edit", "Write", "MultiEdit"}) {
    // Both keys are present, which shows that the tool name, not the content of tool_input,
    // decides which accessor answers.
    auto e = DecodeForSpecContext(std::string(R"({"tool_name":")") + tool +
                                  R"(","tool_input":{"file_path":"/f.go","command":"x"}})");
    ASSERT_TRUE(e.has_value()) << tool;
    EXPECT_EQ(e->FilePath(), "/f.go");
    EXPECT_EQ(e->Command(), "");
  }
}

// Mixes two kinds of refusal. "null", {}, "bash" and "Read" decode without error and are turned
// away by the tool check, whose comparison is case-sensitive; malformed JSON, non-object events
// and wrongly typed members fail in the decoder itself.
TEST(DecodeEvent, NotAccepted) {
  for (const char* bad :
       {"", "   ", "null", "[]", "\"Bash\"", "{", R"({"tool_name":"bash"})", R"({"tool_name":"Read"})", R"({})",
        R"({"tool_name":"Bash","session_id":7})", R"({"tool_name":"Bash","tool_input":"ls"})",
        R"({"tool_name":"Bash","tool_input":[]})", R"({"tool_name":"Bash"} trailing)"}) {
    EXPECT_FALSE(DecodeForSpecContext(std::string(bad)).has_value()) << bad;
  }
}

TEST(DecodeEvent, MembersOfOtherTypesCountAsAbsent) {
  // The number under "command" passes because the decoder checks only that tool_input is an
  // object; the accessor then treats it as absent. A null for a declared string member leaves it
  // empty instead of failing.
  auto ev = DecodeForSpecContext(std::string(R"({"tool_name":"Bash","tool_input":{"command":42},"agent_id":null})"));
  ASSERT_TRUE(ev.has_value());
  EXPECT_EQ(ev->Command(), "");
  EXPECT_EQ(ev->AgentID, "");
  ev = DecodeForSpecContext(std::string(R"({"tool_name":"Write","tool_input":null})"));
  ASSERT_TRUE(ev.has_value());
  EXPECT_EQ(ev->FilePath(), "");
  ev = DecodeForSpecContext(std::string(R"({"tool_name":"Edit","tool_input":{"file_path":{"a":1}}})"));
  ASSERT_TRUE(ev.has_value());
  EXPECT_EQ(ev->FilePath(), "");
}

TEST(DecodeEvent, KeysMatchAsTheRecordDecoderMatchesThem) {
  // Top-level names match whatever their letter case, as the differently cased keys here show.
  auto ev = DecodeForSpecContext(std::string(R"({"Tool_Name":"Bash","CWD":"/w","TOOL_INPUT":{"command":"ls"}})"));
  ASSERT_TRUE(ev.has_value());
  EXPECT_EQ(ev->CWD, "/w");
  EXPECT_EQ(ev->Command(), "ls");
  // Inside tool_input the keys are map keys: exact only.
  ev = DecodeForSpecContext(std::string(R"({"tool_name":"Bash","tool_input":{"Command":"ls"}})"));
  ASSERT_TRUE(ev.has_value());
  EXPECT_EQ(ev->Command(), "");
}

// Each hook's record declares its own members: only those must have their
// JSON type.
TEST(DecodeEvent, EachShapeChecksItsOwnMembers) {
  struct Case {
    const char* event;
    // Whether decoding must succeed under each of the three shapes.
    bool spec_context, guard, go_lint;
  };
  // A wrongly typed member fails just the shapes that declare it: agent_id only spec-context,
  // transcript_path only go-lint. tool_name and tool_input are checked for every shape, and null
  // succeeds everywhere because the decoder returns before looking at members.
  const Case cases[] = {
      {R"({"tool_name":"Edit","agent_id":7})", false, true, true},
      {R"({"tool_name":"Edit","transcript_path":7})", true, true, false},
      {R"({"tool_name":"Edit","session_id":7})", false, true, false},
      {R"({"tool_name":"Edit","cwd":[]})", false, true, false},
      {R"({"tool_name":"Edit","tool_input":1})", false, false, false},
      {R"({"tool_name":7})", false, false, false},
      {"null", true, true, true},
  };
  for (const Case& c : cases) {
    // decodeEvent consumes its text, so each call builds a fresh string from the literal.
    EXPECT_EQ(decodeEvent(c.event, kSpecContextEvent).Ok(), c.spec_context) << c.event;
    EXPECT_EQ(decodeEvent(c.event, kGuardEvent).Ok(), c.guard) << c.event;
    EXPECT_EQ(decodeEvent(c.event, kGoLintEvent).Ok(), c.go_lint) << c.event;
  }
}

TEST(DecodeEvent, FailuresCarryTheDecoderTexts) {
  struct Case {
    const char* event;
    const char* text;
  };
  // An event that is not an object is reported with the shape's value_type, "cli.HookEvent"; a bad
  // member with its record name, "HookEvent". For empty text the parser's own message comes
  // through unchanged.
  const Case cases[] = {
      {"[1]", "json: cannot unmarshal array into Go value of type cli.HookEvent"},
      {"true", "json: cannot unmarshal bool into Go value of type cli.HookEvent"},
      {R"({"tool_name":1})", "json: cannot unmarshal number into Go struct field HookEvent.tool_name of type string"},
      {R"({"tool_name":"Edit","tool_input":"x"})",
       "json: cannot unmarshal string into Go struct field HookEvent.tool_input of type map[string]interface {}"},
      {"", "unexpected end of JSON input"},
  };
  for (const Case& c : cases) {
    Result<Event> ev = decodeEvent(c.event, kGuardEvent);
    // Stops the test here on an unexpected success, before error() is read.
    ASSERT_FALSE(ev.Ok()) << c.event;
    EXPECT_EQ(ev.error().Text(), c.text) << c.event;
  }
}

TEST(Echo, CutsLongTextAtACharacterWithAnEllipsis) {
  EXPECT_EQ(Echo("short"), "short");
  std::string exact(kEchoBytes, 'a');
  // Exactly 4096 bytes is still within the limit, so no ellipsis is added.
  EXPECT_EQ(Echo(exact), exact);
  EXPECT_EQ(Echo(exact + "b"), exact + "…");
  // A two-byte character straddling the limit is left out whole.
  std::string straddle = std::string(kEchoBytes - 1, 'a') + "é";
  // The text has 4095 + 2 = 4097 bytes. Byte 4096 is the second half of the "é", so the cut moves
  // back to 4095, where the lead byte ends the search.
  EXPECT_EQ(Echo(straddle), std::string(kEchoBytes - 1, 'a') + "…");
}

}  // namespace
}  // namespace nuv::hooks
