// The git work tree around a directory.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace nuv::workspace {

// The variables removed from every git child's environment (workspace/git.h).
inline constexpr std::array<std::string_view, 3> kGitEnvScrubbed{"GIT_DIR", "GIT_WORK_TREE", "GIT_COMMON_DIR"};

// The absolute top-level directory of the git work tree that contains the
// current working directory, or "" (git missing, not in a work tree, or no
// answer within 3 seconds). GIT_DIR, GIT_WORK_TREE and GIT_COMMON_DIR are
// removed from git's environment so an outer repository cannot leak in.
std::string DetectGitRoot();

// The same question asked of dir (`git -C dir rev-parse --show-toplevel`);
// the answer without its line ending, or "".
std::string GitToplevel(const std::string& dir);

// environ without the GIT_DIR, GIT_WORK_TREE and GIT_COMMON_DIR entries, in order.
std::vector<std::string> gitEnv(const std::vector<std::string>& environ);

}  // namespace nuv::workspace
