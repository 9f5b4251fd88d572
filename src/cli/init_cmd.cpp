// `nuv init`: flags → install::Initialize → the summary. init accepts --json
// and always prints text.
#include "cli/handlers.h"
#include "cli/progress.h"
#include "install/init.h"

namespace nuv::cli {

namespace {

void PrintInitSummary(std::ostream& out, const install::InitResult& r) {
  if (r.already_initialized) {
    out << "Already initialized at " << r.repo << "\n";
    out << "Run `nuv update` to pull latest changes.\n";
    return;
  }
  out << "\nnuv init complete:\n";
  out << "  repo:     " << r.repo << "\n";
  out << "  skills:   " << (r.skills_linked ? "linked" : "not linked (opt-in)") << "\n";
  out << "  mcp:      " << (r.mcp_registered ? "registered" : "not registered (opt-in)") << "\n";
  out << "  go-lint:  " << (r.go_lint_hook ? "post hook registered" : "not registered") << "\n";
  out << "  spec-ctx: " << (r.spec_context_hook ? "hook registered" : "not registered") << "\n";
  out << "  config:   " << r.config_path << "\n";
  out << "  projects: " << r.project_parent << "\n";
}

}  // namespace

Error RunInit(const IO& io, const install::InitOptions& opts) {
  auto r = install::Initialize(opts, ProgressOf(io, false));
  if (!r) return r.error();
  PrintInitSummary(io.out, *r);
  return Error();
}

}  // namespace nuv::cli
