// Git convention enforcement for Bash commands: new branch names, commit
// message prefixes and pushes from non-conforming branches. Every doubt lets
// the command run: unparsable segments, words that depend on expansion and
// git failures give no denial.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "speccontext/shell_internal.h"
#include "speccontext/speccontext.h"

namespace nuv::speccontext {

struct Denial {
  std::string validatorID;  // the check; part of the reminder-counter key
  std::string violation;    // what is wrong, one sentence
  std::string feature;      // spec topic whose conventions govern it
  std::string fallback;     // rule text when the spec file offers none
};

struct GitScan {
  std::optional<Denial> found;  // the first violation in the command
  bool git_activity = false;    // commit, push, merge, rebase, tag or a new branch
};

// Scans every segment of command; cwd is the event's working directory. With
// enforce off no denial is produced but the git-activity flag is still set.
GitScan scanGitCommand(std::string_view command, const std::string& cwd, bool enforce);

// The subcommand among the words after "git" (options with values such as
// -C <dir> skipped) and the words after it; an empty subcommand when a
// substitution or the end comes first.
std::pair<std::string, std::span<const ShellToken>> gitSubcommand(std::span<const ShellToken> words);

std::optional<Denial> checkBranchName(const std::string& name);
std::optional<Denial> checkCommitSegment(std::span<const ShellToken> words, const std::string& cwd);
// True while a rebase, merge or cherry-pick is in progress in the git
// directory the nearest .git entry names (the .git directory, or where the
// .git file of a linked worktree or submodule points), and when that entry
// names no directory that could be examined.
bool midGitOperation(const std::string& cwd);
// The nearest ".git" entry in dir or one of its 15 nearest ancestors; "" when none.
std::string findDotGit(const std::string& dir);
std::optional<Denial> checkPushBranch(const std::string& cwd);
// `git -C <cwd> symbolic-ref --short HEAD`, at most 2 seconds, without the
// user's global and system git configuration.
std::optional<std::string> currentBranch(const std::string& cwd);

// Counts the denial for the conversation and, up to the third time, returns
// the deny answer quoting the governing rule; nullopt beyond the third and
// when the count cannot be recorded. The count stays whatever becomes of the
// answer.
std::optional<Answer> emitDeny(const std::string& session_id, const std::string& repo, const Denial& d);
// The first must rule of the feature's spec file, or fallback.
std::string ruleQuote(const std::string& repo, const std::string& feature, const std::string& fallback);

}  // namespace nuv::speccontext
