#include "install/kit_check.h"

#include <map>
#include <optional>
#include <set>

#include "base/fs.h"
#include "base/json.h"
#include "base/path.h"
#include "base/text.h"
#include "config/repo.h"
#include "golint/golint.h"
#include "hooks/guard.h"
#include "install/rules_link_internal.h"
#include "registrar/mcp.h"
#include "skills/groups.h"
#include "skills/summary.h"
#include "speccontext/speccontext.h"
#include "workspace/git.h"

namespace nuv::install {

namespace {

constexpr const char* kManifest = ".claude/skill-groups.json";
constexpr const char* kSpecHooks = "nuv-mcp/spec-hooks.json";
constexpr const char* kRulesConfig = "nuv-mcp/golint-rules.json";
constexpr const char* kWiki = "nuv-mcp/wiki";

// A kit-relative path of a file below dir.
std::string Rel(const std::string& dir, const std::string& file) {
  auto rel = path::Rel(dir, file);
  return rel ? *rel : file;
}

// A JSON file of the kit as read for positions: its text and, when it parses,
// the document with where its values start.
struct JsonFile {
  std::string rel;
  std::string text;
  bool parsed = false;
  json::Value doc;
  json::Offsets at;
};

class Checker {
 public:
  Checker(std::string dir, std::string version) : dir_(std::move(dir)), version_(std::move(version)) {}

  KitReport Run() {
    if (!Markers()) return std::move(report_);
    Manifest();
    Skills();
    SpecHooks();
    Specs();
    RulesConfig();
    Allowlist();
    RulesDocument();
    EntryPoints();
    return std::move(report_);
  }

 private:
  std::string Abs(const std::string& rel) const { return path::Join({dir_, rel}); }

  // The kit's skill directories, listed once per check.
  const Result<std::vector<std::string>>& SkillDirs() {
    if (!skill_dirs_) skill_dirs_ = skills::listSkillDirs(dir_);
    return *skill_dirs_;
  }

  // Whether the kit lies in a git work tree: asked of git once per check.
  bool InWorkTree() {
    if (!in_work_tree_) in_work_tree_ = static_cast<bool>(workspace::TopLevel(dir_));
    return *in_work_tree_;
  }

  void Add(Severity s, std::string rel, size_t line, size_t col, std::string message) {
    report_.findings.push_back({std::move(rel), line, col, s, std::move(message)});
  }
  void Error(std::string rel, std::string message, size_t line = 0, size_t col = 0) {
    Add(Severity::kError, std::move(rel), line, col, std::move(message));
  }
  void Warn(std::string rel, std::string message, size_t line = 0, size_t col = 0) {
    Add(Severity::kWarning, std::move(rel), line, col, std::move(message));
  }
  void At(Severity s, const JsonFile& f, size_t offset, std::string message) {
    const text::LineCol lc = text::LineColumn(f.text, offset);
    Add(s, f.rel, lc.line, lc.col, std::move(message));
  }
  void At(Severity s, const JsonFile& f, const json::Value& v, std::string message) {
    At(s, f, f.at.Of(v), std::move(message));
  }

  // Reads a JSON file for positions; false when it cannot be read, and then
  // why, when asked.
  bool Read(const std::string& rel, JsonFile* f, nuv::Error* why = nullptr) {
    f->rel = rel;
    auto data = fs::ReadFile(Abs(rel), fs::kConfigFileMax);
    if (!data) {
      if (why) *why = data.error();
      return false;
    }
    f->text = std::move(*data);
    auto doc = json::Parse(f->text, &f->at);
    f->parsed = doc.Ok();
    if (doc) f->doc = std::move(*doc);
    return true;
  }

  // A loader's decoding error, at the place it names.
  void DecodeError(const JsonFile& f, const nuv::Error& err, const std::string& remedy) {
    const size_t offset = err.Offset();
    const std::string message = err.Text() + " — " + remedy;
    if (offset == std::string::npos) {
      Error(f.rel, message);
    } else {
      At(Severity::kError, f, offset, message);
    }
  }

  // Members of obj that no field names (the decoder matches names ignoring case).
  void UnknownMembers(const JsonFile& f, const json::Value& obj, std::initializer_list<const char*> fields) {
    if (!obj.is_object()) return;
    for (auto m = obj.begin(); m != obj.end(); ++m) {
      bool known = false;
      for (const char* field : fields) known = known || text::ToLower(m.key()) == text::ToLower(field);
      if (!known) {
        At(Severity::kWarning, f, m.value(),
           "unknown member " + text::Quote(m.key()) + " — nuv ignores it (a misspelt name?)");
      }
    }
  }

