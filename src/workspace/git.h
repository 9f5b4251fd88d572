// The one way the program runs git. Every call gets the same environment
// policy: standard input from /dev/null, and GIT_DIR, GIT_WORK_TREE and
// GIT_COMMON_DIR removed so that an outer repository's settings cannot
// redirect the command. A call that needs more (a time limit, an isolated
// configuration, git's output on the terminal) asks for it in GitOptions.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/process.h"

namespace nuv::workspace {

struct GitOptions {
  std::chrono::milliseconds timeout{0};  // 0: no limit; on expiry git is killed
  std::vector<std::string> env_set;      // "NAME=value" entries added to git's environment
  process::Stream out = process::Stream::kCapture;
  process::Stream err = process::Stream::kDiscard;
};

// Runs `git <args...>` and returns its standard output (empty unless
// captured). Errors are the runner's: git missing, the time limit, or
// "exit status N".
Result<std::string> Git(const std::vector<std::string>& args, const GitOptions& opts = {});

}  // namespace nuv::workspace
