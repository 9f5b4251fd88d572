#include "skills/summary.h"

#include <re2/re2.h>
#include <yaml-cpp/yaml.h>

#include "base/fs.h"
#include "base/path.h"
#include "base/text.h"

namespace nuv::skills {

namespace {

constexpr size_t kMaxSummary = 80;  // code points

// The workflow patterns, compiled on first use. Latin-1 mode matches byte by
// byte, so a multi-byte character cut at the end of the head still matches
// the negated classes.
struct WorkflowPatterns {
  RE2 block_comment, line_comment, single_quoted, double_quoted;
  static RE2::Options Opts() {
    RE2::Options o;
    o.set_encoding(RE2::Options::EncodingLatin1);
    return o;
  }
  WorkflowPatterns()
      : block_comment(R"re((?s)/\*.*?\*/)re", Opts()),
        line_comment(R"re((?m)^\s*//.*$)re", Opts()),
        single_quoted(R"re(description:\s*'((?:[^'\\]|\\.)*)')re", Opts()),
        double_quoted(R"re(description:\s*"((?:[^"\\]|\\.)*)")re", Opts()) {}
};

const WorkflowPatterns& Patterns() {
  static const WorkflowPatterns kPatterns;
  return kPatterns;
}

bool IsBlockMarker(const std::string& v) { return v.empty() || v == ">" || v == "|" || v == ">-" || v == "|-"; }

}  // namespace

std::string readHead(const std::string& p) {
  auto head = fs::ReadHead(p, kHeadBytes);
  return head ? *head : std::string();
}

std::string unquoteYAML(std::string_view s) {
  if (s.size() >= 2 && ((s.front() == '"' && s.back() == '"') || (s.front() == '\'' && s.back() == '\''))) {
    return std::string(s.substr(1, s.size() - 2));
  }
  return std::string(s);
}

FrontMatter ParseFrontMatter(std::string_view content) {
  FrontMatter fm;
  const size_t first_end = content.find('\n');
  if (text::TrimSpace(content.substr(0, first_end)) != "---" || first_end == std::string_view::npos) {
    fm.present = text::TrimSpace(content.substr(0, first_end)) == "---";
    return fm;
  }
  fm.present = true;
  // The block's lines up to the closing "---" line, or up to the last whole line.
  std::string_view block = content.substr(first_end + 1);
  for (size_t pos = 0; pos < block.size();) {
    size_t nl = block.find('\n', pos);
    const std::string_view line = block.substr(pos, nl == std::string_view::npos ? block.size() - pos : nl - pos);
    if (text::TrimSpace(line) == "---") {
      block = block.substr(0, pos);
      fm.closed = true;
      break;
    }
    if (nl == std::string_view::npos) {
      if (content.size() >= kHeadBytes) block = block.substr(0, pos);  // cut by the head's cap
      break;
    }
    pos = nl + 1;
  }
  try {
    const YAML::Node doc = YAML::Load(std::string(block));
    fm.mapping = doc.IsMap() || doc.IsNull();
    if (doc.IsMap()) {
      const YAML::Node d = doc["description"];
      if (d && d.IsScalar()) fm.description = d.as<std::string>();
    }
  } catch (const YAML::Exception& e) {
    fm.yaml_error = e.msg;
    if (!e.mark.is_null()) {
      fm.error_line = static_cast<size_t>(e.mark.line) + 2;  // the block starts on the text's second line
      fm.error_col = static_cast<size_t>(e.mark.column) + 1;
    }
  }
  return fm;
}

std::string frontmatterDescription(std::string_view content) {
  const FrontMatter fm = ParseFrontMatter(content);
  if (!fm.present) return "";
  if (fm.yaml_error.empty()) return fm.description.value_or("");
  const auto lines = text::Split(content, "\n");
  if (text::TrimSpace(lines[0]) != "---") return "";
  for (size_t i = 1; i < lines.size(); ++i) {
    if (text::TrimSpace(lines[i]) == "---") return "";
    if (!text::HasPrefix(lines[i], "description:")) continue;
    const std::string value = text::TrimSpace(std::string_view(lines[i]).substr(12));
    if (!IsBlockMarker(value)) return unquoteYAML(value);
    for (size_t j = i + 1; j < lines.size(); ++j) {
      const std::string t = text::TrimSpace(lines[j]);
      if (t == "---") return "";
      if (!t.empty()) return unquoteYAML(t);
    }
    return "";
  }
  return "";
}

std::string truncateSummary(std::string_view in) {
  const std::string s = text::JoinStrings(text::Fields(in), " ");
  if (s.empty()) return "";
  // The first sentence end: '.', '!' or '?' at the end or before a space.
  for (size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if ((c == '.' || c == '!' || c == '?') && (i + 1 == s.size() || s[i + 1] == ' ')) {
      std::string sentence = s.substr(0, i + 1);
      if (text::RuneCount(sentence) <= kMaxSummary) return sentence;
      break;
    }
  }
  if (text::RuneCount(s) <= kMaxSummary) return s;
  std::string cut;
  for (size_t pos = 0, n = 0; n < kMaxSummary; ++n) {
    size_t size = 0;
    text::AppendRune(&cut, text::DecodeRune(s, pos, &size));
    pos += size;
  }
  return text::TrimRight(cut, " ") + "…";
}

std::string skillSummary(const std::string& repo, const std::string& name) {
  const std::string head = readHead(path::Join({repo, ".claude", "skills", name, "SKILL.md"}));
  return truncateSummary(frontmatterDescription(head));
}

std::string workflowSummary(const std::string& repo, const std::string& name) {
  std::string head = readHead(path::Join({repo, ".claude", "workflows", name + ".js"}));
  const auto& re = Patterns();
  RE2::GlobalReplace(&head, re.block_comment, "");
  RE2::GlobalReplace(&head, re.line_comment, "");
  const size_t at = head.find("export const meta");
  if (at == std::string::npos) return "";
  re2::StringPiece rest(head.data() + at, head.size() - at);
  std::string captured;
  if (RE2::PartialMatch(rest, re.single_quoted, &captured) || RE2::PartialMatch(rest, re.double_quoted, &captured)) {
    return truncateSummary(captured);
  }
  return "";
}

}  // namespace nuv::skills