  // The two markers, and whether git keeps them: a clone has only what a
  // commit holds, and git keeps no empty directory.
  bool Markers() {
    auto info = fs::Stat(dir_);
    if (!info || !info->is_dir) {
      Error(".", "not a directory — name the kit's directory, or run `nuv init` to install one");
      return false;
    }
    if (nuv::Error err = config::ValidateWorkspace(dir_)) {
      if (!fs::Exists(Abs("nuv.yaml"))) {
        Error("nuv.yaml", "missing — `nuv init` fails with \"<dir>: missing nuv.yaml\"");
      }
      auto wiki = fs::Stat(Abs(kWiki));
      if (!wiki || !wiki->is_dir) {
        Error("nuv-mcp/wiki/", "missing — `nuv init` fails with \"<dir>: missing nuv-mcp/wiki/\"");
      }
    }
    if (InWorkTree()) {
      auto kept = workspace::KeptFiles(dir_, {"nuv.yaml", kWiki});
      if (!kept) return true;
      bool yaml = false;
      bool wiki = false;
      for (const std::string& f : *kept) {
        yaml = yaml || f == "nuv.yaml";
        wiki = wiki || text::HasPrefix(f, std::string(kWiki) + "/");
      }
      if (!yaml && fs::Exists(Abs("nuv.yaml"))) {
        Error("nuv.yaml", "git ignores it, so clones lack it and `nuv init` fails — commit it");
      }
      if (!wiki && fs::Exists(Abs(kWiki))) EmptyWiki();
    } else if (fs::Exists(Abs(kWiki)) && !HoldsFile(Abs(kWiki))) {
      EmptyWiki();
    }
    return true;
  }
  void EmptyWiki() {
    Error("nuv-mcp/wiki/",
          "holds no file git keeps, so clones have no nuv-mcp/wiki/ and `nuv init` fails with \"missing "
          "nuv-mcp/wiki/\" — add a file, e.g. nuv-mcp/wiki/.gitkeep");
  }
  static bool HoldsFile(const std::string& d) {
    auto names = fs::ReadDir(d);
    if (!names) return false;
    for (const std::string& n : *names) {
      auto info = fs::Lstat(path::Join({d, n}));
      if (!info) continue;
      if (!info->is_dir || HoldsFile(path::Join({d, n}))) return true;
    }
    return false;
  }

