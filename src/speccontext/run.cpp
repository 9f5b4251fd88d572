#include "speccontext/gitcheck_internal.h"
#include "speccontext/inject_internal.h"
#include "speccontext/speccontext.h"

namespace nuv::speccontext {

int runGated(const ToolCall& call, const std::string& gate_path, const std::string& repo, const Switches& sw,
             std::ostream& out) {
  bool git_activity = false;
  if (call.bash) {
    if (call.command.empty()) return 0;
    GitScan scan = scanGitCommand(call.command, std::string(call.cwd), sw.enforce);
    if (scan.found && emitDeny(out, std::string(call.session_id), repo, *scan.found)) return 0;
    git_activity = scan.git_activity;
  }
  injectSpecs(call, gate_path, repo, sw, git_activity, out);
  return 0;
}

}  // namespace nuv::speccontext
