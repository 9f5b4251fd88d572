// Choosing what to link and linking it: the one decision behind
// `nuv link-skills` and the linking step of `nuv init`.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "base/error.h"
#include "skills/choose.h"
#include "skills/groups.h"
#include "skills/selection.h"
#include "skills/symlinks.h"

namespace nuv::config {
struct Config;
}

namespace nuv::skills {

struct LinkChoice {
  enum class Outcome {
    kLinked,           // links made (linked.err tells whether all went well)
    kAborted,          // the person aborted the picker: nothing changed
    kNothingSelected,  // the choice was empty: nothing changed
  };
  Outcome outcome = Outcome::kLinked;
  Selection selection;  // empty when the repo has no manifest
  Linked linked;
};

// The choice alone, nothing linked yet: without a manifest everything (an
// empty selection); with one the selection from resolveSelection (groups
// text, picker, record). An error is the choice's own (unknown group, picker
// failure).
Result<LinkChoice> ChooseLinks(const std::string& repo, const std::optional<GroupedSkills>& manifest,
                               const std::string& groups, bool prompt, const config::Config* record);

// Makes the links a choice of kLinked asks for; link failures are in
// choice->linked.err, with what was done before them.
void MakeChosenLinks(const std::string& repo, const std::string& home, const std::optional<GroupedSkills>& manifest,
                     LinkChoice* choice);

// ChooseLinks, then MakeChosenLinks.
Result<LinkChoice> ChooseAndLink(const std::string& repo, const std::string& home,
                                 const std::optional<GroupedSkills>& manifest, const std::string& groups, bool prompt,
                                 const config::Config* record);

// The line reporting a foreign entry that linking left alone.
std::string SkippedLine(const std::string& name);

// The symbolic links in ~/.claude/skills and ~/.claude/workflows, to put them
// back when a change must be undone (the record could not be saved).
class LinkSnapshot {
 public:
  static LinkSnapshot Take(const std::string& home);
  // Makes the links match the snapshot again: links made since are removed,
  // links removed or retargeted since are put back. Only symlinks are
  // touched; failures are skipped.
  void Restore() const;

 private:
  std::map<std::string, std::string> links_;  // link path -> target text
  std::string skills_, workflows_;
};

}  // namespace nuv::skills
