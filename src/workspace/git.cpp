#include "workspace/git.h"

#include "workspace/detect.h"

namespace nuv::workspace {

Result<std::string> Git(const std::vector<std::string>& args, const GitOptions& opts) {
  process::Command cmd;
  cmd.argv = {"git"};
  cmd.argv.insert(cmd.argv.end(), args.begin(), args.end());
  cmd.env_unset = {kGitEnvScrubbed.begin(), kGitEnvScrubbed.end()};
  cmd.env_set = opts.env_set;
  cmd.stdin_null = true;
  cmd.out = opts.out;
  cmd.err = opts.err;
  cmd.timeout = opts.timeout;
  process::Outcome outcome;
  if (Error err = process::Run(cmd, &outcome)) return err;
  return std::move(outcome.out);
}

}  // namespace nuv::workspace
