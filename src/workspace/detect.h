// The git work tree around the current directory.
#pragma once

#include <string>
#include <vector>

namespace nuv::workspace {

// The absolute top-level directory of the git work tree that contains the
// current working directory, or "" (git missing, not in a work tree, or no
// answer within 3 seconds). GIT_DIR, GIT_WORK_TREE and GIT_COMMON_DIR are
// removed from git's environment so an outer repository cannot leak in.
std::string DetectGitRoot();

// environ without the GIT_DIR, GIT_WORK_TREE and GIT_COMMON_DIR entries, in order.
std::vector<std::string> gitEnv(const std::vector<std::string>& environ);

}  // namespace nuv::workspace
