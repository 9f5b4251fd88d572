#include "config/repo.h"

#include <gtest/gtest.h>

#include "base/fs.h"
#include "base/test_support.h"

namespace nuv::config {
namespace {

TEST(Repo, ValidateWorkspace) {
  fixtures::TempDir dir;
  const std::string& tmp = dir.Path();
  EXPECT_EQ(ValidateWorkspace("").Text(), "empty path");
  std::string repo = tmp + "/repo";
  ASSERT_FALSE(fs::MkdirAll(repo, 0755));
  EXPECT_EQ(ValidateWorkspace(repo).Text(), repo + ": missing nuv.yaml");
  ASSERT_FALSE(fs::WriteFile(repo + "/nuv.yaml", "", 0644));
  EXPECT_EQ(ValidateWorkspace(repo).Text(), repo + ": missing nuv-mcp/wiki/");
  ASSERT_FALSE(fs::MkdirAll(repo + "/nuv-mcp", 0755));
  ASSERT_FALSE(fs::WriteFile(repo + "/nuv-mcp/wiki", "a file", 0644));
  EXPECT_EQ(ValidateWorkspace(repo).Text(), repo + ": missing nuv-mcp/wiki/");
  // Both markers are followed through symbolic links.
  ASSERT_FALSE(fs::Remove(repo + "/nuv-mcp/wiki"));
  ASSERT_FALSE(fs::MkdirAll(tmp + "/wiki-elsewhere", 0755));
  ASSERT_FALSE(fs::Symlink(tmp + "/wiki-elsewhere", repo + "/nuv-mcp/wiki"));
  EXPECT_FALSE(ValidateWorkspace(repo));
  ASSERT_FALSE(fs::Remove(repo + "/nuv.yaml"));
  ASSERT_FALSE(fs::Symlink(tmp + "/missing", repo + "/nuv.yaml"));
  EXPECT_EQ(ValidateWorkspace(repo).Text(), repo + ": missing nuv.yaml");
}

}  // namespace
}  // namespace nuv::config
