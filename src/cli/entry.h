// The process entry: notifier gate, command tree, exit status.
#pragma once

#include <string>
#include <vector>

namespace nuv::cli {

// True when the first argument after the program name is exactly "hook",
// "go-lint" or "kit": hooks and CI checks never wait on the release notifier
// (nor touch the network).
bool isHookCommand(const std::vector<std::string>& args);

int Main(int argc, char** argv);

}  // namespace nuv::cli
