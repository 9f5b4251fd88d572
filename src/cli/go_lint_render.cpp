// The go-lint report's line-oriented forms: the warnings, human text, the
// JSON document, GitHub Actions workflow commands and checkstyle XML.
#include <map>

#include "base/json.h"
#include "base/path.h"
#include "base/text.h"
#include "cli/go_lint_render.h"

namespace nuv::cli {

namespace {

struct FormatName {
  const char* name;
  GoLintFormat format;
};
constexpr FormatName kFormats[] = {{"text", GoLintFormat::kText},
                                   {"json", GoLintFormat::kJSON},
                                   {"sarif", GoLintFormat::kSARIF},
                                   {"github", GoLintFormat::kGitHub},
                                   {"checkstyle", GoLintFormat::kCheckstyle},
                                   {"codeclimate", GoLintFormat::kCodeClimate}};

// GitHub's workflow-command escaping: a message escapes "%", CR and LF; a
// property value also ":" and ",", which would end it.
std::string EscapeData(std::string_view s, bool property) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '%': out += "%25"; break;
      case '\r': out += "%0D"; break;
      case '\n': out += "%0A"; break;
      case ':': out += property ? "%3A" : ":"; break;
      case ',': out += property ? "%2C" : ","; break;
      default: out += c;
    }
  }
  return out;
}

// An XML attribute value: markup characters as entities, tab, LF and CR as
// character references (a parser would turn them into spaces otherwise), and
// what XML 1.0 cannot carry at all (other control characters, invalid UTF-8,
// U+FFFE, U+FFFF) as U+FFFD.
std::string EscapeXml(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size();) {
    size_t size = 0;
    char32_t r = text::DecodeRune(s, i, &size);
    bool invalid = r == 0xFFFD && size == 1;
    switch (r) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      case '\t': out += "&#9;"; break;
      case '\n': out += "&#10;"; break;
      case '\r': out += "&#13;"; break;
      default:
        if (invalid || r < 0x20 || r == 0xFFFE || r == 0xFFFF) {
          text::AppendRune(&out, 0xFFFD);
        } else {
          out.append(s.substr(i, size));
        }
    }
    i += size;
  }
  return out;
}

const char* Severity(golint::Tier t) { return t == golint::Tier::kBlock ? "error" : "warning"; }

}  // namespace

Result<GoLintFormat> ParseGoLintFormat(bool json, const std::string& format) {
  GoLintFormat f = GoLintFormat::kText;
  if (!format.empty()) {
    const FormatName* found = nullptr;
    for (const FormatName& n : kFormats) {
      if (format == n.name) found = &n;
    }
    if (!found) {
      std::vector<std::string> names;
      for (const FormatName& n : kFormats) names.push_back(n.name);
      return Error::New("invalid --format " + text::Quote(format) + " — use one of " + text::JoinStrings(names, ", "));
    }
    f = found->format;
  }
  if (!json) return f;
  if (!format.empty() && f != GoLintFormat::kJSON) {
    return Error::New("--json conflicts with --format " + format + " — give only one of them");
  }
  return GoLintFormat::kJSON;
}

ShownPath ShowPath(const std::string& file, golint::Origin origin, const GoLintWhere& where) {
  std::string abs;
  if (path::IsAbs(file)) {
    abs = path::Clean(file);
  } else if (origin == golint::Origin::kRange && !where.root.empty()) {
    abs = path::Join({where.root, file});
  } else {
    abs = path::Join({where.cwd, file});
  }
  if (!where.root.empty() && text::HasPrefix(abs, where.root + "/")) {
    return {abs.substr(where.root.size() + 1), true};
  }
  return {abs, false};
}

void PrintGoLintWarnings(std::ostream& err, const golint::Report& r) {
  using Why = golint::Report::Why;
  for (const golint::Report::Missed& m : r.missed) {
    err << "nuv go-lint: ";
    switch (m.why) {
      case Why::kOutsideRepo: err << "skipping path outside repo: " << text::Printable(m.file) << "\n"; break;
      case Why::kNoTextDiff:
        err << "git showed no text diff for " << text::Printable(m.file) << " — not linted\n";
        break;
      case Why::kRangeFailed: err << m.reason << "\n"; break;
      case Why::kUnreadable: err << "read " << m.file << ": " << m.reason << "\n"; break;
    }
  }
}

