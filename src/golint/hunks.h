// Touched lines from a unified diff without context lines, as git prints it.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "golint/golint.h"

namespace nuv::golint {

// File path as the diff names its new side (one leading "b/" removed) to the
// lines its hunks add or change. Files with only deletions, and deleted
// files, are absent.
using HunkMap = std::map<std::string, LineSet>;

// A diff as the linter reads it.
struct DiffFiles {
  HunkMap hunks;
  // Files the diff says changed without showing their text ("Binary files
  // a/x and b/x differ"), by their new-side names; deleted files are absent.
  std::vector<std::string> textless;
};

// ParseUnifiedHunks, and the files that changed without hunks to read.
DiffFiles ParseDiff(std::string_view diff);

// Reads "+++ " headers and "@@" hunk headers. The body lines a hunk header
// announces are skipped by its counts, so an added line whose text begins
// "++ " is never taken for a header. Names git quotes C-style are unquoted,
// and the tab git writes after a name with a space is dropped. A line of
// 4 MiB or more ends the parse with what was gathered so far.
HunkMap ParseUnifiedHunks(std::string_view diff);

}  // namespace nuv::golint
