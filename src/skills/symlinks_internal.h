// The symlink manager's building blocks, for its own tests; the program uses
// skills/symlinks.h.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "skills/symlinks.h"

namespace nuv::skills {

// The entry names of items: skills as they are, workflows with ".js";
// nullptr stays nullptr.
std::optional<NameSet> EntryNames(const linkClass& cls, const NameSet* items);

// Links every linkable source entry of the items (nullptr: all). Links
// already correct are left and not listed; other links into a kit are
// replaced; real files, directories and foreign links in the way are left and
// listed as skipped.
Names createSymlinks(const linkClass& cls, const std::string& repo, const std::string& home, const NameSet* items);

}  // namespace nuv::skills
