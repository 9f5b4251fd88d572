#include "speccontext/specread_internal.h"

#include "base/fs.h"
#include "base/path.h"
#include "base/text.h"
#include "speccontext/match_internal.h"

namespace nuv::speccontext {

namespace {

constexpr std::string_view kMarkers[] = {
    "<system>", "</system>", "<assistant>",  "</assistant>", "<user>",     "</user>",  "[inst]",        "[/inst]",
    "<<sys>>",  "<</sys>>",  "<|im_start|>", "<|im_end|>",   "<|system|>", "<|user|>", "<|assistant|>", "</system",
};

constexpr std::string_view kRolePrefixes[] = {
    "human:", "assistant:", "### instruction:", "### system:", "### response:",
};

bool IsMarkerLine(std::string_view line) {
  std::string lower = text::ToLower(line);
  for (std::string_view m : kMarkers) {
    if (lower.find(m) != std::string::npos) return true;
  }
  std::string_view rest(lower);
  rest.remove_prefix(std::min(rest.find_first_not_of(" \t"), rest.size()));
  for (std::string_view p : kRolePrefixes) {
    if (text::HasPrefix(rest, p)) return true;
  }
  return false;
}

}  // namespace

std::string SpecFilePath(const std::string& repo, const std::string& stem) {
  return path::Join({repo, "nuv-mcp/wiki/specs/_global", stem + ".conventions.md"});
}

Result<std::string> stripFrontmatter(const std::string& text) {
  if (!text::HasPrefix(text, "---\n")) return text;
  size_t close = text.find("\n---", 4);
  if (close == std::string::npos) return Error::New("unterminated frontmatter");
  size_t eol = text.find('\n', close + 1);
  if (eol == std::string::npos) return std::string();
  return text.substr(eol + 1);
}

Result<std::string> extractSection(const std::string& text, const std::string& heading) {
  size_t start;
  if (text::HasPrefix(text, heading + "\n")) {
    start = heading.size() + 1;
  } else {
    size_t at = text.find("\n" + heading + "\n");
    if (at == std::string::npos) return Error::New("section not found: " + heading);
    start = at + heading.size() + 2;
  }
  std::string_view rest = std::string_view(text).substr(start);
  if (size_t next = rest.find("\n## "); next != std::string_view::npos) rest = rest.substr(0, next);
  std::string section = text::TrimSpace(rest);
  if (section.empty()) return Error::New("empty section: " + heading);
  return section;
}

Result<std::string> readConventionsSection(const std::string& repo, const std::string& stem) {
  auto data = fs::ReadFile(SpecFilePath(repo, stem), kSpecFileMax);
  if (!data) return data.error();
  auto body = stripFrontmatter(*data);
  if (!body) return body.error();
  return extractSection(*body, "## Conventions");
}

Result<std::string> readMustConventions(const std::string& repo, const std::string& stem) {
  auto section = readConventionsSection(repo, stem);
  if (!section) return section.error();
  if (containsInjectionMarker(*section)) {
    return Error::New("prompt-injection marker in spec file: " + stem);
  }
  std::string out;
  bool any = false;
  for (const std::string& raw : text::Split(*section, "\n")) {
    std::string line = text::TrimSpace(raw);
    if (!text::HasPrefix(line, kMustPrefix)) continue;
    if (any) out += '\n';
    out += RemoveWhySuffix(line);
    any = true;
  }
  return any ? out : *section;
}

bool containsInjectionMarker(std::string_view text) {
  bool fenced = false;
  size_t pos = 0;
  while (pos <= text.size()) {
    size_t nl = text.find('\n', pos);
    if (nl == std::string_view::npos) nl = text.size();
    std::string_view line = text.substr(pos, nl - pos);
    pos = nl + 1;
    std::string trimmed = text::TrimSpace(line);
    if (text::HasPrefix(trimmed, "```") || text::HasPrefix(trimmed, "~~~")) {
      fenced = !fenced;
      continue;
    }
    if (!fenced && IsMarkerLine(line)) return true;
  }
  return false;
}

}  // namespace nuv::speccontext
