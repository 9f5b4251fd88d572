// The go-lint report as one SARIF 2.1.0 log, for code-scanning services: the
// rule table as the driver's rules, one result per finding with a location
// relative to the repository root and a fingerprint that survives edits
// elsewhere in the file, and the files that were not linted as notifications.
#include <map>
#include <tuple>

#include "base/json.h"
#include "base/sha256.h"
#include "base/text.h"
#include "build_info.h"
#include "cli/go_lint_render.h"

namespace nuv::cli {

namespace {

constexpr char kSchema[] = "https://docs.oasis-open.org/sarif/sarif/v2.1.0/errata01/os/schemas/sarif-schema-2.1.0.json";
constexpr char kSourceRoot[] = "%SRCROOT%";
constexpr char kFingerprintKey[] = "nuvLineHash/v1";

const char* Level(golint::Tier t) { return t == golint::Tier::kBlock ? "error" : "warning"; }

// A URI path: every byte but the unreserved characters and "/" percent-encoded.
std::string UriPath(std::string_view p) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : p) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~' || c == '/') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

json::Record ArtifactLocation(const ShownPath& p) {
  json::Record loc;
  if (p.in_repo) {
    loc["uri"] = UriPath(p.path);
    loc["uriBaseId"] = kSourceRoot;
  } else {
    loc["uri"] = "file://" + UriPath(p.path);
  }
  return loc;
}

// The 1-based column in UTF-16 code units (SARIF's default column kind) of
// the 1-based byte column col of line.
int Utf16Column(std::string_view line, int col) {
  if (col < 1 || static_cast<size_t>(col - 1) > line.size()) return col < 1 ? 1 : col;
  int units = 0;
  for (size_t i = 0; i < static_cast<size_t>(col - 1);) {
    size_t size = 0;
    char32_t r = text::DecodeRune(line, i, &size);
    units += r >= 0x10000 ? 2 : 1;
    i += size;
  }
  return units + 1;
}

// The rule's help for a page that renders Markdown: the summary, the
// convention's words quoted, and where the convention stands.
std::string HelpMarkdown(const golint::RuleInfo& rule) {
  std::string md = "**" + std::string(rule.id) + "** — " + std::string(rule.summary) + "\n\n";
  for (const std::string& line : text::Split(rule.excerpt, "\n")) md += "> " + line + "\n";
  md += "\nConvention: " + std::string(rule.convention) + "\n";
  return md;
}

json::Record Driver() {
  json::Record d;
  d["name"] = "nuv";
  d["version"] = build::kVersion;
  std::string semver = text::TrimLeft(build::kVersion, "v");
  if (!semver.empty()) d["semanticVersion"] = semver;
  d["rules"] = json::Record::array();
  for (const golint::RuleInfo& rule : golint::RuleTable()) {
    json::Record r;
    r["id"] = rule.id;
    r["name"] = rule.name;
    r["shortDescription"]["text"] = rule.summary;
    r["fullDescription"]["text"] = rule.excerpt;
    r["help"]["text"] = std::string(rule.excerpt) + "\n\nConvention: " + std::string(rule.convention);
    r["help"]["markdown"] = HelpMarkdown(rule);
    r["defaultConfiguration"]["level"] = Level(rule.tier);
    r["properties"]["convention"] = rule.convention;
    d["rules"].push_back(std::move(r));
  }
  return d;
}

json::Record Notification(const std::string& level, const std::string& message, const std::string& file,
                          golint::Origin origin, const GoLintWhere& where) {
  json::Record n;
  n["level"] = level;
  n["message"]["text"] = message;
  if (!file.empty()) {
    json::Record loc;
    loc["physicalLocation"]["artifactLocation"] = ArtifactLocation(ShowPath(file, origin, where));
    n["locations"] = json::Record::array({loc});
  }
  return n;
}

}  // namespace

std::vector<std::string> GoLintFingerprints(const golint::Report& r, const GoLintWhere& where) {
  std::vector<std::string> out;
  std::map<std::tuple<std::string, std::string, std::string>, int> seen;
  for (const golint::Report::Found& item : r.findings) {
    const golint::Finding& f = item.finding;
    std::string shown = ShowPath(f.file, item.origin, where).path;
    int occurrence = ++seen[{f.rule, shown, text::JoinStrings(text::Fields(f.line_text), " ")}];
    out.push_back(GoLintFingerprint(f.rule, shown, f.line_text, occurrence));
  }
  return out;
}

std::string GoLintFingerprint(const std::string& rule, const std::string& shown_path, std::string_view line_text,
                              int occurrence) {
  std::string normalised = text::JoinStrings(text::Fields(line_text), " ");
  std::string key = rule;
  key += '\0';
  key += shown_path;
  key += '\0';
  key += normalised;
  return sha256::Hex(key).substr(0, 32) + ":" + std::to_string(occurrence);
}

void PrintGoLintSARIF(std::ostream& out, const golint::Report& r, const GoLintWhere& where) {
  std::map<std::string, int> rule_index;
  {
    int i = 0;
    for (const golint::RuleInfo& rule : golint::RuleTable()) rule_index[std::string(rule.id)] = i++;
  }

  json::Record results = json::Record::array();
  const std::vector<std::string> fingerprints = GoLintFingerprints(r, where);
  for (size_t i = 0; i < r.findings.size(); ++i) {
    const golint::Report::Found& item = r.findings[i];
    const golint::Finding& f = item.finding;
    ShownPath shown = ShowPath(f.file, item.origin, where);
    json::Record res;
    res["ruleId"] = f.rule;
    if (auto it = rule_index.find(f.rule); it != rule_index.end()) res["ruleIndex"] = it->second;
    res["level"] = Level(f.tier);
    res["message"]["text"] = f.message;
    json::Record loc;
    loc["physicalLocation"]["artifactLocation"] = ArtifactLocation(shown);
    loc["physicalLocation"]["region"]["startLine"] = f.line < 1 ? 1 : f.line;
    loc["physicalLocation"]["region"]["startColumn"] = Utf16Column(f.line_text, f.col);
    res["locations"] = json::Record::array({loc});
    res["partialFingerprints"][kFingerprintKey] = fingerprints[i];
    res["properties"]["tier"] = golint::TierText(f.tier);
    res["properties"]["convention"] = f.convention;
    results.push_back(std::move(res));
  }

  json::Record notes = json::Record::array();
  for (const golint::Report::Missed& m : r.missed) {
    notes.push_back(
        Notification(m.fails_gate ? "error" : "warning", "not linted: " + m.reason, m.file, m.origin, where));
  }
  for (const golint::Report::Skipped& s : r.skipped) {
    bool generated = s.skip.reason == "generated";
    notes.push_back(Notification(generated ? "note" : "warning",
                                 generated ? "skipped: generated file" : "skipped: the file does not parse",
                                 s.skip.file, s.origin, where));
  }

  json::Record invocation;
  invocation["executionSuccessful"] = !r.Incomplete();
  invocation["toolExecutionNotifications"] = std::move(notes);

  json::Record run;
  run["tool"]["driver"] = Driver();
  run["invocations"] = json::Record::array({std::move(invocation)});
  run["columnKind"] = "utf16CodeUnits";
  run["results"] = std::move(results);

  json::Record log;
  log["$schema"] = kSchema;
  log["version"] = "2.1.0";
  log["runs"] = json::Record::array({std::move(run)});
  out << json::EncodeIndent(log) << "\n";
}

}  // namespace nuv::cli
