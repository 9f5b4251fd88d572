#include "speccontext/run.h"

#include "base/env.h"
#include "base/hookpath.h"
#include "base/path.h"
#include "build_info.h"
#include "speccontext/gitcheck.h"
#include "speccontext/inject.h"

namespace nuv::speccontext {

int Run(std::istream& in, std::ostream& out) { return Run(in, out, build::kVersion); }

int Run(std::istream& in, std::ostream& out, const std::string& version) {
  try {
    if (env::Get("NUV_SPEC_CONTEXT_OFF") == "1") return 0;
    auto ev = decodeEvent(in);
    if (!ev) return 0;
    auto gate = gatePath(*ev);
    if (!gate) return 0;
    auto cfg = config::Load();
    if (!cfg) return 0;
    if (!inOrvaneServiceRepo(*gate, &*cfg)) return 0;
    std::string repo = cfg->ResolvedRepoPath();
    Switches sw = loadSpecHooksConfig(repo, version);
    if (!sw.any()) return 0;
    return runGated(*ev, *gate, repo, sw, out);
  } catch (...) {
    // Fail open: nothing escapes towards the tool call.
    return 0;
  }
}

int runGated(const Event& ev, const std::string& gate_path, const std::string& repo,
             const Switches& sw, std::ostream& out) {
  bool git_activity = false;
  if (ev.IsBash()) {
    std::string command = ev.Command();
    if (command.empty()) return 0;
    gitScan scan = scanGitCommand(command, ev.CWD, sw.enforce);
    if (scan.found && emitDeny(out, ev.SessionID, repo, *scan.found)) return 0;
    git_activity = scan.git_activity;
  }
  injectSpecs(ev, gate_path, repo, sw, git_activity, out);
  return 0;
}

std::optional<std::string> gatePath(const Event& ev) {
  if (ev.IsBash()) {
    if (ev.CWD.empty()) return std::nullopt;
    return hookpath::resolveExistingPrefix(path::Clean(ev.CWD));
  }
  std::string file = ev.FilePath();
  if (file.empty()) return std::nullopt;
  return hookpath::resolveExistingPrefix(hookpath::absolutize(file, ev.CWD));
}

bool inOrvaneServiceRepo(const std::string& path, const config::Config* cfg) {
  if (cfg == nullptr || cfg->ProjectParentDir.empty()) return false;
  if (!hookpath::underDir(path, cfg->ProjectParentDir)) return false;
  if (hookpath::underDir(path, cfg->ResolvedRepoPath())) return false;
  return !hookpath::underDir(path, cfg->ProjectParentDir + "/nuv-cli");
}

}  // namespace nuv::speccontext
