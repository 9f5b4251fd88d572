// The process entry: notifier gate, command tree, exit status.
#pragma once

namespace nuv::cli {

int Main(int argc, char** argv);

}  // namespace nuv::cli
