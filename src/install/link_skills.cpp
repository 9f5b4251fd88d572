#include "install/link_skills.h"

#include "base/env.h"
#include "config/config.h"
#include "config/repo.h"
#include "install/prompt.h"
#include "install/record_lock_internal.h"

namespace nuv::install {

namespace {

struct Installed {
  std::string repo;
  std::string home;
};

Result<Installed> FindInstallation() {
  Installed in;
  in.repo = config::ResolvedPath();
  if (config::ValidateWorkspace(in.repo)) {
    return Error::New("no NUV installation found — run `nuv init` first");
  }
  auto home = env::Home();
  if (!home) return Error::Wrap("resolve home", home.error());
  in.home = *home;
  return in;
}

Result<config::Config> LoadRecord() {
  auto cfg = config::Load();
  if (!cfg) {
    return Error::WithCause("load config: " + cfg.error().Text() + " (run `nuv init` to reinitialize)", cfg.error());
  }
  return cfg;
}

// Saves the record; when that fails the links go back to the snapshot.
Error SaveOrRestore(const config::Config& cfg, const skills::LinkSnapshot& before) {
  Error err = cfg.Save();
  if (!err) return Error();
  before.Restore();
  return Error::Wrap("save config", err);
}

}  // namespace

Result<skills::LinkChoice> LinkSkills(const LinkSkillsOptions& opts) {
  auto in = FindInstallation();
  if (!in) return in.error();
  auto manifest = skills::LoadSkillGroups(in->repo);
  if (!manifest) return manifest.error();
  // The picker starts from the record as it is now. The lock is taken once
  // the choice is made, and the record read again under it, so that no other
  // command waits on a person at the picker, nor loses its change to them.
  auto shown = LoadRecord();
  if (!shown) return shown.error();
  auto choice = skills::ChooseLinks(in->repo, *manifest, opts.groups, !opts.json && isTTY(), &*shown);
  if (!choice) return choice.error();
  if (choice->outcome != skills::LinkChoice::Outcome::kLinked) return choice;

  auto lock = LockRecord();  // held until the record names the links made
  if (!lock) return lock.error();
  auto cfg = LoadRecord();
  if (!cfg) return cfg.error();
  const auto before = skills::LinkSnapshot::Take(in->home);
  skills::MakeChosenLinks(in->repo, in->home, *manifest, &*choice);
  if (choice->linked.err) return choice->linked.err;

  cfg->SkillsLinked = true;
  cfg->LinkedGroups = choice->selection.Groups;
  cfg->LinkedSkills = choice->selection.Skills;
  cfg->LinkedWorkflows = choice->selection.Workflows;
  if (Error err = SaveOrRestore(*cfg, before)) return err;
  return choice;
}

Result<UnlinkedSkills> UnlinkSkills() {
  auto in = FindInstallation();
  if (!in) return in.error();
  auto lock = LockRecord();  // held until the record names the links left
  if (!lock) return lock.error();
  auto cfg = LoadRecord();  // before any link goes: a missing record changes nothing
  if (!cfg) return cfg.error();

  const auto before = skills::LinkSnapshot::Take(in->home);
  UnlinkedSkills out;
  skills::Names skill_links = skills::RemoveOurSymlinks(skills::skillClass, in->repo, in->home);
  if (skill_links.err) return skill_links.err;
  skills::Names workflow_links = skills::RemoveOurSymlinks(skills::workflowClass, in->repo, in->home);
  if (workflow_links.err) return workflow_links.err;
  out.skills = std::move(skill_links.names);
  out.workflows = std::move(workflow_links.names);

  cfg->SkillsLinked = false;
  cfg->LinkedGroups.clear();
  cfg->LinkedSkills.clear();
  cfg->LinkedWorkflows.clear();
  if (Error err = SaveOrRestore(*cfg, before)) return err;
  return out;
}

}  // namespace nuv::install
