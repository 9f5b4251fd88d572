#include "install/migrate_v1_internal.h"

#include <cerrno>

#include "base/env.h"
#include "base/fs.h"
#include "base/path.h"
#include "base/text.h"
#include "registrar/mutate.h"

namespace nuv::install {

namespace {

bool IsRealDir(const std::string& p) {
  auto info = fs::Lstat(p);
  return info && info->is_dir && !info->is_symlink;
}

std::string Backup(const std::string& skills_dir, const std::string& name) {
  return path::Join({skills_dir, name + ".v1.bak"});
}

// The one folder beside the skills directory that keeps what a migration
// replaced: nothing found there is ever deleted.
std::string BackupFolder(const std::string& skills_dir) {
  return path::Clean(skills_dir) + ".nuv-v1-backup-" + registrar::BackupStamp();
}

// Moves the NAME.v1.bak directories into a new backup folder and says where
// they are; one that cannot be moved stays as NAME.v1.bak.
void KeepBackups(std::ostream& out, const std::string& skills_dir, const std::vector<std::string>& names) {
  const std::string folder = BackupFolder(skills_dir);
  Error err = fs::MkdirAll(folder, 0755);
  bool moved = false;
  for (const std::string& name : names) {
    if (!err) err = fs::Rename(Backup(skills_dir, name), path::Join({folder, name}));
    if (err) {
      out << "  kept " << Backup(skills_dir, name) << " (" << err.Text() << ")\n";
      err = Error();
      continue;
    }
    moved = true;
  }
  if (moved) out << "The replaced directories are kept in " << folder << "\n";
}

Error SymlinkRetrying(const std::string& target, const std::string& link) {
  for (;;) {
    Error err = fs::Symlink(target, link);
    if (!err || err.SysErrno() != EINTR) return err;
  }
}

// Undoes the given swaps, last first: removes the link, moves NAME.v1.bak back.
void rollbackMigration(const std::string& skills_dir, const std::vector<std::string>& names) {
  for (auto it = names.rbegin(); it != names.rend(); ++it) {
    std::string p = path::Join({skills_dir, *it});
    (void)fs::Remove(p);  // the link only: a directory is never emptied here
    (void)fs::Rename(Backup(skills_dir, *it), p);
  }
}

// Removes ~/.config/orvane-nuv/metadata.json and ~/.config/orvane-nuv/workspace.
void CleanupV1Artifacts() {
  auto home = env::Home();
  if (!home) return;
  (void)fs::Remove(path::Join({*home, ".config", "orvane-nuv", "metadata.json"}));
  (void)fs::Remove(path::Join({*home, ".config", "orvane-nuv", "workspace"}));
}

}  // namespace

Result<bool> DetectV1(const std::string& skills_dir) {
  auto names = fs::ReadDir(skills_dir);
  if (!names) {
    if (names.error().IsNotExist()) return false;
    return names.error();
  }
  for (const std::string& name : *names) {
    if (text::HasPrefix(name, "nuv-") && IsRealDir(path::Join({skills_dir, name}))) return true;
  }
  return false;
}

Error MigrateV1(std::ostream& out, const std::string& repo, const std::string& skills_dir) {
  auto names = fs::ReadDir(skills_dir);
  if (!names) return Error::Wrap("read skills dir", names.error());
  std::string repo_skills = path::Join({repo, ".claude", "skills"});

  std::vector<std::string> candidates;
  for (const std::string& name : *names) {
    if (!IsRealDir(path::Join({skills_dir, name}))) continue;
    auto provided = fs::Stat(path::Join({repo_skills, name}));
    if (provided || !provided.error().IsNotExist()) candidates.push_back(name);
  }
  if (candidates.empty()) {
    out << "No v1 skill directories to migrate.\n";
    return Error();
  }

  out << "Migrating " << candidates.size() << " skill directories to symlinks...\n";
  std::vector<std::string> done;
  for (const std::string& name : candidates) {
    std::string p = path::Join({skills_dir, name});
    std::string bak = Backup(skills_dir, name);
    if (Error err = fs::Rename(p, bak)) {
      rollbackMigration(skills_dir, done);
      return Error::Wrap("rename " + name + " \u2192 .v1.bak", err);
    }
    std::string target = path::Join({repo_skills, name});
    if (Error err = SymlinkRetrying(target, p)) {
      (void)fs::Rename(bak, p);
      rollbackMigration(skills_dir, done);
      return Error::Wrap("symlink " + name, err);
    }
    done.push_back(name);
    out << "  " << name << " \u2192 " << target << "\n";
  }
  CleanupV1Artifacts();
  out << "Migration complete: " << done.size() << " skills converted to symlinks.\n";
  KeepBackups(out, skills_dir, done);
  return Error();
}

}  // namespace nuv::install
