// link-skills and unlink-skills: choose which skill groups, skills and
// workflows of the installed repo are linked into ~/.claude/, make the links
// match, and remember the choice in the installation record.

#include "base/env.h"
#include "base/text.h"
#include "cli/handlers.h"
#include "install/prompt.h"
#include "config/config.h"
#include "skills/choose.h"
#include "skills/symlinks.h"
#include "workspace/paths.h"

namespace nuv::cli {

namespace {

const char* kNoInstallation = "no NUV installation found — run `nuv init` first";

Result<std::string> installedRepo() {
  const std::string repo = config::ResolvedPath();
  if (workspace::ValidateWorkspace(repo)) return Error::New(kNoInstallation);
  return repo;
}

Result<config::Config> loadRecord() {
  auto cfg = config::Load();
  if (!cfg) return Error::WithCause("load config: " + cfg.error().text() + " (run `nuv init` to reinitialize)",
                                    cfg.error());
  return cfg;
}

}  // namespace

Error RunLinkSkills(const IO& io, bool json, const std::string& groups) {
  auto repo = installedRepo();
  if (!repo) return repo.error();
  auto home = env::Home();
  if (!home) return Error::Wrap("resolve home", home.error());
  auto manifest = skills::LoadSkillGroups(*repo);
  if (!manifest) return manifest.error();
  auto cfg = loadRecord();
  if (!cfg) return cfg.error();

  skills::Selection sel;
  skills::Linked linked;
  if (manifest->has_value()) {
    const bool prompt = !json && install::isTTY();
    auto chosen = skills::resolveSelection(*repo, **manifest, groups, prompt, &*cfg);
    if (!chosen) {
      if (Is(chosen.error(), skills::ErrSelectionAborted)) {
        io.out << "aborted — no changes\n";
        return Error();
      }
      return chosen.error();
    }
    sel = std::move(*chosen);
    if (sel.IsEmpty()) {
      io.out << "nothing selected — no changes; use `nuv unlink-skills` to remove all\n";
      return Error();
    }
    linked = skills::applySelection(*repo, *home, **manifest, sel);
  } else {
    linked = skills::LinkSkillArtifacts(*repo, *home);
  }
  if (linked.err) return linked.err;

  cfg->SkillsLinked = true;
  cfg->LinkedGroups = sel.Groups;
  cfg->LinkedSkills = sel.Skills;
  cfg->LinkedWorkflows = sel.Workflows;
  if (Error err = cfg->Save()) return Error::Wrap("save config", err);

  if (!sel.Groups.empty()) io.out << "Linked groups: " << text::JoinStrings(sel.Groups, ", ") << "\n";
  io.out << "Linked " << linked.skills.size() << " skills and " << linked.workflows.size()
         << " workflows to ~/.claude/\n";
  return Error();
}

Error RunUnlinkSkills(const IO& io, bool /*json*/) {
  auto repo = installedRepo();
  if (!repo) return repo.error();
  auto home = env::Home();
  if (!home) return Error::Wrap("resolve home", home.error());
  skills::Names skillLinks = skills::RemoveAllSkillSymlinks(*repo, *home);
  if (skillLinks.err) return skillLinks.err;
  skills::Names workflowLinks = skills::RemoveAllWorkflowSymlinks(*repo, *home);
  if (workflowLinks.err) return workflowLinks.err;

  auto cfg = loadRecord();
  if (!cfg) return cfg.error();
  cfg->SkillsLinked = false;
  cfg->LinkedGroups.clear();
  cfg->LinkedSkills.clear();
  cfg->LinkedWorkflows.clear();
  if (Error err = cfg->Save()) return Error::Wrap("save config", err);

  io.out << "Unlinked " << skillLinks.names.size() << " skills and " << workflowLinks.names.size()
         << " workflows from ~/.claude/\n";
  return Error();
}

}  // namespace nuv::cli
