// link-skills and unlink-skills: flags → install::LinkSkills / UnlinkSkills →
// the lines below.

#include "install/link_skills.h"
#include "base/text.h"
#include "cli/handlers.h"

namespace nuv::cli {

Error RunLinkSkills(const IO& io, const install::LinkSkillsOptions& opts) {
  auto r = install::LinkSkills(opts);
  if (!r) return r.error();
  using Outcome = skills::LinkChoice::Outcome;
  if (r->outcome == Outcome::kAborted) {
    io.out << "aborted — no changes\n";
    return Error();
  }
  if (r->outcome == Outcome::kNothingSelected) {
    io.out << "nothing selected — no changes; use `nuv unlink-skills` to remove all\n";
    return Error();
  }
  for (const auto& name : r->linked.skipped) io.out << skills::SkippedLine(name);
  if (!r->selection.Groups.empty()) {
    io.out << "Linked groups: " << text::Printable(text::JoinStrings(r->selection.Groups, ", ")) << "\n";
  }
  io.out << "Linked " << r->linked.skills.size() << " skills and " << r->linked.workflows.size()
         << " workflows to ~/.claude/\n";
  return Error();
}

Error RunUnlinkSkills(const IO& io, bool /*json*/) {
  auto r = install::UnlinkSkills();
  if (!r) return r.error();
  io.out << "Unlinked " << r->skills.size() << " skills and " << r->workflows.size() << " workflows from ~/.claude/\n";
  return Error();
}

}  // namespace nuv::cli