  void Manifest() {
    JsonFile f;
    nuv::Error unread;
    if (!Read(kManifest, &f, &unread)) {
      if (!unread.IsNotExist()) Error(kManifest, unread.Text());
      return;
    }
    auto loaded = skills::LoadSkillGroups(dir_);
    if (!loaded) {
      const nuv::Error& err = loaded.error();
      const std::string text = err.Text();
      const std::string breaks = "every developer's `nuv update` fails on it";
      if (err.Offset() != std::string::npos) {
        DecodeError(f, err.Cause(), breaks);
      } else if (text::HasSuffix(text, "no groups defined")) {
        const json::Value* groups = json::FindMember(f.doc, "groups");
        if (groups) {
          At(Severity::kError, f, *groups, "no groups defined — " + breaks);
        } else {
          Error(kManifest, "no groups defined — " + breaks);
        }
      } else if (text.find(" listed in both ") != std::string::npos) {
        TwoGroups(f, text, breaks);
      } else if (text::HasPrefix(text, "read skills dir ")) {
        Error(".claude/skills/", "missing while a manifest exists — " + breaks);
      } else {
        Error(kManifest, text);
      }
      return;
    }
    if (!*loaded) return;
    const skills::GroupedSkills& gs = **loaded;
    const json::Value* groups = json::FindMember(f.doc, "groups");
    UnknownMembers(f, f.doc, {"groups"});
    const auto& dirs = SkillDirs();
    const std::set<std::string> on_disk =
        dirs ? std::set<std::string>(dirs->begin(), dirs->end()) : std::set<std::string>();
    std::set<std::string> ids;
    bool any_default = false;
    bool task_group = false;
    for (size_t i = 0; i < gs.Groups.size() && groups && i < groups->size(); ++i) {
      const skills::SkillGroup& g = gs.Groups[i];
      const json::Value& node = (*groups)[i];
      UnknownMembers(f, node, {"id", "name", "description", "default", "skills", "workflows"});
      const json::Value* id = json::FindMember(node, "id");
      const json::Value& id_at = id ? *id : node;
      any_default = any_default || g.Default;
      task_group = task_group || g.ID == skills::kTaskGroupID;
      if (g.ID.empty()) {
        At(Severity::kError, f, id_at, "group without an id — it cannot be chosen or remembered");
      } else if (!ids.insert(g.ID).second) {
        At(Severity::kError, f, id_at,
           "group id " + text::Quote(g.ID) + " used twice — `--groups` and the saved selection cannot tell them apart");
      } else if (g.ID.find(',') != std::string::npos || text::TrimSpace(g.ID) != g.ID) {
        At(Severity::kError, f, id_at,
           "group id " + text::Quote(g.ID) + " holds a comma or surrounding space — `--groups` cannot name it");
      } else if (text::ToLower(g.ID) == "all") {
        At(Severity::kWarning, f, id_at, "group id " + text::Quote(g.ID) + " — `--groups all` means every group");
      }
      const json::Value* listed = json::FindMember(node, "skills");
      if (g.Workflows) {
        if (!g.Skills.empty() && listed) {
          At(Severity::kWarning, f, *listed, "ignored: a workflows group stands for every workflow");
        }
        if (gs.WorkflowNames.empty()) {
          At(Severity::kWarning, f, id_at, "workflows group, but .claude/workflows/ holds no .js file");
        }
        continue;
      }
      for (size_t k = 0; k < g.Skills.size() && listed && k < listed->size(); ++k) {
        if (on_disk.count(g.Skills[k])) continue;
        At(Severity::kError, f, (*listed)[k],
           "skill " + text::Quote(g.Skills[k]) + " does not exist (no directory .claude/skills/" + g.Skills[k] +
               "/) — the group links nothing for it");
      }
      if (gs.ItemsOf(g).empty()) {
        At(Severity::kWarning, f, id_at, "group " + text::Quote(g.ID) + " offers nothing — the picker shows no page");
      }
    }
    if (!any_default && groups) {
      At(Severity::kWarning, f, *groups,
         "no group has \"default\": true — `nuv init --yes --link-skills` links nothing");
    }
    if (!task_group) {
      auto unlisted = gs.SkillsByGroup.find(skills::kTaskGroupID);
      if (unlisted != gs.SkillsByGroup.end()) {
        for (const std::string& name : unlisted->second) {
          Warn(".claude/skills/" + name + "/",
               "listed by no group and no group has the id \"task\" — only linking everything links it");
        }
      }
    }
  }

  // "<path>: skill "x" listed in both "a" and "b"": at x in group b.
  void TwoGroups(const JsonFile& f, const std::string& text, const std::string& breaks) {
    std::string message = text.substr(Abs(kManifest).size() + 2) + " — " + breaks;
    const json::Value* groups = json::FindMember(f.doc, "groups");
    if (groups && groups->is_array()) {
      // The last group listing a skill that an earlier group listed too.
      std::map<std::string, std::string> first;
      for (const json::Value& g : *groups) {
        const json::Value* id = json::FindMember(g, "id");
        const json::Value* listed = json::FindMember(g, "skills");
        const json::Value* wf = json::FindMember(g, "workflows");
        if (!listed || !listed->is_array() || (wf && wf->is_boolean() && wf->get<bool>())) continue;
        const std::string gid = id && id->is_string() ? id->get<std::string>() : "";
        for (const json::Value& s : *listed) {
          if (!s.is_string()) continue;
          auto [it, inserted] = first.emplace(s.get<std::string>(), gid);
          if (!inserted && it->second != gid) {
            At(Severity::kError, f, s, message);
            return;
          }
        }
      }
    }
    Error(kManifest, message);
  }

  void Skills() {
    if (const auto& dirs = SkillDirs()) {
      for (const std::string& name : *dirs) SkillFile(name);
    }
    for (const std::string& name : skills::listWorkflowNames(dir_)) {
      if (skills::workflowSummary(dir_, name).empty()) {
        Warn(".claude/workflows/" + name + ".js",
             "no description in `export const meta` — the picker shows no summary");
      }
    }
  }

