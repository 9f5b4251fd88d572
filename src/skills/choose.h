// Choosing the selection: from --groups, from the picker, or silently from
// what was saved (falling back to the manifest's defaults).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "base/error.h"
#include "skills/groups.h"
#include "skills/picker.h"
#include "skills/selection.h"

namespace nuv::config {
struct Config;
}

namespace nuv::skills {

// The person aborted the picker (ctrl+c): "selection aborted".
extern const Error ErrSelectionAborted;

// Shows the pages and returns the final state; replaceable so the page
// building and the result can be tested without a terminal.
using FormRunner = std::function<Result<picker::Form::State>(picker::Form&)>;

// The pages of the picker for a pre-fill: one per group with items, in
// manifest order, with summaries beside the items.
std::vector<picker::Page> BuildPages(const std::string& repo, const GroupedSkills& gs, const Selection& prefill);

// Shows the picker with the pre-fill ticked and returns the ticked items in
// normalised form. ErrSelectionAborted when the person aborts. A repo whose
// groups are all empty gives an empty selection without showing anything.
Result<Selection> promptSkillSelection(const std::string& repo, const GroupedSkills& gs, const Selection& prefill,
                                       const FormRunner& run = picker::RunForm);

// The --groups text when given ("all", or comma-separated IDs, which must
// exist); else the picker when prompting is allowed (pre-filled with the
// saved selection or every group); else the saved selection or the defaults.
Result<Selection> resolveSelection(const std::string& repo, const GroupedSkills& gs, const std::string& groups_flag,
                                   bool prompt, const config::Config* cfg, const FormRunner& run = picker::RunForm);

}  // namespace nuv::skills
