#include "markers/markers.h"
#include "speccontext/gitcheck_internal.h"
#include "speccontext/inject_internal.h"
#include "speccontext/speccontext.h"

namespace nuv::speccontext {

std::optional<Answer> runGated(const ToolCall& call, const std::string& gate_path, const std::string& repo,
                               const Switches& sw) {
  bool git_activity = false;
  if (call.bash) {
    if (call.command.empty()) return std::nullopt;
    GitScan scan = scanGitCommand(call.command, std::string(call.cwd), sw.enforce);
    if (scan.found) {
      if (std::optional<Answer> deny = emitDeny(std::string(call.session_id), repo, *scan.found)) return deny;
    }
    git_activity = scan.git_activity;
  }
  return injectSpecs(call, gate_path, repo, sw, git_activity);
}

void Settle(const Answer& answer, bool written) {
  if (answer.kind == Answer::Kind::kInject && !written) (void)markers::RemoveMarker(answer.marker);
}

}  // namespace nuv::speccontext
