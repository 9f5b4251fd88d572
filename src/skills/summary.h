// One-line summaries shown beside each item of the picker, taken from a
// skill's SKILL.md front matter or a workflow's exported meta.
#pragma once

#include <string>
#include <string_view>

namespace nuv::skills {

// Summary of <repo>/.claude/skills/<name>/SKILL.md; empty when unreadable.
std::string skillSummary(const std::string& repo, const std::string& name);
// Summary of <repo>/.claude/workflows/<name>.js: the description of its
// `export const meta` (single-quoted form preferred); empty when absent.
std::string workflowSummary(const std::string& repo, const std::string& name);

// The description: value of a leading "---" front-matter block; for a block
// scalar (>, |, >-, |-, or nothing after the key) its first non-empty line.
std::string frontmatterDescription(std::string_view text);
// Strips one pair of matching surrounding quotes ("..." or '...').
std::string unquoteYAML(std::string_view text);
// White space collapsed; the first sentence when it is at most 80 code
// points, else at most 80 code points followed by "…".
std::string truncateSummary(std::string_view text);
// At most the first 4096 bytes of a file; empty when it cannot be opened.
std::string readHead(const std::string& path);

}  // namespace nuv::skills
