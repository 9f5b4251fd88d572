#include "skills/groups.h"

#include <set>

#include "base/json.h"
#include "base/path.h"
#include "base/text.h"

namespace nuv::skills {

namespace {

constexpr const char* kManifestRel = ".claude/skill-groups.json";

Error TypeError(const json::Value& v, const std::string& where, const std::string& type, const json::Offsets& at) {
  return json::UnmarshalTypeError(v, where + " of type " + type, &at);
}

Result<SkillGroup> DecodeGroup(const json::Value& obj, const json::Offsets& at) {
  SkillGroup g;
  if (obj.is_null()) return g;
  if (!obj.is_object()) {
    return TypeError(obj, "Go struct field skillGroupManifest.groups", "cli.SkillGroup", at);
  }
  const std::string rec = "skillGroupManifest.groups";
  const auto& [kID, kName, kDescription, kDefault, kSkills, kWorkflows] = kSkillGroupFields;
  auto id = json::GetString(obj, rec, kID, "", &at);
  if (!id) return id.error();
  auto name = json::GetString(obj, rec, kName, "", &at);
  if (!name) return name.error();
  auto desc = json::GetString(obj, rec, kDescription, "", &at);
  if (!desc) return desc.error();
  auto def = json::GetBool(obj, rec, kDefault, false, &at);
  if (!def) return def.error();
  auto skills = json::GetStringList(obj, rec, kSkills, &at);
  if (!skills) return skills.error();
  auto wf = json::GetBool(obj, rec, kWorkflows, false, &at);
  if (!wf) return wf.error();
  g.ID = *id;
  g.Name = *name;
  g.Description = *desc;
  g.Default = *def;
  g.Skills = *skills;
  g.Workflows = *wf;
  return g;
}

// Decodes the manifest document into its groups, with the decoder's texts
// and the offset of the value at fault.
Result<std::vector<SkillGroup>> DecodeManifest(std::string_view data) {
  json::Offsets at;
  auto doc = json::Parse(data, &at);
  if (!doc) return doc.error();
  std::vector<SkillGroup> groups;
  if (doc->is_null()) return groups;
  if (!doc->is_object()) return TypeError(*doc, "Go value", "cli.skillGroupManifest", at);
  const auto& [kGroups] = kSkillGroupManifestFields;
  auto it = doc->find(kGroups);
  if (it == doc->end() || it->is_null()) return groups;
  if (!it->is_array()) {
    return TypeError(*it, "Go struct field skillGroupManifest.groups", "[]cli.SkillGroup", at);
  }
  for (const auto& el : *it) {
    auto g = DecodeGroup(el, at);
    if (!g) return g.error();
    groups.push_back(std::move(*g));
  }
  return groups;
}

// The entries of a source directory that are of the class, in listing order.
std::vector<std::string> LinkableEntries(const linkClass& cls, const std::string& dir,
                                         const std::vector<std::string>& names) {
  std::vector<std::string> out;
  for (const auto& name : names) {
    auto info = fs::Stat(path::Join({dir, name}));
    if (info && cls.linkable(*info, name)) out.push_back(name);
  }
  return out;
}

}  // namespace

std::vector<std::string> GroupedSkills::AllGroupIDs() const {
  std::vector<std::string> ids;
  for (const auto& g : Groups) ids.push_back(g.ID);
  return ids;
}

std::vector<std::string> GroupedSkills::DefaultGroupIDs() const {
  std::vector<std::string> ids;
  for (const auto& g : Groups) {
    if (g.Default) ids.push_back(g.ID);
  }
  return ids;
}

Error GroupedSkills::ValidateGroupIDs(const std::vector<std::string>& ids) const {
  std::set<std::string> known;
  for (const auto& g : Groups) known.insert(g.ID);
  for (const auto& id : ids) {
    if (!known.count(id)) {
      return Error::New("unknown skill group " + text::Quote(id) +
                        " (available: " + text::JoinStrings(AllGroupIDs(), ", ") + ")");
    }
  }
  return Error();
}

const std::vector<std::string>& GroupedSkills::ItemsOf(const SkillGroup& g) const {
  static const std::vector<std::string> kNone;
  if (g.Workflows) return WorkflowNames;
  auto it = SkillsByGroup.find(g.ID);
  return it == SkillsByGroup.end() ? kNone : it->second;
}

std::string linkClass::sourceDir(const std::string& repo) const { return path::Join({repo, ".claude", dir}); }

std::string linkClass::targetDir(const std::string& home) const { return path::Join({home, ".claude", dir}); }

bool linkClass::linkable(const fs::FileInfo& info, const std::string& name) const {
  if (jsFiles) return info.is_regular && text::HasSuffix(name, ".js");
  return info.is_dir;
}

Result<std::vector<std::string>> listSkillDirs(const std::string& repo) {
  const std::string dir = skillClass.sourceDir(repo);
  auto names = fs::ReadDir(dir);
  if (!names) return Error::Wrap("read skills dir " + dir, names.error());
  return LinkableEntries(skillClass, dir, *names);
}

std::vector<std::string> listWorkflowNames(const std::string& repo) {
  const std::string dir = workflowClass.sourceDir(repo);
  auto names = fs::ReadDir(dir);
  if (!names) return {};
  std::vector<std::string> out;
  for (auto& name : LinkableEntries(workflowClass, dir, *names)) {
    out.push_back(name.substr(0, name.size() - 3));
  }
  return out;
}

Result<std::optional<GroupedSkills>> LoadSkillGroups(const std::string& repo) {
  const std::string manifest = path::Join({repo, kManifestRel});
  auto data = fs::ReadFile(manifest, fs::kConfigFileMax);
  if (!data) {
    if (data.error().IsNotExist()) return std::optional<GroupedSkills>();
    return Error::Wrap("read " + manifest, data.error());
  }
  auto groups = DecodeManifest(*data);
  if (!groups) {
    // The place in the file, as editors read it: <path>:<line>:<col>.
    const text::LineCol at = text::LineColumn(*data, groups.error().Offset());
    return Error::Wrap("parse " + manifest + ":" + std::to_string(at.line) + ":" + std::to_string(at.col),
                       groups.error());
  }
  if (groups->empty()) return Error::New(manifest + ": no groups defined");

  auto skills = listSkillDirs(repo);
  if (!skills) return skills.error();

  GroupedSkills gs;
  gs.Groups = std::move(*groups);
  gs.WorkflowNames = listWorkflowNames(repo);

  std::map<std::string, std::string> group_of;  // skill name -> first group listing it
  for (const auto& g : gs.Groups) {
    if (g.Workflows) continue;
    for (const auto& name : g.Skills) {
      auto [it, inserted] = group_of.emplace(name, g.ID);
      if (!inserted && it->second != g.ID) {
        return Error::New(manifest + ": skill " + text::Quote(name) + " listed in both " + text::Quote(it->second) +
                          " and " + text::Quote(g.ID));
      }
    }
  }
  for (const auto& name : *skills) {
    auto it = group_of.find(name);
    gs.SkillsByGroup[it == group_of.end() ? kTaskGroupID : it->second].push_back(name);
  }
  return std::optional<GroupedSkills>(std::move(gs));
}

}  // namespace nuv::skills
