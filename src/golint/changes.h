// Lints what a git change touched: the Go files of a revision range, or one
// file just edited in a work tree. The lines the change added or altered
// keep their "block" findings; findings elsewhere are demoted to "warn".
// git is asked through workspace/git.h, so the answers do not depend on the
// user's git configuration.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "golint/golint.h"

namespace nuv::golint {

struct RangeLint {
  std::vector<LintResult> results;    // one per linted file, in the diff's order
  std::vector<std::string> outside;   // names the diff gave that lie outside the work tree (not linted)
  std::vector<std::string> textless;  // .go files the diff changed without text to read (not linted)
};

// Lints the .go files changed in range, run in the current directory: the
// contents after the first ".." (all dots dropped) when range has one,
// otherwise the working tree. Files that cannot be read are left out.
// Errors: "invalid diff range <q>", "not in a git repository: <cause>",
// "git diff <range>: <cause> (<git's reason>)", followed by a hint to fetch
// the whole history in a shallow clone, "read blobs at <rev>: <cause>".
Result<RangeLint> LintRange(const std::string& range, const RulesConfig& cfg);

// Lints file (absolute, links resolved) whose current text is src: every
// line of a file git does not track, the lines that differ from its bytes in
// the HEAD commit for a tracked one. The work tree is the one holding file on
// disk, and git runs no filter or driver for the comparison. nullopt when
// file is in no work tree or git cannot answer.
std::optional<LintResult> LintEditedFile(const std::string& file, std::string_view src, const RulesConfig& cfg);

}  // namespace nuv::golint
