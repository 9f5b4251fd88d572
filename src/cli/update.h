// `nuv update`: the CLI step, a fast-forward pull of the nuv repo, the skill
// links re-applied, the changelog, the hooks re-registered, old hook markers
// pruned and the rules link repaired. One update at a time per user, guarded
// by <config dir>/update.lock (created exclusively; no waiting).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/json.h"
#include "cli/io.h"
#include "cli/upgrade.h"

namespace nuv::cli {

struct updateRepoResult {
  std::string Path;
  std::string CurrentRev;
  std::string LatestRev;
  bool UpdateAvailable = false;
  bool Updated = false;
  bool Changed = false;
  std::vector<std::string> Changelog;
};

struct updateSymlinksResult {
  std::vector<std::string> Created;
  std::vector<std::string> Removed;
};

struct updateResult {
  bool UpgradeAvailable = false;
  bool Upgraded = false;
  bool Changed = false;
  std::string SkippedReason;
  std::string Error;
  updateCLIResult CLI;
  updateRepoResult Repo;
  std::optional<updateSymlinksResult> Symlinks;
};
json::Record ToJSON(const updateResult& r);

// Derives the top-level flags from the CLI and repo members.
void finalizeUpdateResult(updateResult* r);

// HEAD of the repo (full hash).
Result<std::string> gitRev(const std::string& repo);
// The hash of the upstream branch on its remote (ls-remote).
Result<std::string> gitRemoteRev(const std::string& repo);
// `git log --oneline from..to` lines; empty on any failure.
std::vector<std::string> gitLog(const std::string& repo, const std::string& from, const std::string& to);

// Ends a failed update: in JSON mode prints the document with "error" set and
// returns ErrQuietExit; otherwise returns the message as the error.
nuv::Error emitUpdateError(const IO& io, bool json, const std::string& message, updateResult* r);

}  // namespace nuv::cli