  void SkillFile(const std::string& name) {
    const std::string rel = ".claude/skills/" + name + "/SKILL.md";
    auto head = fs::ReadHead(Abs(rel), skills::kHeadBytes);
    if (!head) {
      Error(rel, head.error().IsNotExist() ? "missing — Claude Code does not load the skill" : head.error().Text());
      return;
    }
    const skills::FrontMatter fm = skills::ParseFrontMatter(*head);
    if (!fm.present) {
      Warn(rel, "no front matter — Claude Code and the picker find no description", 1, 1);
    } else if (!fm.yaml_error.empty()) {
      Error(rel, "front matter is not YAML: " + fm.yaml_error + " — Claude Code cannot read the skill's description",
            fm.error_line, fm.error_col);
    } else if (!fm.closed && head->size() < skills::kHeadBytes) {
      Error(rel, "front matter never closed by a \"---\" line", 1, 1);
    } else if (!fm.mapping) {
      Error(rel, "front matter is not a mapping of names to values", 2, 1);
    } else if (text::TrimSpace(fm.description.value_or("")).empty()) {
      Warn(rel, "no description in the front matter — the picker shows no summary", 1, 1);
    }
  }

  void SpecHooks() {
    JsonFile f;
    if (!Read(kSpecHooks, &f)) {
      Warn(kSpecHooks, "missing — `nuv hook spec-context` does nothing (it fails closed)");
      return;
    }
    const speccontext::SpecHooksFile s = speccontext::ReadSpecHooksFile(dir_, version_);
    if (s.err) {
      DecodeError(f, s.err, "`nuv hook spec-context` turns every function off");
      return;
    }
    UnknownMembers(f, f.doc, {"git_enforce_enabled", "git_inject_enabled", "db_inject_enabled", "min_binary_version"});
    const json::Value* min = json::FindMember(f.doc, "min_binary_version");
    if (!s.min_version_valid && min) {
      At(Severity::kError, f, *min,
         "min_binary_version " + text::Quote(s.min_binary_version) +
             " is not a dotted version such as 2.1.0 — it admits no nuv, so the hook does nothing");
    } else if (!s.admits && min) {
      At(Severity::kWarning, f, *min,
         "min_binary_version " + s.min_binary_version + " is above this nuv (" + version_ +
             ") — the hook does nothing for developers on older releases");
    }
  }

  void Specs() {
    for (const speccontext::SpecTopicCheck& t : speccontext::CheckSpecTopics(dir_)) {
      bool any = false;
      for (const auto& file : t.files) any = any || file.present;
      if (!any) continue;  // a kit without the topic: nothing is injected for it
      std::vector<std::string> names;
      for (const auto& file : t.files) names.push_back(file.stem + ".conventions.md");
      for (const auto& file : t.files) {
        const std::string rel = Rel(dir_, file.path);
        if (!file.present) {
          Error(rel, "missing — the " + t.topic + " topic needs both " + text::JoinStrings(names, " and ") +
                         ", so nothing is injected for it");
        } else if (file.crlf) {
          Error(rel,
                "CRLF line ends — the hook finds no \"## Conventions\" line, so nothing is injected for the " +
                    t.topic + " topic",
                file.line, 1);
        } else if (file.err) {
          Error(rel, file.err.Text() + " — nothing is injected for the " + t.topic + " topic", file.line,
                file.line ? 1 : 0);
        } else if (file.must_bullets == 0) {
          Warn(rel, "no \"- **[must]**\" bullet in the Conventions section — the whole section is injected");
        }
      }
      if (t.cut_line != 0) {
        Warn(Rel(dir_, t.files[t.cut_file].path),
             "the " + t.topic + " conventions are " + std::to_string(t.bytes) + " bytes; the hook injects at most " +
                 std::to_string(speccontext::kSpecPayloadCap) + " and drops this bullet and all after it",
             t.cut_line, 1);
      }
    }
  }

  void RulesConfig() {
    JsonFile f;
    if (!Read(kRulesConfig, &f)) {
      Warn(kRulesConfig, "missing — the go-lint-post fix signal is off");
      return;
    }
    golint::RulesConfigSource source;
    nuv::Error err;
    (void)golint::LoadRulesConfig(dir_, &source, &err);
    if (err) {
      DecodeError(f, err, "nothing of the file applies and the fix signal is off");
      return;
    }
    UnknownMembers(f, f.doc, {"post_fix_enabled", "disabled_rules"});
    const json::Value* rules = json::FindMember(f.doc, "disabled_rules");
    if (!rules || !rules->is_array()) return;
    std::set<std::string> ids;
    for (const golint::RuleInfo& r : golint::RuleTable()) ids.insert(text::ToLower(r.id));
    for (const json::Value& r : *rules) {
      if (!r.is_string() || ids.count(text::ToLower(text::TrimSpace(r.get<std::string>())))) continue;
      At(Severity::kWarning, f, r, "no rule " + text::Quote(r.get<std::string>()) + " (R1, R2a, R2b, R3, R4, R5)");
    }
  }

