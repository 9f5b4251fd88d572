#include "install/update.h"

#include <chrono>

#include "base/env.h"
#include "base/fs.h"
#include "base/path.h"
#include "base/text.h"
#include "config/config.h"
#include "config/repo.h"
#include "install/progress_internal.h"
#include "install/prompt.h"
#include "install/record_lock_internal.h"
#include "install/register.h"
#include "install/register_internal.h"
#include "install/rules_link.h"
#include "install/rules_link_internal.h"
#include "install/update_lock_internal.h"
#include "install/upgrade_internal.h"
#include "markers/markers.h"
#include "skills/symlinks.h"
#include "speccontext/speccontext.h"
#include "workspace/git.h"

namespace nuv::install {

namespace {

constexpr std::chrono::hours kMarkerMaxAge{30 * 24};

// The top-level flags follow from the CLI and repo members.
void Finalize(UpdateResult* r) {
  r->UpgradeAvailable = r->CLI.UpgradeAvailable || r->Repo.UpdateAvailable;
  r->Upgraded = r->CLI.Upgraded;
  r->Changed = r->CLI.Upgraded || r->Repo.Changed;
}

// HEAD of the repo (full hash).
Result<std::string> gitRev(const std::string& repo) { return workspace::HeadRev(repo); }

// The hash of the upstream branch on its remote (ls-remote).
Result<std::string> gitRemoteRev(const std::string& repo) {
  auto up = workspace::Upstream(repo);
  if (!up) return nuv::Error::Wrap("resolve upstream", up.error());
  const std::string& upstream = *up;
  size_t slash = upstream.find('/');
  if (slash == std::string::npos || slash == 0 || slash + 1 == upstream.size()) {
    return nuv::Error::New("unexpected upstream " + text::Quote(upstream));
  }
  std::string remote = upstream.substr(0, slash);
  std::string branch = upstream.substr(slash + 1);
  auto ls = workspace::RemoteBranchRefs(repo, remote, branch);
  if (!ls) return nuv::Error::Wrap("ls-remote " + remote + "/" + branch, ls.error());
  auto fields = text::Fields(*ls);
  if (fields.empty()) return nuv::Error::New("remote branch " + remote + "/" + branch + " not found");
  return fields[0];
}

// `git log --oneline from..to` lines; empty on any failure.
std::vector<std::string> gitLog(const std::string& repo, const std::string& from, const std::string& to) {
  auto out = workspace::LogOneline(repo, from, to);
  if (!out) return {};
  std::string trimmed = text::TrimSpace(*out);
  if (trimmed.empty()) return {};
  return text::Split(trimmed, "\n");
}

}  // namespace

namespace {

// Re-applies the saved selection after a pull that moved HEAD and removes our
// dangling links; with nothing linked, points at what could be.
Error RelinkSkills(const Progress& p, const std::string& repo, UpdateResult* r) {
  // Without a home directory there is no place for links: those steps are skipped.
  const std::string home = env::Home().value_or("");
  if (home.empty()) return Error();
  // The links follow the record as it is now, read again under its lock, so
  // that a link-skills or unlink-skills running meanwhile is not undone.
  auto lock = LockRecord();
  if (!lock) return Error::Wrap("re-symlink", lock.error());
  const Result<config::Config> record = config::Load();
  if (!record || !record->SkillsLinked) {
    const int unlinked = skills::CountUnlinked(skills::skillClass, repo, home) +
                         skills::CountUnlinked(skills::workflowClass, repo, home);
    if (unlinked > 0) {
      p.say << "\n"
            << unlinked
            << " skill/workflow item(s) in the repo are not linked. Run `nuv link-skills` to enable them.\n";
    }
    return Error();
  }
  skills::Linked linked = skills::LinkSkillArtifactsForSelection(repo, home, *record);
  if (linked.err) return Error::Wrap("re-symlink", linked.err);
  UpdateSymlinksResult links;
  links.Created = linked.skills;
  links.Created.insert(links.Created.end(), linked.workflows.begin(), linked.workflows.end());
  if (!links.Created.empty()) p.say << "New symlinks: " << text::JoinStrings(links.Created, ", ") << "\n";
  links.Removed = skills::RemoveOrphanedSymlinks(skills::skillClass, repo, home);
  auto removed_workflows = skills::RemoveOrphanedSymlinks(skills::workflowClass, repo, home);
  links.Removed.insert(links.Removed.end(), removed_workflows.begin(), removed_workflows.end());
  if (!links.Removed.empty()) p.say << "Removed orphaned: " << text::JoinStrings(links.Removed, ", ") << "\n";
  r->Symlinks = std::move(links);
  return Error();
}

// The pull and what follows a moved HEAD: links, changelog.
Error PullRepo(const UpdateOptions& opts, const Progress& p, const std::string& repo, UpdateResult* r) {
  const std::string old_rev = r->Repo.CurrentRev;
  p.say << "Pulling latest in " << repo << " ...\n";
  Flush(p);
  const workspace::GitOutput pull_output = opts.json ? workspace::GitOutput::kQuiet : workspace::GitOutput::kTerminal;
  if (Error err = workspace::PullFastForward(repo, pull_output)) {
    return Error::New("git pull failed: " + err.Text() + "\n  Try: git -C " + repo + " stash && git -C " + repo +
                      " pull --ff-only");
  }

  std::string new_rev = gitRev(repo).value_or("");
  r->Repo.LatestRev = new_rev;
  r->Repo.Updated = r->Repo.Changed = !old_rev.empty() && old_rev != new_rev;
  if (!old_rev.empty() && old_rev == new_rev) {
    p.say << "NUV repo is already up to date.\n";
    return Error();
  }
  if (Error err = RelinkSkills(p, repo, r)) return err;
  if (!old_rev.empty() && !new_rev.empty()) {
    r->Repo.Changelog = gitLog(repo, old_rev, new_rev);
    if (!r->Repo.Changelog.empty()) {
      p.say << "\nChangelog:\n";
      for (const std::string& line : r->Repo.Changelog) p.say << line << "\n";
    }
  }
  p.say << "\nUpdate complete.\n";
  return Error();
}

Error RunSteps(const UpdateOptions& opts, const Progress& p, UpdateResult* r) {
  // The record gives the repo; the steps below never write it (the relink
  // reads it again under its lock).
  const Result<config::Config> record = config::Load();
  const std::string repo = record ? record->ResolvedRepoPath() : config::DefaultRepoPath();
  r->Repo.Path = repo;
  if (config::ValidateWorkspace(repo)) {
    return Error::New("nuv repo not found at " + repo + " — run `nuv init` first");
  }
  std::string config_dir = config::ConfigDir();
  if (Error err = fs::MkdirAll(config_dir, 0755)) return Error::Wrap("mkdir config dir", err);
  auto lock = UpdateLock::Acquire(path::Join({config_dir, "update.lock"}), p.warn);
  if (!lock) return lock.error();

  p.say << "\n> NUV CLI - Update\n\n";
  const bool tty = isTTY();
  CLIUpdateStepOptions step{opts.yes, !opts.yes && tty, opts.check,
                            opts.json ? ChildOutput::kDiscard : ChildOutput::kTerminal};
  if (Error err = runCLIUpdateStep(step, p, &r->CLI, &r->SkippedReason)) return err;

  r->Repo.CurrentRev = gitRev(repo).value_or("");
  if (opts.check) {
    auto remote = gitRemoteRev(repo);
    if (!remote) return Error::Wrap("check remote repo revision", remote.error());
    r->Repo.LatestRev = *remote;
    r->Repo.UpdateAvailable = !r->Repo.CurrentRev.empty() && !remote->empty() && r->Repo.CurrentRev != *remote;
    return Error();
  }
  if (Error err = PullRepo(opts, p, repo, r)) return err;

  if (RegisterAllHooks(p.warn)) {
    p.say << "Orvane Go lint post hook ensured (legacy PreToolUse entries removed).\n";
    p.say << "Orvane spec-context hook ensured.\n";
  }
  markers::PruneStaleMarkers(kMarkerMaxAge);
  ensureRulesLink(p, {.install_if_missing = true, .may_prompt = tty && !opts.json}, repo);
  return Error();
}

}  // namespace

UpdateResult Update(const UpdateOptions& opts, const Progress& p) {
  UpdateResult r;
  r.err = RunSteps(opts, p, &r);
  if (r.err) r.failure = r.err.Text();
  Finalize(&r);
  return r;
}

}  // namespace nuv::install
