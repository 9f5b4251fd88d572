// Every git operation the program performs, by name. Nothing outside this
// module spells a git command line.
//
// The policy every call shares: standard input from /dev/null (or the
// request, for the blob reader); GIT_DIR, GIT_WORK_TREE and GIT_COMMON_DIR
// removed so that an outer repository cannot redirect the command, and the
// GIT_*_PATHSPECS switches so that a pathspec means what it says; no pager;
// and no program the repository's configuration names (core.fsmonitor,
// external diff drivers, textconv filters) is started. Output that is parsed
// is requested in a fixed, machine-readable form whatever the user's
// configuration says (no colour, fixed a/ b/ prefixes, C-quoted names, no
// inter-hunk context, paths from the top level).
//
// The hooks find the work tree themselves (FindWorkTree) and name it to git
// explicitly, so neither the repository's core.worktree, nor
// GIT_CEILING_DIRECTORIES, nor git's refusal of a tree another user owns
// changes their answers. Their queries (CurrentBranch, IsTracked, HeadBlob)
// start no program at all, fetch nothing (protocol.allow=never) and have a
// time limit, as TopLevel has; on expiry git is killed and the call fails
// like any other failure of git.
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

// A work tree as it stands on disk.
struct WorkTree {
  std::string top;      // the directory holding the .git entry
  std::string git_dir;  // the git directory that entry names
};

// The git directory a ".git" entry names: the entry itself when it is (or
// links to) a directory; for a file, the path of its "gitdir: <path>" line
// (relative to the file's directory), when that is a directory, as in
// linked worktrees and submodules. nullopt when it names none.
std::optional<std::string> GitDirOf(const std::string& dot_git);

// The work tree around dir (absolute, or relative to the current directory),
// found without asking git, the way git's own discovery walks: dir with its
// links resolved, then each parent in turn, up to the root, until one holds a
// ".git" directory
// that is a repository (HEAD, objects and refs) or a file naming a git
// directory. A directory that is itself a git directory (inside .git, a bare
// repository) ends the search. nullopt when dir is not a directory or no
// work tree holds it.
std::optional<WorkTree> FindWorkTree(const std::string& dir);

// The absolute top level of the work tree containing dir ("" for the current
// directory), without its line ending. Limited to 3 seconds.
Result<std::string> TopLevel(const std::string& dir = "");

// The short name of the branch checked out in the work tree around dir
// (FindWorkTree); nullopt when HEAD is detached, dir is no work tree, or git
// fails. Only the repository's own configuration is read (not the user's or
// the system's), no optional locks are taken, and the answer must come within
// 2 seconds.
std::optional<std::string> CurrentBranch(const std::string& dir);

// Whether the index of tree knows file (an absolute path inside tree.top);
// an error when git cannot tell.
Result<bool> IsTracked(const WorkTree& tree, const std::string& file);

// The contents of file (an absolute path inside tree.top) in tree's HEAD
// commit, read as stored: no filter, conversion or driver is involved.
// nullopt when HEAD holds no blob at that path; an error when HEAD names no
// commit (a repository without commits) or git fails.
Result<std::optional<std::string>> HeadBlob(const WorkTree& tree, const std::string& file);

// The files below the given paths (relative to dir) that a commit made in dir
// would hold: tracked ones and untracked ones git does not ignore, as paths
// relative to dir.
Result<std::vector<std::string>> KeptFiles(const std::string& dir, const std::vector<std::string>& paths);

// The mode the index records for each tracked file among paths (relative to
// dir), such as "100755"; files the index does not know are left out.
Result<std::map<std::string, std::string>> IndexModes(const std::string& dir, const std::vector<std::string>& paths);

// The zero-context unified diff of the Go files (*.go, at any depth) a
// revision range ("A", "A..B", "A...B") changed, run in the current
// directory; other files, binary ones included, are left out before git
// renders them as text. The caller vets range: it must not begin with "-".
// A failure carries git's first line of explanation: "exit status 128
// (fatal: ...)".
Result<std::string> DiffRange(const std::string& range);

// Whether the repository around the current directory is a shallow clone.
Result<bool> IsShallow();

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