  void Allowlist() {
    const hooks::EditGuardAllowlist allow = hooks::loadAllowlist(dir_);
    if (allow.file.empty()) return;  // the built-in patterns
    JsonFile f;
    if (!Read(Rel(dir_, allow.file), &f)) return;
    const std::string other = f.rel == "edit-guard-allowlist.json" ? ".claude/edit-guard-allowlist.json" : "";
    if (!other.empty() && fs::Exists(Abs(other))) {
      Warn(other, "ignored — edit-guard-allowlist.json at the top of the kit is read first");
    }
    if (allow.err) {
      DecodeError(f, allow.err, "the guard falls back to its built-in patterns");
      return;
    }
    UnknownMembers(f, f.doc, {"version", "patterns"});
    const json::Value* patterns = json::FindMember(f.doc, "patterns");
    if (allow.patterns.empty()) {
      if (patterns) {
        At(Severity::kWarning, f, *patterns, "no pattern — the guard blocks every edit inside the work tree");
      } else {
        Warn(f.rel, "no patterns — the guard blocks every edit inside the work tree");
      }
      return;
    }
    for (size_t k = 0; patterns && k < patterns->size() && k < allow.patterns.size(); ++k) {
      const std::string& p = allow.patterns[k];
      if (text::HasSuffix(p, "/**")) continue;
      auto ok = path::Match(p, "");
      if (!ok) {
        At(Severity::kError, f, (*patterns)[k],
           "malformed pattern " + text::Quote(p) + ": " + ok.error().Text() + " — it never matches");
      }
    }
  }

  void RulesDocument() {
    const std::string doc = rulesDocTarget(dir_);
    const std::string rel = Rel(dir_, doc);
    if (!fs::Exists(doc)) {
      Warn(rel, "missing — `nuv rules install` fails and `nuv init` links no rules document");
    } else if (!rulesDocHasPathsFrontmatter(doc)) {
      Warn(rel, "no `paths` front matter naming **/*.go — Claude Code will not lazy-load it for Go files", 1, 1);
    }
  }

  void EntryPoints() {
    std::vector<std::string> present;
    for (const char* rel : registrar::kMCPEntryPoints) {
      if (fs::Exists(Abs(rel))) present.emplace_back(rel);
    }
    std::map<std::string, std::string> modes;
    if (!present.empty() && InWorkTree())
      modes = workspace::IndexModes(dir_, present).value_or(std::map<std::string, std::string>());
    bool usable = false;
    for (const std::string& rel : present) {
      if (rel == registrar::kMCPEntryPoints[3]) {
        usable = true;
        continue;
      }
      auto info = fs::Stat(Abs(rel));
      const bool exec = info && (info->mode & 0111) != 0;
      auto mode = modes.find(rel);
      if (!exec) {
        Error(rel, "not executable, so nuv skips it — `chmod +x " + rel + "` and commit the mode");
      } else if (mode != modes.end() && mode->second != "100755") {
        Error(rel,
              "committed without its execute bit, so clones cannot run it — `git update-index --chmod=+x " + rel + "`");
      } else {
        usable = true;
      }
    }
    if (!usable) {
      Error("nuv-mcp/",
            "no MCP server entry point (an executable nuv-mcp/nuv-mcp, nuv-mcp/bin/nuv-mcp or nuv-mcp/bin/nuv, or "
            "nuv-mcp/index.js) — `nuv register-mcp` fails");
    }
  }

  std::string dir_;
  std::string version_;
  std::optional<bool> in_work_tree_;
  std::optional<Result<std::vector<std::string>>> skill_dirs_;
  KitReport report_;
};

}  // namespace

size_t KitReport::Count(Severity s) const {
  size_t n = 0;
  for (const KitFinding& f : findings) n += f.severity == s ? 1 : 0;
  return n;
}

KitReport CheckKit(const std::string& dir, const std::string& version) { return Checker(dir, version).Run(); }

}  // namespace nuv::install
