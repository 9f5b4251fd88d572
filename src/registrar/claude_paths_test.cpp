#include "registrar/claude_paths.h"

#include <gtest/gtest.h>

#include "base/env.h"

namespace nuv::registrar {
namespace {

class ClaudePaths : public ::testing::Test {
 protected:
  void TearDown() override { env::ResetPlatform(); }
};

TEST_F(ClaudePaths, UnderTheHomeDirectory) {
  env::Current().home = []() -> Result<std::string> { return std::string("/h"); };
  EXPECT_EQ(*UserClaudeJSONPath(), "/h/.claude.json");
  EXPECT_EQ(*UserClaudeSettingsPath(), "/h/.claude/settings.json");
  EXPECT_EQ(*UserClaudeMCPJSONPath(), "/h/.claude/.mcp.json");
  env::Current().home = []() -> Result<std::string> { return Error::New("$HOME is not defined"); };
  for (auto r : {UserClaudeJSONPath(), UserClaudeSettingsPath(), UserClaudeMCPJSONPath()}) {
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().Text(), "$HOME is not defined");
  }
}

}  // namespace
}  // namespace nuv::registrar
