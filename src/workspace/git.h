// Every git operation the program performs, by name. Nothing outside this
// module spells a git command line.
//
// The policy every call shares: standard input from /dev/null (or the
// request, for the blob reader); GIT_DIR, GIT_WORK_TREE and GIT_COMMON_DIR
// removed so that an outer repository cannot redirect the command; no pager;
// and no program the repository's configuration names (core.fsmonitor,
// external diff drivers, textconv filters) is started. Output that is parsed
// is requested in a fixed, machine-readable form whatever the user's
// configuration says (no colour, fixed a/ b/ prefixes, C-quoted names, no
// inter-hunk context, paths from the top level).
//
// The queries the hooks make (TopLevel, CurrentBranch, InsideWorkTree,
// IsTracked, DiffAgainstHead) have a time limit; on expiry git is killed and
// the call fails like any other failure of git.
//
// Errors are the process runner's: git missing, "signal: killed" after the
// time limit, or "exit status N".
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"

namespace nuv::workspace {

// Whether git's own output of a long-running command reaches the terminal.
enum class GitOutput { kQuiet, kTerminal };

// The absolute top level of the work tree containing dir ("" for the current
// directory), without its line ending. Limited to 3 seconds.
Result<std::string> TopLevel(const std::string& dir = "");

// The short name of the branch checked out in dir; nullopt when HEAD is
// detached, dir is no work tree, or git fails. Only the repository's own
// configuration is read (not the user's or the system's), no optional locks
// are taken, and the answer must come within 2 seconds.
std::optional<std::string> CurrentBranch(const std::string& dir);

// Whether dir lies inside a work tree; an error when git cannot tell.
Result<bool> InsideWorkTree(const std::string& dir);

// Whether the index knows file (absolute or relative to its directory); an
// error when git cannot tell.
Result<bool> IsTracked(const std::string& file);

// The files below the given paths (relative to dir) that a commit made in dir
// would hold: tracked ones and untracked ones git does not ignore, as paths
// relative to dir.
Result<std::vector<std::string>> KeptFiles(const std::string& dir, const std::vector<std::string>& paths);

// The mode the index records for each tracked file among paths (relative to
// dir), such as "100755"; files the index does not know are left out.
Result<std::map<std::string, std::string>> IndexModes(const std::string& dir, const std::vector<std::string>& paths);

// The zero-context unified diff of file against HEAD, run from file's
// directory.
Result<std::string> DiffAgainstHead(const std::string& file);

// The zero-context unified diff of a revision range ("A", "A..B", "A...B"),
// run in the current directory. The caller vets range: it must not begin
// with "-".
Result<std::string> DiffRange(const std::string& range);

// The contents of rev:path for each path (relative to the top level top),
// read through one `git cat-file --batch` process; nullopt for a path that
// is not a blob at rev. An error when git fails as a whole.
Result<std::vector<std::optional<std::string>>> ReadBlobs(const std::string& top, const std::string& rev,
                                                          const std::vector<std::string>& paths);

// The commit id HEAD names in repo.
Result<std::string> HeadRev(const std::string& repo);

// The upstream of repo's current branch as "remote/branch".
Result<std::string> Upstream(const std::string& repo);

// What `git ls-remote <remote> refs/heads/<branch>` prints in repo.
Result<std::string> RemoteBranchRefs(const std::string& repo, const std::string& remote, const std::string& branch);

// One line per commit in from..to, oldest last ("<short id> <subject>").
Result<std::string> LogOneline(const std::string& repo, const std::string& from, const std::string& to);

// The URL of repo's remote "origin".
Result<std::string> OriginURL(const std::string& repo);

// The most recent tag reachable from repo's HEAD.
Result<std::string> LatestTag(const std::string& repo);

// `git clone url dest`.
Error Clone(const std::string& url, const std::string& dest, GitOutput output);

// `git pull --ff-only` in repo.
Error PullFastForward(const std::string& repo, GitOutput output);

}  // namespace nuv::workspace
