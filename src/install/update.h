// `nuv update`: the CLI step, a fast-forward pull of the nuv repo, the skill
// links re-applied, the changelog, the hooks re-registered, old hook markers
// pruned and the rules link repaired. One update at a time per user, guarded
// by <config dir>/update.lock (created exclusively; no waiting).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "install/progress.h"

namespace nuv::install {

// The "cli" member of the update document.
struct UpdateCLIResult {
  std::string Current;
  std::string Latest;
  bool UpgradeAvailable = false;
  bool Upgraded = false;
  bool Skipped = false;  // an available upgrade was not installed
  std::string failure;   // JSON "error"
};

struct UpdateRepoResult {
  std::string Path;
  std::string CurrentRev;
  std::string LatestRev;
  bool UpdateAvailable = false;
  bool Updated = false;
  bool Changed = false;
  std::vector<std::string> Changelog;
};

struct UpdateSymlinksResult {
  std::vector<std::string> Created;
  std::vector<std::string> Removed;
};

struct UpdateResult {
  bool UpgradeAvailable = false;
  bool Upgraded = false;
  bool Changed = false;
  std::string SkippedReason;
  std::string failure;  // JSON "error": the text of err
  Error err;            // why the update stopped; empty when it ran to the end
  UpdateCLIResult CLI;
  UpdateRepoResult Repo;
  std::optional<UpdateSymlinksResult> Symlinks;
};

// The options of `nuv update`, as its flags set them. The CLI upgrade is
// asked for only when standard input is a terminal and yes is not set; the
// scope of a new rules link only on a terminal without json.
struct UpdateOptions {
  bool yes = false;    // upgrade the CLI without asking
  bool check = false;  // report what is available, change nothing
  bool json = false;   // the report is a JSON document: git pull's and npm's output is discarded
};

// The whole update, in order. The result holds what was learnt, also when a
// step failed (err and failure then say why), with the top-level flags
// derived from the CLI and repo members.
UpdateResult Update(const UpdateOptions& opts, const Progress& p);

}  // namespace nuv::install
