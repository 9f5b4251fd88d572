// The demo kit (examples/kit) served as a local upstream for black-box tests:
// a bare repository in the temporary HOME, reached through git's
// url.<base>.insteadOf from the Git server URLs the program clones.
#pragma once

#include <string>

#include "base/fs.h"
#include "build_info.h"
#include "testutil.h"

namespace nuv::testutil {

inline std::string SSHRepoURL() { return std::string("git@") + build::kGitHost + ":orvane/nuv.git"; }
inline std::string HTTPSRepoURL() { return std::string("https://") + build::kGitHost + "/orvane/nuv.git"; }

// ~/.gitconfig with an identity, a default branch and extra lines.
inline void WriteGitConfig(const TempHome& home, const std::string& extra = "") {
  home.Write(".gitconfig",
             "[user]\n\tname = Test\n\temail = test@example.com\n[init]\n\tdefaultBranch = main\n"
             "[advice]\n\tdetachedHead = false\n" +
                 extra);
}

// Maps url to the local path (git's insteadOf).
inline std::string InsteadOf(const std::string& local, const std::string& url) {
  return "[url \"" + local + "\"]\n\tinsteadOf = " + url + "\n";
}

// Commits a copy of examples/kit and publishes it as <home>/upstream.git;
// returns that path. The working copy stays at <home>/kit-src for changes.
inline std::string MakeKitUpstream(const TempHome& home) {
  std::string src = home / "kit-src";
  std::string bare = home / "upstream.git";
  MustRun(home, {"cp", "-a", std::string(NUV_SOURCE_DIR) + "/examples/kit", src}, home.Path());
  MustRun(home, {"git", "init", "-q", "-b", "main"}, src);
  MustRun(home, {"git", "add", "-A"}, src);
  MustRun(home, {"git", "commit", "-q", "-m", "kit"}, src);
  MustRun(home, {"git", "clone", "-q", "--bare", src, bare}, home.Path());
  MustRun(home, {"git", "remote", "add", "origin", bare}, src);
  MustRun(home, {"git", "fetch", "-q", "origin"}, src);
  MustRun(home, {"git", "branch", "-q", "--set-upstream-to=origin/main", "main"}, src);
  return bare;
}

// Commits everything in <home>/kit-src and pushes it to upstream.git.
inline void PushKitChange(const TempHome& home, const std::string& message) {
  std::string src = home / "kit-src";
  MustRun(home, {"git", "add", "-A"}, src);
  MustRun(home, {"git", "commit", "-q", "-m", message}, src);
  MustRun(home, {"git", "push", "-q", "origin", "main"}, src);
}

}  // namespace nuv::testutil
