#include "speccontext/gitcheck_internal.h"

#include <chrono>

#include "base/fs.h"
#include "base/path.h"
#include "base/text.h"
#include "markers/markers.h"
#include "speccontext/match_internal.h"
#include "speccontext/specread_internal.h"
#include "workspace/git.h"

namespace nuv::speccontext {

namespace {

constexpr int kMaxReminders = 3;
constexpr const char* kBranchRule =
    "Branch names must match ^(feature|bugfix|hotfix)/<JIRA-ID>-<short-description>$ "
    "(kebab-case) — e.g. feature/VYR-1234-add-user-notifications";

Denial BranchDenial() {
  return {"git-branch-create", "Branch name violates the Orvane git branch convention", "git-workflow", kBranchRule};
}

Denial CommitDenial() {
  return {"git-commit-msg", "Commit message is missing the JIRA ticket prefix", "git-workflow",
          "Every commit message must be prefixed with the JIRA ID — e.g. \"VYR-1234: add retry to "
          "dispatch\""};
}

Denial PushDenial() {
  return {"git-push-branch",
          "Push blocked: the current branch name violates the Orvane git branch convention — "
          "rename it first with `git branch -m <new-name>`",
          "git-workflow", kBranchRule};
}

bool IsGitActivity(const std::string& sub) {
  return sub == "commit" || sub == "push" || sub == "merge" || sub == "rebase" || sub == "tag";
}

bool IsCommitExemption(const std::string& w) {
  return w == "--amend" || text::HasPrefix(w, "--fixup") || text::HasPrefix(w, "--squash") || w == "-F" ||
         w == "--file" || text::HasPrefix(w, "--file=") || w == "-C" || w == "-c" ||
         text::HasPrefix(w, "--reuse-message") || text::HasPrefix(w, "--reedit-message");
}

// The name given to `git checkout -b` / `git switch -c`, when it can be known.
std::optional<std::string> NewBranchOption(std::span<const ShellToken> rest, const char* option) {
  for (size_t i = 0; i + 1 < rest.size(); ++i) {
    if (rest[i].subst || rest[i].val != option) continue;
    if (rest[i + 1].subst) return std::nullopt;
    return rest[i + 1].val;
  }
  return std::nullopt;
}

}  // namespace

GitScan scanGitCommand(std::string_view command, const std::string& cwd, bool enforce) {
  GitScan scan;
  auto check = [&](auto&& fn) {
    if (!scan.found && enforce) scan.found = fn();
  };
  for (const std::string& segment : splitSegments(command)) {
    auto tokens = tokenizeSegment(segment);
    if (!tokens) continue;
    std::span<const ShellToken> words = commandTokens(*tokens);
    if (words.size() < 2 || words[0].subst || words[0].val != "git") continue;
    auto found = gitSubcommand(words.subspan(1));
    const std::string& sub = found.first;
    std::span<const ShellToken> rest = found.second;
    if (sub.empty()) continue;
    if (IsGitActivity(sub)) scan.git_activity = true;
    if (sub == "push") {
      check([&] { return checkPushBranch(cwd); });
    } else if (sub == "branch") {
      if (rest.empty() || rest[0].subst) continue;
      bool option = false;
      for (const ShellToken& w : rest) option = option || text::HasPrefix(w.val, "-");
      if (option) continue;
      scan.git_activity = true;
      check([&] { return checkBranchName(rest[0].val); });
    } else if (sub == "commit") {
      check([&] { return checkCommitSegment(rest, cwd); });
    } else if (sub == "checkout" || sub == "switch") {
      auto name = NewBranchOption(rest, sub == "checkout" ? "-b" : "-c");
      if (!name) continue;
      scan.git_activity = true;
      check([&] { return checkBranchName(*name); });
    }
  }
  return scan;
}

std::pair<std::string, std::span<const ShellToken>> gitSubcommand(std::span<const ShellToken> words) {
  for (size_t i = 0; i < words.size(); ++i) {
    const ShellToken& w = words[i];
    if (w.subst) break;
    if (w.val == "-C" || w.val == "-c" || w.val == "--git-dir" || w.val == "--work-tree") {
      ++i;
      continue;
    }
    if (text::HasPrefix(w.val, "-")) continue;
    return {w.val, words.subspan(i + 1)};
  }
  return {"", {}};
}

std::optional<Denial> checkBranchName(const std::string& name) {
  if (name.empty() || IsConformingBranch(name)) return std::nullopt;
  return BranchDenial();
}

std::optional<Denial> checkCommitSegment(std::span<const ShellToken> words, const std::string& cwd) {
  for (const ShellToken& w : words) {
    if (IsCommitExemption(w.val)) return std::nullopt;
  }
  auto message = extractCommitMessage(words);
  if (!message || message->empty()) return std::nullopt;
  if (midGitOperation(cwd)) return std::nullopt;
  if (HasIssuePrefix(*message)) return std::nullopt;
  return CommitDenial();
}

bool midGitOperation(const std::string& cwd) {
  std::string dotgit = findDotGit(cwd);
  if (dotgit.empty()) return false;
  // A linked worktree or a submodule keeps its operation state in the git
  // directory its .git file names.
  std::optional<std::string> git_dir = workspace::GitDirOf(dotgit);
  if (!git_dir) return true;  // cannot be examined
  for (const char* marker : {"rebase-merge", "rebase-apply", "MERGE_HEAD", "CHERRY_PICK_HEAD"}) {
    if (fs::Lstat(path::Join({*git_dir, marker}))) return true;
  }
  return false;
}

std::string findDotGit(const std::string& dir) {
  std::string d = path::Clean(dir);
  for (int i = 0; i < 16; ++i) {
    std::string candidate = path::Join({d, ".git"});
    if (fs::Lstat(candidate)) return candidate;
    std::string parent = path::Dir(d);
    if (parent == d) break;
    d = parent;
  }
  return "";
}

std::optional<Denial> checkPushBranch(const std::string& cwd) {
  auto branch = currentBranch(cwd);
  if (!branch) return std::nullopt;
  if (*branch == "main" || IsConformingBranch(*branch)) return std::nullopt;
  return PushDenial();
}

std::optional<std::string> currentBranch(const std::string& cwd) { return workspace::CurrentBranch(cwd); }

std::optional<Answer> emitDeny(const std::string& session_id, const std::string& repo, const Denial& d) {
  // Counted before it is given: a store that cannot count it gives no denial.
  std::string key = "spec-context-deny|" + session_id + "|" + d.validatorID;
  auto count = markers::markerCountIncr(key);
  if (!count || *count > kMaxReminders) return std::nullopt;
  return Answer{Answer::Kind::kDeny, d.violation + ". Rule: " + ruleQuote(repo, d.feature, d.fallback), key};
}

std::string ruleQuote(const std::string& repo, const std::string& feature, const std::string& fallback) {
  auto section = readConventionsSection(repo, feature);
  if (!section) return fallback;
  for (const std::string& raw : text::Split(*section, "\n")) {
    std::string line = text::TrimSpace(raw);
    if (!text::HasPrefix(line, kMustPrefix)) continue;
    if (containsInjectionMarker(line)) return fallback;
    std::string rule = RemoveWhySuffix(line);
    if (text::HasPrefix(rule, kMustPrefix)) rule.erase(0, kMustPrefix.size());
    return text::TrimSpace(rule);
  }
  return fallback;
}

}  // namespace nuv::speccontext
