// The nuv command tree: every command, its flags and its adapter.
#pragma once

#include <memory>

#include "cli/command.h"

namespace nuv::cli {

// A fresh tree; Execute adds the built-in help and completion commands.
std::unique_ptr<Command> NewRootCommand();

}  // namespace nuv::cli