void PrintGoLintText(std::ostream& out, const golint::Report& r) {
  if (r.findings.empty()) {
    if (r.missed.empty()) {
      out << "nuv go-lint: clean\n";
      return;
    }
    std::vector<std::string> names;
    for (const golint::Report::Missed& m : r.missed) names.push_back(m.file.empty() ? "the --diff range" : m.file);
    out << "nuv go-lint: no findings, but not everything was linted: "
        << text::Printable(text::JoinStrings(names, ", ")) << "\n";
    return;
  }
  for (const golint::Report::Found& item : r.findings) {
    const golint::Finding& f = item.finding;
    out << text::Printable(f.file) << ":" << f.line << ":" << f.col << " [" << f.rule << "/" << golint::TierText(f.tier)
        << "] " << f.message << " (" << f.convention << ")\n";
  }
}

void PrintGoLintJSON(std::ostream& out, const golint::Report& r) {
  json::Record doc;
  doc["version"] = 1;
  doc["findings"] = json::Record::array();
  for (const golint::Report::Found& f : r.findings) doc["findings"].push_back(golint::ToJSON(f.finding));
  doc["skipped"] = json::Record::array();
  for (const golint::Report::Skipped& s : r.skipped) doc["skipped"].push_back(golint::ToJSON(s.skip));
  out << json::Encode(doc) << "\n";
}

void PrintGoLintGitHub(std::ostream& out, const golint::Report& r, const GoLintWhere& where) {
  for (const golint::Report::Found& item : r.findings) {
    const golint::Finding& f = item.finding;
    out << "::" << Severity(f.tier) << " file=" << EscapeData(ShowPath(f.file, item.origin, where).path, true)
        << ",line=" << f.line << ",col=" << f.col << ",title=" << EscapeData(f.rule, true)
        << "::" << EscapeData(f.message + " (" + f.convention + ")", false) << "\n";
  }
  for (const golint::Report::Missed& m : r.missed) {
    out << "::" << (m.fails_gate ? "error" : "warning") << " ";
    if (!m.file.empty()) out << "file=" << EscapeData(ShowPath(m.file, m.origin, where).path, true) << ",";
    out << "title=not linted::" << EscapeData(m.reason, false) << "\n";
  }
}

void PrintGoLintCheckstyle(std::ostream& out, const golint::Report& r, const GoLintWhere& where) {
  // Files in order of first appearance, each with its entries in report order.
  std::vector<std::string> order;
  std::map<std::string, std::vector<std::string>> entries;
  auto add = [&](const std::string& file, std::string entry) {
    auto [it, inserted] = entries.try_emplace(file);
    if (inserted) order.push_back(file);
    it->second.push_back(std::move(entry));
  };
  for (const golint::Report::Found& item : r.findings) {
    const golint::Finding& f = item.finding;
    add(ShowPath(f.file, item.origin, where).path,
        "<error line=\"" + std::to_string(f.line) + "\" column=\"" + std::to_string(f.col) + "\" severity=\"" +
            Severity(f.tier) + "\" message=\"" + EscapeXml(f.message + " (" + f.convention + ")") + "\" source=\"nuv." +
            EscapeXml(f.rule) + "\"/>");
  }
  for (const golint::Report::Missed& m : r.missed) {
    if (m.file.empty()) continue;  // a failed --diff range names no file; standard error has it
    add(ShowPath(m.file, m.origin, where).path,
        std::string("<error severity=\"") + (m.fails_gate ? "error" : "warning") + "\" message=\"" +
            EscapeXml("not linted: " + m.reason) + "\" source=\"nuv.not-linted\"/>");
  }
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<checkstyle version=\"4.3\">\n";
  for (const std::string& file : order) {
    out << "  <file name=\"" << EscapeXml(file) << "\">\n";
    for (const std::string& e : entries[file]) out << "    " << e << "\n";
    out << "  </file>\n";
  }
  out << "</checkstyle>\n";
}

}  // namespace nuv::cli
