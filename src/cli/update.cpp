#include "cli/update.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "base/env.h"
#include "base/fs.h"
#include "base/path.h"
#include "base/process.h"
#include "base/text.h"
#include "cli/format.h"
#include "cli/handlers.h"
#include "cli/prompt.h"
#include "cli/register.h"
#include "cli/rules_file.h"
#include "config/config.h"
#include "skills/symlinks.h"
#include "speccontext/speccontext.h"
#include "workspace/paths.h"

namespace nuv::cli {

namespace {

constexpr std::chrono::hours kMarkerMaxAge{30 * 24};

// The update lock: created exclusively, closed and removed when the run ends.
class UpdateLock {
 public:
  static Result<std::unique_ptr<UpdateLock>> Acquire(const std::string& p) {
    int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      int e = errno;
      if (e == EEXIST) {
        return nuv::Error::New("another nuv update is already running (if stale, delete " + p + ")");
      }
      return nuv::Error::Wrap("create update lock", nuv::Error::FromErrno("open", p, e));
    }
    return std::unique_ptr<UpdateLock>(new UpdateLock(p, fd));
  }
  ~UpdateLock() {
    ::close(fd_);
    ::unlink(path_.c_str());
  }
  UpdateLock(const UpdateLock&) = delete;
  UpdateLock& operator=(const UpdateLock&) = delete;

 private:
  UpdateLock(std::string p, int fd) : path_(std::move(p)), fd_(fd) {}
  std::string path_;
  int fd_;
};

Result<std::string> Git(const std::vector<std::string>& args) {
  process::Command c;
  c.argv = {"git"};
  c.argv.insert(c.argv.end(), args.begin(), args.end());
  c.stdin_null = true;
  process::Outcome out;
  if (nuv::Error err = process::Run(c, &out)) return err;
  return out.out;
}

std::string shortRev(const std::string& rev) { return rev.empty() ? "unknown" : rev.substr(0, 12); }

}  // namespace

json::Record ToJSON(const updateResult& r) {
  json::Record repo = json::Record::object();
  repo["path"] = r.Repo.Path;
  if (!r.Repo.CurrentRev.empty()) repo["current_rev"] = r.Repo.CurrentRev;
  if (!r.Repo.LatestRev.empty()) repo["latest_rev"] = r.Repo.LatestRev;
  repo["update_available"] = r.Repo.UpdateAvailable;
  repo["updated"] = r.Repo.Updated;
  repo["changed"] = r.Repo.Changed;
  if (!r.Repo.Changelog.empty()) repo["changelog"] = r.Repo.Changelog;

  json::Record o = json::Record::object();
  o["upgrade_available"] = r.UpgradeAvailable;
  o["upgraded"] = r.Upgraded;
  o["changed"] = r.Changed;
  if (!r.SkippedReason.empty()) o["skipped_reason"] = r.SkippedReason;
  if (!r.Error.empty()) o["error"] = r.Error;
  o["cli"] = ToJSON(r.CLI);
  o["repo"] = repo;
  if (r.Symlinks) {
    json::Record links = json::Record::object();
    if (!r.Symlinks->Created.empty()) links["created"] = r.Symlinks->Created;
    if (!r.Symlinks->Removed.empty()) links["removed"] = r.Symlinks->Removed;
    o["symlinks"] = links;
  }
  return o;
}

void finalizeUpdateResult(updateResult* r) {
  r->UpgradeAvailable = r->CLI.UpgradeAvailable || r->Repo.UpdateAvailable;
  r->Upgraded = r->CLI.Upgraded;
  r->Changed = r->CLI.Upgraded || r->Repo.Changed;
}

Result<std::string> gitRev(const std::string& repo) {
  auto out = Git({"-C", repo, "rev-parse", "HEAD"});
  if (!out) return out.error();
  return text::TrimSpace(*out);
}

Result<std::string> gitRemoteRev(const std::string& repo) {
  auto up = Git({"-C", repo, "rev-parse", "--abbrev-ref", "--symbolic-full-name", "@{u}"});
  if (!up) return nuv::Error::Wrap("resolve upstream", up.error());
  std::string upstream = text::TrimSpace(*up);
  size_t slash = upstream.find('/');
  if (slash == std::string::npos || slash == 0 || slash + 1 == upstream.size()) {
    return nuv::Error::New("unexpected upstream " + text::Quote(upstream));
  }
  std::string remote = upstream.substr(0, slash);
  std::string branch = upstream.substr(slash + 1);
  auto ls = Git({"-C", repo, "ls-remote", remote, "refs/heads/" + branch});
  if (!ls) return nuv::Error::Wrap("ls-remote " + remote + "/" + branch, ls.error());
  auto fields = text::Fields(*ls);
  if (fields.empty()) return nuv::Error::New("remote branch " + remote + "/" + branch + " not found");
  return fields[0];
}

std::vector<std::string> gitLog(const std::string& repo, const std::string& from, const std::string& to) {
  auto out = Git({"--no-pager", "-C", repo, "log", "--oneline", from + ".." + to});
  if (!out) return {};
  std::string trimmed = text::TrimSpace(*out);
  if (trimmed.empty()) return {};
  return text::Split(trimmed, "\n");
}

nuv::Error emitUpdateError(const IO& io, bool json, const std::string& message, updateResult* r) {
  r->Error = message;
  finalizeUpdateResult(r);
  if (json) {
    emitJSON(io.out, ToJSON(*r));
    return ErrQuietExit;
  }
  return nuv::Error::New(message);
}

