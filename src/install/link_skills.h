// `nuv link-skills` and `nuv unlink-skills`: which skill groups, skills and
// workflows of the installed repo are linked into ~/.claude/, kept in the
// installation record. The links and the record change together: when the
// record cannot be saved, the links are put back as they were.
#pragma once

#include <string>
#include <vector>

#include "base/error.h"
#include "skills/link_choice.h"

namespace nuv::install {

// The options of `nuv link-skills`, as its flags set them. The picker is
// shown only when standard input is a terminal and json is not set.
struct LinkSkillsOptions {
  bool json = false;
  std::string groups;  // the --groups text; "" leaves the choice to the picker or the record
};

// Chooses and links, then saves the choice in the record.
Result<skills::LinkChoice> LinkSkills(const LinkSkillsOptions& opts);

struct UnlinkedSkills {
  std::vector<std::string> skills;
  std::vector<std::string> workflows;
};

// Removes every link into the repo and records that linking is off.
Result<UnlinkedSkills> UnlinkSkills();

}  // namespace nuv::install
