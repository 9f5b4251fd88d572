// One-line summaries shown beside each item of the picker, taken from a
// skill's SKILL.md front matter or a workflow's exported meta.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace nuv::skills {

// How much of a SKILL.md or workflow file the summaries read.
inline constexpr size_t kHeadBytes = 4096;

// Summary of <repo>/.claude/skills/<name>/SKILL.md; empty when unreadable.
std::string skillSummary(const std::string& repo, const std::string& name);
// Summary of <repo>/.claude/workflows/<name>.js: the description of its
// `export const meta` (single-quoted form preferred); empty when absent.
std::string workflowSummary(const std::string& repo, const std::string& name);

// The leading "---" block of a SKILL.md head, read as YAML (as Claude Code
// reads it). A block not closed within the head is read up to its last whole
// line.
struct FrontMatter {
  bool present = false;  // the text starts with a "---" line
  bool closed = false;   // a closing "---" line follows within the text
  // Why the block is not YAML, and where (1-based line and column of the text).
  std::string yaml_error;
  size_t error_line = 0;
  size_t error_col = 0;
  bool mapping = false;                    // the block is a mapping (or empty)
  std::optional<std::string> description;  // the top-level description, when a scalar
};
FrontMatter ParseFrontMatter(std::string_view text);

// The description of a leading "---" front-matter block, read as YAML
// (quotes, escapes, folded and literal blocks, multi-line plain values).
// A block that is not YAML falls back to a line reading: the "description:"
// line in the first column, the first line of a block value, one pair of
// quotes dropped.
std::string frontmatterDescription(std::string_view text);
// Strips one pair of matching surrounding quotes ("..." or '...').
std::string unquoteYAML(std::string_view text);
// White space collapsed; the first sentence when it is at most 80 code
// points, else at most 80 code points followed by "…".
std::string truncateSummary(std::string_view text);
// At most the first kHeadBytes of a file; empty when it cannot be opened.
std::string readHead(const std::string& path);

}  // namespace nuv::skills
