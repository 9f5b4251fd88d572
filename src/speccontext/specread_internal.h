// Reading the organisation-wide convention specs of the nuv repo:
// <repo>/nuv-mcp/wiki/specs/_global/<stem>.conventions.md, its front matter,
// its "## Conventions" section and the "- **[must]**" bullets in it, with a
// scan that refuses text looking like a prompt-injection attempt.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/error.h"

namespace nuv::speccontext {

inline constexpr std::string_view kMustPrefix = "- **[must]**";

std::string SpecFilePath(const std::string& repo, const std::string& stem);
// A convention spec is a short Markdown document; a longer file is read as
// an unreadable one (no injection, the built-in rule in a denial), so a hook
// never spends more than this on one spec.
inline constexpr size_t kSpecFileMax = size_t{256} << 10;

// The must bullets of the Conventions section (why suffixes removed) joined by
// newlines, or the whole section when it has none. Error when the section
// carries an injection marker: "prompt-injection marker in spec file: <stem>".
Result<std::string> readMustConventions(const std::string& repo, const std::string& stem);
// The trimmed "## Conventions" section of the spec file, front matter skipped.
Result<std::string> readConventionsSection(const std::string& repo, const std::string& stem);

// The text after a leading "---" front-matter block; the text itself when it
// has none. Error "unterminated frontmatter" when the block is not closed.
Result<std::string> stripFrontmatter(const std::string& text);
// The trimmed body of the section whose heading fills a whole line, up to the
// next level-two heading. Errors "section not found: <heading>" and
// "empty section: <heading>".
Result<std::string> extractSection(const std::string& text, const std::string& heading);

// True when a line outside fenced code blocks holds a chat-role marker
// (<system>, [INST], <|im_start|>, ...) or starts with a role prefix
// ("Human:", "### Instruction:", ...), ignoring letter case.
bool containsInjectionMarker(std::string_view text);

}  // namespace nuv::speccontext
