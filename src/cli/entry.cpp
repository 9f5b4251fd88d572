#include "cli/entry.h"

#include <optional>

#include "base/stdio.h"
#include "build_info.h"
#include "cli/format.h"
#include "cli/handlers.h"
#include "cli/root.h"
#include "hooks/go_lint_post.h"
#include "hooks/guard.h"
#include "hooks/session_start.h"
#include "hooks/spec_context.h"
#include "notify/release_check.h"

namespace nuv::cli {

namespace {

// A hook named with nothing after it, as Claude Code runs it on every tool
// call: parsing could only lead to its handler, so the handler runs without
// the command tree being built.
std::optional<int> RunBareHook(const std::vector<std::string>& args) {
  if (args.size() != 2 || args[0] != "hook") return std::nullopt;
  if (args[1] == "spec-context") return hooks::RunHookSpecContext();
  if (args[1] == "guard") return hooks::RunHookGuard(stdio::In(), stdio::Err());
  if (args[1] == "go-lint-post") return hooks::RunHookGoLintPost(stdio::In(), stdio::Out(), stdio::Err());
  if (args[1] == "session-start") return hooks::RunHookSessionStart();
  return std::nullopt;
}

}  // namespace

bool isHookCommand(const std::vector<std::string>& args) {
  return !args.empty() && (args[0] == "hook" || args[0] == "go-lint" || args[0] == "kit");
}

int Main(int argc, char** argv) {
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  if (std::optional<int> status = RunBareHook(args)) return *status;
  if (!isHookCommand(args)) notify::MaybeWarn(build::kVersion);

  auto root = NewRootCommand();
  Execution ex = Execute(*root, args, stdio::In(), stdio::Out(), stdio::Err());
  stdio::Out().flush();
  // A hook's own result is the exit status; the entry adds nothing.
  if (ex.exit_code) return *ex.exit_code;
  if (!ex.err) return 0;
  if (Is(ex.err, ErrQuietExit)) return 1;
  stdio::Err() << ex.err.Text() << "\n";
  return 1;
}

}  // namespace nuv::cli
