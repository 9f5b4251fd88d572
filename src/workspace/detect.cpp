/*
 * Asks git for the top level of a work tree and filters environment lists. Both lookups go through
 * Toplevel, which turns a failed git call into an empty string, so callers cannot see why it
 * failed.
 */
#include "workspace/detect.h"

#include <algorithm>
#include <chrono>

#include "workspace/git.h"

namespace nuv::workspace {

namespace {

constexpr std::chrono::seconds kToplevelLimit{3};

std::string Toplevel(std::vector<std::string> args) {
  GitOptions opts;
  opts.timeout = kToplevelLimit;
  auto out = Git(args, opts);
  if (!out) return "";
  std::string top = std::move(*out);
  while (!top.empty() && (top.back() == '\n' || top.back() == '\r')) top.pop_back();
  return top;
}

}  // namespace

std::vector<std::string> gitEnv(const std::vector<std::string>& environ) {
  std::vector<std::string> out;
  for (const auto& entry : environ) {
    // Without an '=' the whole entry is the name. Names must match exactly: GIT_DIR=/x is dropped,
    // GIT_DIRECTORY=/x stays.
    std::string_view name = std::string_view(entry).substr(0, entry.find('='));
    if (std::find(kGitEnvScrubbed.begin(), kGitEnvScrubbed.end(), name) != kGitEnvScrubbed.end()) continue;
    out.push_back(entry);
  }
  return out;
}

std::string DetectGitRoot() { return Toplevel({"rev-parse", "--show-toplevel"}); }

std::string GitToplevel(const std::string& dir) { return Toplevel({"-C", dir, "rev-parse", "--show-toplevel"}); }

}  // namespace nuv::workspace
