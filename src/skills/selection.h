// Which skills and workflows are linked: whole groups by ID plus single
// skills and workflows. Group IDs are expanded against the manifest each time
// the selection is applied, so a skill added to a selected group later is
// linked by the next update without anyone choosing it.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "skills/groups.h"

namespace nuv::config {
struct Config;
}

namespace nuv::skills {

using NameSet = std::set<std::string>;

struct Selection {
  std::vector<std::string> Groups;     // IDs of groups selected whole
  std::vector<std::string> Skills;     // single skills (from partly selected groups)
  std::vector<std::string> Workflows;  // single workflows

  bool IsEmpty() const { return Groups.empty() && Skills.empty() && Workflows.empty(); }

  struct Sets {
    NameSet skills;
    NameSet workflows;
  };
  // The skills and workflows to link: the items of the selected groups plus
  // the single names (whether or not they exist). IDs naming no group add nothing.
  Sets Filter(const GroupedSkills& gs) const;

  bool operator==(const Selection&) const = default;
};

// The selection saved in the installation record.
Selection SavedSelection(const config::Config& cfg);

// Turns per-group picks (group ID -> picked items) into a Selection: a group
// whose every item is picked becomes its ID, otherwise its picks are listed
// singly. Picks under unknown IDs are ignored.
Selection NormalizeSelection(const GroupedSkills& gs, const std::map<std::string, std::vector<std::string>>& picked);

// The selection to start from: the saved one when it is non-empty and names
// only existing groups; else every group (all_groups) or the default groups.
Selection selectionPrefill(const GroupedSkills& gs, const config::Config* cfg, bool all_groups);

}  // namespace nuv::skills
