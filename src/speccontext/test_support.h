// Fixtures for the unit tests of this folder: git work trees in a throw-away
// directory, and the marker store redirected into it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/env.h"
#include "base/fs.h"
#include "base/path.h"
#include "base/process.h"
#include "base/test_support.h"

namespace nuv::speccontext::testing {

using nuv::fixtures::TempDir;

// Runs git with a neutral configuration; fails the test on a non-zero exit.
inline std::string Git(const std::string& dir, std::vector<std::string> args) {
  process::Command cmd;
  cmd.argv = {"git", "-C", dir};
  cmd.argv.insert(cmd.argv.end(), args.begin(), args.end());
  cmd.env_set = {"GIT_CONFIG_GLOBAL=/dev/null",    "GIT_CONFIG_SYSTEM=/dev/null", "GIT_AUTHOR_NAME=t",
                 "GIT_AUTHOR_EMAIL=t@example.com", "GIT_COMMITTER_NAME=t",        "GIT_COMMITTER_EMAIL=t@example.com"};
  cmd.stdin_null = true;
  process::Outcome out;
  Error err = process::Run(cmd, &out);
  EXPECT_FALSE(err) << "git " << args[0] << ": " << (err ? err.Text() : "") << out.err;
  return out.out;
}

// A work tree on the given branch with one commit.
inline void InitRepo(const std::string& dir, const std::string& branch) {
  ASSERT_FALSE(fs::MkdirAll(dir, 0755));
  Git(dir, {"init", "-q", "-b", branch});
  Git(dir, {"commit", "-q", "--allow-empty", "-m", "init"});
}

using nuv::fixtures::CacheHome;

}  // namespace nuv::speccontext::testing
