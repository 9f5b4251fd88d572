#include "skills/selection.h"

#include <algorithm>

#include "config/config.h"

namespace nuv::skills {

Selection::Sets Selection::Filter(const GroupedSkills& gs) const {
  Sets sets;
  const NameSet chosen(Groups.begin(), Groups.end());
  for (const auto& g : gs.Groups) {
    if (!chosen.count(g.ID)) continue;
    const auto& items = gs.ItemsOf(g);
    (g.Workflows ? sets.workflows : sets.skills).insert(items.begin(), items.end());
  }
  sets.skills.insert(Skills.begin(), Skills.end());
  sets.workflows.insert(Workflows.begin(), Workflows.end());
  return sets;
}

Selection SavedSelection(const config::Config& cfg) {
  return Selection{cfg.LinkedGroups, cfg.LinkedSkills, cfg.LinkedWorkflows};
}

Selection NormalizeSelection(const GroupedSkills& gs, const std::map<std::string, std::vector<std::string>>& picked) {
  Selection sel;
  for (const auto& g : gs.Groups) {
    auto it = picked.find(g.ID);
    if (it == picked.end() || it->second.empty()) continue;
    const auto& picks = it->second;
    const auto& items = gs.ItemsOf(g);
    const NameSet picked_set(picks.begin(), picks.end());
    const bool whole = !items.empty() && std::all_of(items.begin(), items.end(), [picked_set](const auto& item) {
      return picked_set.count(item) > 0;
    });
    if (whole) {
      sel.Groups.push_back(g.ID);
    } else {
      auto& dest = g.Workflows ? sel.Workflows : sel.Skills;
      dest.insert(dest.end(), picks.begin(), picks.end());
    }
  }
  return sel;
}

Selection selectionPrefill(const GroupedSkills& gs, const config::Config* cfg, bool all_groups) {
  if (cfg != nullptr) {
    Selection saved = SavedSelection(*cfg);
    if (!saved.IsEmpty() && !gs.ValidateGroupIDs(saved.Groups)) return saved;
  }
  Selection sel;
  sel.Groups = all_groups ? gs.AllGroupIDs() : gs.DefaultGroupIDs();
  return sel;
}

}  // namespace nuv::skills
