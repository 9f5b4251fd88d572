// Touched lines: which lines of a new text a change added or altered.
// Deleted lines touch nothing.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "golint/golint.h"

namespace nuv::golint {

// More lines than this on either side is too much for the line diff.
inline constexpr size_t kMaxDiffLines = 3000;

struct Touched {
  LineSet lines;
  bool known = false;  // false: no set could be computed (too many lines)
};

// Every line of new_src when old_src is empty; otherwise the lines myersAdded
// finds, unless either side has more than kMaxDiffLines lines.
Touched touchedLines(std::string_view old_src, std::string_view new_src);

// ChangedLines takes the rest between the common ends of two texts for a
// rewrite when it needs more line insertions and deletions than this, or
// more line comparisons than kMaxChangedSteps to find them (which bounds the
// time on long, repetitive texts; the edits bound the memory).
inline constexpr long kMaxChangedEdits = 1000;
inline constexpr long kMaxChangedSteps = 50'000'000;

// The lines of new_src that differ from old_src, for a file whose earlier
// version is known: the lines both texts begin and end with match as they
// stand, and the rest between them is diffed as myersAdded does, with a cost
// that grows with the number of edits, not the file's length. Past the limits
// above, every new line of that rest counts as touched.
LineSet ChangedLines(std::string_view old_src, std::string_view new_src);

// The lines of a text without their line feeds. "" has no lines; a final
// line feed ends the last line; carriage returns stay in the line.
std::vector<std::string_view> splitLines(std::string_view text);

// The 1-based lines of b that the shortest edit script from a to b does not
// match to lines of a (greedy forward Myers; on equal values the step that
// deletes a line of a wins, which decides which copy of a repeated line
// counts as added).
LineSet myersAdded(const std::vector<std::string_view>& a, const std::vector<std::string_view>& b);

}  // namespace nuv::golint
