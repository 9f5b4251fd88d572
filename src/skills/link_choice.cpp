#include "skills/link_choice.h"

#include "base/fs.h"
#include "base/path.h"

namespace nuv::skills {

Result<LinkChoice> ChooseLinks(const std::string& repo, const std::optional<GroupedSkills>& manifest,
                               const std::string& groups, bool prompt, const config::Config* record) {
  LinkChoice res;
  if (!manifest) return res;
  auto sel = resolveSelection(repo, *manifest, groups, prompt, record);
  if (!sel) {
    if (!Is(sel.error(), ErrSelectionAborted)) return sel.error();
    res.outcome = LinkChoice::Outcome::kAborted;
    return res;
  }
  res.selection = std::move(*sel);
  if (res.selection.IsEmpty()) res.outcome = LinkChoice::Outcome::kNothingSelected;
  return res;
}

void MakeChosenLinks(const std::string& repo, const std::string& home, const std::optional<GroupedSkills>& manifest,
                     LinkChoice* choice) {
  if (choice->outcome != LinkChoice::Outcome::kLinked) return;
  choice->linked = manifest ? applySelection(repo, home, *manifest, choice->selection) : LinkSkillArtifacts(repo, home);
}

Result<LinkChoice> ChooseAndLink(const std::string& repo, const std::string& home,
                                 const std::optional<GroupedSkills>& manifest, const std::string& groups, bool prompt,
                                 const config::Config* record) {
  auto choice = ChooseLinks(repo, manifest, groups, prompt, record);
  if (choice) MakeChosenLinks(repo, home, manifest, &*choice);
  return choice;
}

std::string SkippedLine(const std::string& name) { return "skipped " + name + ": not a link into the kit\n"; }

namespace {

// The symlinks of dir: link path -> target text.
void ReadLinks(const std::string& dir, std::map<std::string, std::string>& into) {
  auto names = fs::ReadDir(dir);
  if (!names) return;
  for (const auto& name : *names) {
    const std::string link = path::Join({dir, name});
    auto info = fs::Lstat(link);
    if (!info || !info->is_symlink) continue;
    if (auto target = fs::Readlink(link)) into[link] = *target;
  }
}

}  // namespace

LinkSnapshot LinkSnapshot::Take(const std::string& home) {
  LinkSnapshot s;
  s.skills_ = skillClass.targetDir(home);
  s.workflows_ = workflowClass.targetDir(home);
  ReadLinks(s.skills_, s.links_);
  ReadLinks(s.workflows_, s.links_);
  return s;
}

void LinkSnapshot::Restore() const {
  std::map<std::string, std::string> now;
  ReadLinks(skills_, now);
  ReadLinks(workflows_, now);
  for (const auto& [link, target] : now) {
    auto was = links_.find(link);
    if (was == links_.end() || was->second != target) (void)fs::Remove(link);
  }
  for (const auto& [link, target] : links_) {
    auto is = now.find(link);
    if (is != now.end() && is->second == target) continue;
    if (fs::Lstat(link)) continue;  // something else took the name: leave it
    (void)fs::Symlink(target, link);
  }
}

}  // namespace nuv::skills
