#include "workspace/detect.h"

#include <chrono>

#include "base/process.h"

namespace nuv::workspace {

std::vector<std::string> gitEnv(const std::vector<std::string>& environ) {
  std::vector<std::string> out;
  for (const auto& entry : environ) {
    std::string name = entry.substr(0, entry.find('='));
    if (name == "GIT_DIR" || name == "GIT_WORK_TREE" || name == "GIT_COMMON_DIR") continue;
    out.push_back(entry);
  }
  return out;
}

std::string DetectGitRoot() {
  process::Command cmd;
  cmd.argv = {"git", "rev-parse", "--show-toplevel"};
  cmd.env = gitEnv(process::Environ());
  cmd.stdin_null = true;
  cmd.timeout = std::chrono::seconds(3);
  process::Outcome res;
  if (process::Run(cmd, &res)) return "";
  std::string out = res.out;
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

}  // namespace nuv::workspace
