#include "speccontext/event.h"

#include <gtest/gtest.h>

#include <sstream>

namespace nuv::speccontext {
namespace {

TEST(DecodeEvent, AcceptedTools) {
  std::istringstream in(
      R"({"session_id":"s","agent_id":"a","cwd":"/w","tool_name":"Bash","tool_input":{"command":"ls"},"extra":[1]})");
  auto ev = decodeEvent(in);
  ASSERT_TRUE(ev.has_value());
  EXPECT_EQ(ev->SessionID, "s");
  EXPECT_EQ(ev->AgentID, "a");
  EXPECT_EQ(ev->CWD, "/w");
  EXPECT_EQ(ev->Command(), "ls");
  EXPECT_EQ(ev->FilePath(), "");
  for (const char* tool : {"Edit", "Write", "MultiEdit"}) {
    auto e = decodeEvent(std::string(R"({"tool_name":")") + tool + R"(","tool_input":{"file_path":"/f.go","command":"x"}})");
    ASSERT_TRUE(e.has_value()) << tool;
    EXPECT_EQ(e->FilePath(), "/f.go");
    EXPECT_EQ(e->Command(), "");
  }
}

TEST(DecodeEvent, NotAccepted) {
  for (const char* bad : {"", "   ", "null", "[]", "\"Bash\"", "{", R"({"tool_name":"bash"})",
                          R"({"tool_name":"Read"})", R"({})",
                          R"({"tool_name":"Bash","session_id":7})",
                          R"({"tool_name":"Bash","tool_input":"ls"})",
                          R"({"tool_name":"Bash","tool_input":[]})",
                          R"({"tool_name":"Bash"} trailing)"}) {
    EXPECT_FALSE(decodeEvent(std::string(bad)).has_value()) << bad;
  }
}

TEST(DecodeEvent, MembersOfOtherTypesCountAsAbsent) {
  auto ev = decodeEvent(std::string(R"({"tool_name":"Bash","tool_input":{"command":42},"agent_id":null})"));
  ASSERT_TRUE(ev.has_value());
  EXPECT_EQ(ev->Command(), "");
  EXPECT_EQ(ev->AgentID, "");
  ev = decodeEvent(std::string(R"({"tool_name":"Write","tool_input":null})"));
  ASSERT_TRUE(ev.has_value());
  EXPECT_EQ(ev->FilePath(), "");
  ev = decodeEvent(std::string(R"({"tool_name":"Edit","tool_input":{"file_path":{"a":1}}})"));
  ASSERT_TRUE(ev.has_value());
  EXPECT_EQ(ev->FilePath(), "");
}

TEST(DecodeEvent, KeysMatchAsTheRecordDecoderMatchesThem) {
  auto ev = decodeEvent(std::string(R"({"Tool_Name":"Bash","CWD":"/w","TOOL_INPUT":{"command":"ls"}})"));
  ASSERT_TRUE(ev.has_value());
  EXPECT_EQ(ev->CWD, "/w");
  EXPECT_EQ(ev->Command(), "ls");
  // Inside tool_input the keys are map keys: exact only.
  ev = decodeEvent(std::string(R"({"tool_name":"Bash","tool_input":{"Command":"ls"}})"));
  ASSERT_TRUE(ev.has_value());
  EXPECT_EQ(ev->Command(), "");
}

}  // namespace
}  // namespace nuv::speccontext
