#include "cli/entry.h"

#include <iostream>

#include "build_info.h"
#include "cli/format.h"
#include "cli/root.h"
#include "notify/release_check.h"

namespace nuv::cli {

bool isHookCommand(const std::vector<std::string>& args) {
  return !args.empty() && (args[0] == "hook" || args[0] == "go-lint");
}

int Main(int argc, char** argv) {
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  if (!isHookCommand(args)) notify::MaybeWarn(build::kVersion);

  auto root = NewRootCommand();
  Execution ex = Execute(*root, args, std::cin, std::cout, std::cerr);
  std::cout.flush();
  // A hook's own result is the exit status; the entry adds nothing.
  if (ex.exit_code) return *ex.exit_code;
  if (!ex.err) return 0;
  if (Is(ex.err, ErrQuietExit)) return 1;
  std::cerr << ex.err.text() << "\n";
  return 1;
}

}  // namespace nuv::cli
