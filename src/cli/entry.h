// The process entry: notifier gate, command tree, exit status.
#pragma once

#include <string>
#include <vector>

namespace nuv::cli {

// True when the first argument after the program name is exactly "hook" or
// "go-lint": those runs never wait on the release notifier.
bool isHookCommand(const std::vector<std::string>& args);

int Main(int argc, char** argv);

}  // namespace nuv::cli
