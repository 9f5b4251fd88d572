// The three hook commands: adapters onto the handlers in hooks/, whose
// integer result is the process's exit status.
#include <iostream>

#include "cli/handlers.h"
#include "hooks/go_lint_post.h"
#include "hooks/guard.h"
#include "hooks/spec_context.h"

namespace nuv::cli {

int RunHookGuard(std::istream& in, std::ostream& err) { return hooks::RunHookGuard(in, err); }

int RunHookGoLintPost(std::istream& in, std::ostream& err) { return hooks::RunHookGoLintPost(in, err); }

int RunHookSpecContext(std::istream& in, std::ostream& out) {
  // On the process's standard output the decision line goes out in one write.
  if (&out == &std::cout) return hooks::RunHookSpecContext(in);
  return hooks::RunSpecContext(in, out);
}

}  // namespace nuv::cli
