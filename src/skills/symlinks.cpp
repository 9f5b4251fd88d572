#include "skills/symlinks_internal.h"

#include "base/fs.h"
#include "base/path.h"
#include "base/text.h"
#include "config/config.h"

namespace nuv::skills {

namespace {

// True when the link target text points into the class's source directory.
bool PointsInto(const std::string& target, const std::string& src) { return text::HasPrefix(target, src + "/"); }

// True when the symlink at link (with target text target) points at the
// entry name of a kit: this repo's, or another checkout's
// <root>/.claude/<dir>/<name> whose root holds the kit marker nuv.yaml or is
// gone. Anything else (a user's own ~/my-skills/x, a project's skill of the
// same name) is not the program's to replace.
bool IntoKit(const linkClass& cls, const std::string& link, const std::string& target, const std::string& src) {
  if (PointsInto(target, src)) return true;
  const std::string abs = path::IsAbs(target) ? path::Clean(target) : path::Join({path::Dir(link), target});
  const std::string tail = std::string("/.claude/") + cls.dir + "/" + path::Base(link);
  if (!text::HasSuffix(abs, tail)) return false;
  const std::string root = abs.substr(0, abs.size() - tail.size());
  if (fs::Lstat(path::Join({root, "nuv.yaml"}))) return true;
  auto at = fs::Lstat(root.empty() ? "/" : root);
  return !at && at.error().IsNotExist();
}

}  // namespace

std::optional<NameSet> EntryNames(const linkClass& cls, const NameSet* names) {
  if (names == nullptr) return std::nullopt;
  if (!cls.jsFiles) return *names;
  NameSet files;
  for (const auto& name : *names) files.insert(name + ".js");
  return files;
}

Names createSymlinks(const linkClass& cls, const std::string& repo, const std::string& home, const NameSet* items) {
  Names out;
  const std::optional<NameSet> filter = EntryNames(cls, items);
  const std::string src = cls.sourceDir(repo);
  const std::string dst = cls.targetDir(home);
  auto entries = fs::ReadDir(src);
  if (!entries) {
    if (cls.optional && entries.error().IsNotExist()) return out;
    out.err = Error::Wrap(std::string("read ") + cls.dir + " dir " + src, entries.error());
    return out;
  }
  if (Error err = fs::MkdirAll(dst, 0755)) {
    out.err = Error::Wrap("mkdir " + dst, err);
    return out;
  }
  for (const auto& name : *entries) {
    const std::string target = path::Join({src, name});
    const std::string link = path::Join({dst, name});
    auto info = fs::Stat(target);
    if (!info || !cls.linkable(*info, name)) continue;
    if (filter && !filter->count(name)) continue;
    if (auto existing = fs::Lstat(link)) {
      if (!existing->is_symlink) {  // a real file or directory: not ours to touch
        out.skipped.push_back(name);
        continue;
      }
      auto current = fs::Readlink(link);
      if (!current || *current == target) continue;
      if (!IntoKit(cls, link, *current, src)) {
        out.skipped.push_back(name);
        continue;
      }
      auto again = fs::Readlink(link);
      if (!again || *again != *current) continue;  // changed under us: leave it
      (void)fs::Remove(link);
    }
    if (Error err = fs::Symlink(target, link)) {
      out.err = Error::Wrap("symlink " + link + " → " + target, err);
      return out;
    }
    out.names.push_back(name);
  }
  return out;
}

Names RemoveOurSymlinks(const linkClass& cls, const std::string& repo, const std::string& home,
                        const NameSet* keep_items) {
  Names out;
  const std::optional<NameSet> keep = EntryNames(cls, keep_items);
  const std::string src = cls.sourceDir(repo);
  const std::string dst = cls.targetDir(home);
  auto entries = fs::ReadDir(dst);
  if (!entries) {
    if (cls.optional && entries.error().IsNotExist()) return out;
    out.err = Error::Wrap("read " + dst, entries.error());
    return out;
  }
  for (const auto& name : *entries) {
    if (keep && keep->count(name)) continue;
    const std::string link = path::Join({dst, name});
    auto info = fs::Lstat(link);
    if (!info || !info->is_symlink) continue;
    auto target = fs::Readlink(link);
    if (!target || !(PointsInto(*target, src) || *target == src)) continue;
    auto again = fs::Readlink(link);
    if (!again || *again != *target) continue;
    if (fs::Remove(link)) continue;
    out.names.push_back(name);
  }
  return out;
}

std::vector<std::string> RemoveOrphanedSymlinks(const linkClass& cls, const std::string& repo,
                                                const std::string& home) {
  std::vector<std::string> removed;
  const std::string src = cls.sourceDir(repo);
  const std::string dst = cls.targetDir(home);
  auto entries = fs::ReadDir(dst);
  if (!entries) return removed;
  for (const auto& name : *entries) {
    const std::string link = path::Join({dst, name});
    auto info = fs::Lstat(link);
    if (!info || !info->is_symlink) continue;
    auto target = fs::Readlink(link);
    if (!target || !PointsInto(*target, src)) continue;
    auto resolved = fs::Stat(*target);
    if (resolved || !resolved.error().IsNotExist()) continue;
    if (fs::Remove(link)) continue;
    removed.push_back(name);
  }
  return removed;
}

int CountUnlinked(const linkClass& cls, const std::string& repo, const std::string& home) {
  const std::string src = cls.sourceDir(repo);
  const std::string dst = cls.targetDir(home);
  auto entries = fs::ReadDir(src);
  if (!entries) return 0;
  int n = 0;
  for (const auto& name : *entries) {
    auto info = fs::Stat(path::Join({src, name}));
    if (!info || !cls.linkable(*info, name)) continue;
    auto at = fs::Lstat(path::Join({dst, name}));
    if (!at && at.error().IsNotExist()) ++n;
  }
  return n;
}

std::vector<Error> validateSymlinks(const linkClass& cls, const std::string& repo, const std::string& home) {
  std::vector<Error> problems;
  const std::string src = cls.sourceDir(repo);
  const std::string dst = cls.targetDir(home);
  auto entries = fs::ReadDir(dst);
  if (!entries) {
    if (!(cls.optional && entries.error().IsNotExist())) {
      problems.push_back(Error::Wrap("read " + dst, entries.error()));
    }
    return problems;
  }
  for (const auto& name : *entries) {
    const std::string link = path::Join({dst, name});
    auto info = fs::Lstat(link);
    if (!info || !info->is_symlink) continue;
    auto target = fs::Readlink(link);
    if (!target) {
      problems.push_back(Error::Wrap(link + ": unreadable symlink", target.error()));
      continue;
    }
    if (!PointsInto(*target, src)) continue;
    auto resolved = fs::Stat(*target);
    if (!resolved && resolved.error().IsNotExist()) {
      problems.push_back(Error::New(link + ": broken symlink → " + *target));
    }
  }
  return problems;
}

Linked LinkSkillArtifacts(const std::string& repo, const std::string& home) {
  Linked out;
  Names skills = createSymlinks(skillClass, repo, home, nullptr);
  if (skills.err) {
    out.err = skills.err;
    return out;
  }
  out.skills = std::move(skills.names);
  out.skipped = std::move(skills.skipped);
  Names workflows = createSymlinks(workflowClass, repo, home, nullptr);
  if (workflows.err) {
    out.err = workflows.err;
    return out;
  }
  out.workflows = std::move(workflows.names);
  out.skipped.insert(out.skipped.end(), workflows.skipped.begin(), workflows.skipped.end());
  return out;
}

Linked applySelection(const std::string& repo, const std::string& home, const GroupedSkills& gs, const Selection& sel) {
  Linked out;
  const Selection::Sets sets = sel.Filter(gs);
  Names skills = createSymlinks(skillClass, repo, home, &sets.skills);
  if (skills.err) {
    out.err = skills.err;
    return out;
  }
  out.skills = std::move(skills.names);
  out.skipped = std::move(skills.skipped);
  if (Names removed = RemoveOurSymlinks(skillClass, repo, home, &sets.skills); removed.err) {
    out.err = removed.err;
    return out;
  }
  Names workflows = createSymlinks(workflowClass, repo, home, &sets.workflows);
  if (workflows.err) {
    out.err = workflows.err;
    return out;
  }
  out.workflows = std::move(workflows.names);
  out.skipped.insert(out.skipped.end(), workflows.skipped.begin(), workflows.skipped.end());
  if (Names removed = RemoveOurSymlinks(workflowClass, repo, home, &sets.workflows); removed.err) {
    out.err = removed.err;
  }
  return out;
}

Linked LinkSkillArtifactsForSelection(const std::string& repo, const std::string& home, const config::Config& cfg) {
  Selection saved = SavedSelection(cfg);
  if (saved.IsEmpty()) return LinkSkillArtifacts(repo, home);
  auto gs = LoadSkillGroups(repo);
  if (!gs) return Linked{{}, {}, {}, gs.error()};
  if (!gs->has_value()) return LinkSkillArtifacts(repo, home);
  Selection sel;
  for (const auto& id : saved.Groups) {
    if (!(*gs)->ValidateGroupIDs({id})) sel.Groups.push_back(id);
  }
  sel.Skills = saved.Skills;
  sel.Workflows = saved.Workflows;
  return applySelection(repo, home, **gs, sel);
}

}  // namespace nuv::skills