Error RunUpdate(const IO& io, bool yes, bool check, bool json) {
  updateResult r;
  std::string repo = config::ResolvedPath();
  r.Repo.Path = repo;
  if (workspace::ValidateWorkspace(repo)) {
    return emitUpdateError(io, json, "nuv repo not found at " + repo + " — run `nuv init` first", &r);
  }
  std::string config_dir = config::ConfigDir();
  if (nuv::Error err = fs::MkdirAll(config_dir, 0755)) {
    return emitUpdateError(io, json, "mkdir config dir: " + err.text(), &r);
  }
  auto lock = UpdateLock::Acquire(path::Join({config_dir, "update.lock"}));
  if (!lock) return emitUpdateError(io, json, lock.error().text(), &r);

  if (!json) io.out << "\n> NUV CLI - Update\n\n";
  if (nuv::Error err = runCLIUpdateStep(io, yes, check, json, &r.CLI, &r.SkippedReason)) {
    return emitUpdateError(io, json, err.text(), &r);
  }

  std::string old_rev = gitRev(repo).value_or("");
  r.Repo.CurrentRev = old_rev;

  if (check) {
    auto remote = gitRemoteRev(repo);
    if (!remote) return emitUpdateError(io, json, "check remote repo revision: " + remote.error().text(), &r);
    r.Repo.LatestRev = *remote;
    r.Repo.UpdateAvailable = !old_rev.empty() && !remote->empty() && old_rev != *remote;
    finalizeUpdateResult(&r);
    if (json) return emitJSON(io.out, ToJSON(r));
    if (r.Repo.UpdateAvailable) {
      io.out << "NUV repo update available: " << shortRev(old_rev) << " \u2192 " << shortRev(*remote) << "\n";
    } else {
      io.out << "NUV repo is up to date (" << shortRev(old_rev) << ")\n";
    }
    io.out << "\nCheck complete.\n";
    return Error();
  }

  if (!json) io.out << "Pulling latest in " << repo << " ...\n";
  io.out.flush();
  process::Command pull;
  pull.argv = {"git", "-C", repo, "pull", "--ff-only"};
  pull.stdin_null = true;
  pull.out = json ? process::Stream::kDiscard : process::Stream::kInherit;
  pull.err = json ? process::Stream::kDiscard : process::Stream::kInherit;
  process::Outcome pulled;
  if (nuv::Error err = process::Run(pull, &pulled)) {
    return emitUpdateError(io, json,
                           "git pull failed: " + err.text() + "\n  Try: git -C " + repo + " stash && git -C " + repo +
                               " pull --ff-only",
                           &r);
  }

  std::string new_rev = gitRev(repo).value_or("");
  r.Repo.LatestRev = new_rev;
  r.Repo.Updated = r.Repo.Changed = !old_rev.empty() && old_rev != new_rev;

  if (old_rev.empty() || old_rev != new_rev) {
    auto cfg = config::Load();
    // Without a home directory there is no place for links: those steps are skipped.
    std::string home = env::Home().value_or("");
    if (cfg && cfg->SkillsLinked && !home.empty()) {
      skills::Linked linked = skills::LinkSkillArtifactsForSelection(repo, home, *cfg);
      if (linked.err) return emitUpdateError(io, json, "re-symlink: " + linked.err.text(), &r);
      updateSymlinksResult links;
      links.Created = linked.skills;
      links.Created.insert(links.Created.end(), linked.workflows.begin(), linked.workflows.end());
      if (!json && !links.Created.empty()) {
        io.out << "New symlinks: " << text::JoinStrings(links.Created, ", ") << "\n";
      }
      links.Removed = skills::RemoveOrphanedSymlinks(repo, home);
      auto removed_workflows = skills::RemoveOrphanedWorkflowSymlinks(repo, home);
      links.Removed.insert(links.Removed.end(), removed_workflows.begin(), removed_workflows.end());
      if (!json && !links.Removed.empty()) {
        io.out << "Removed orphaned: " << text::JoinStrings(links.Removed, ", ") << "\n";
      }
      r.Symlinks = std::move(links);
    } else if (!(cfg && cfg->SkillsLinked) && !home.empty()) {
      int unlinked = skills::CountUnlinkedRepoSkills(repo, home) + skills::CountUnlinkedRepoWorkflows(repo, home);
      if (unlinked > 0 && !json) {
        io.out << "\n" << unlinked
               << " skill/workflow item(s) in the repo are not linked. Run `nuv link-skills` to enable them.\n";
      }
    }
    if (!old_rev.empty() && !new_rev.empty()) {
      r.Repo.Changelog = gitLog(repo, old_rev, new_rev);
      if (!json && !r.Repo.Changelog.empty()) {
        io.out << "\nChangelog:\n";
        for (const std::string& line : r.Repo.Changelog) io.out << line << "\n";
      }
    }
    if (!json) io.out << "\nUpdate complete.\n";
  } else if (!json) {
    io.out << "NUV repo is already up to date.\n";
  }

  if (registerGoLintHook(io.err) && !json) {
    io.out << "Orvane Go lint post hook ensured (legacy PreToolUse entries removed).\n";
  }
  if (registerSpecContextHook(io.err) && !json) io.out << "Orvane spec-context hook ensured.\n";
  speccontext::PruneStaleMarkers(kMarkerMaxAge);
  ensureRulesLink(io, true, isTTY() && !json, repo);

  finalizeUpdateResult(&r);
  if (json) return emitJSON(io.out, ToJSON(r));
  return Error();
}

}  // namespace nuv::cli
