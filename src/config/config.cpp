#include "config/config.h"

#include "base/env.h"
#include "base/fs.h"
#include "base/json.h"
#include "base/path.h"

namespace nuv::config {

const Error ErrConfigNotFound = Error::Sentinel("config not found");

namespace {

// The home directory, or "" when it cannot be determined.
std::string HomeOrEmpty() {
  auto h = env::Home();
  return h ? *h : "";
}

Result<timefmt::Instant> DecodeTime(const json::Value& obj, const std::string& key) {
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return timefmt::Instant{};
  if (!it->is_string()) return Error::New("Time.UnmarshalJSON: input is not a JSON string");
  return timefmt::ParseRFC3339(it->get<std::string>());
}

}  // namespace

std::string DefaultRepoPath() { return path::Join({HomeOrEmpty(), ".claude", "nuv"}); }
std::string ConfigDir() { return path::Join({HomeOrEmpty(), ".config", "orvane-nuv"}); }
std::string ConfigPath() { return path::Join({ConfigDir(), "config.json"}); }

std::string Config::ResolvedRepoPath() const { return RepoPath.empty() ? DefaultRepoPath() : RepoPath; }

std::string Encode(const Config& c) {
  const auto& [parent, repo, installed, clone, linked, groups, skills, workflows, mcp] = kConfigFields;
  json::Record r;
  r[parent] = c.ProjectParentDir;
  r[repo] = c.RepoPath;
  r[installed] = timefmt::FormatRFC3339Nano(c.InstalledAt);
  r[clone] = c.CloneMethod;
  r[linked] = c.SkillsLinked;
  if (!c.LinkedGroups.empty()) r[groups] = c.LinkedGroups;
  if (!c.LinkedSkills.empty()) r[skills] = c.LinkedSkills;
  if (!c.LinkedWorkflows.empty()) r[workflows] = c.LinkedWorkflows;
  r[mcp] = c.MCPRegistered;
  return json::EncodeIndent(r) + "\n";
}

Result<Config> Decode(const std::string& bytes) {
  auto doc = json::Parse(bytes);
  if (!doc) return doc.error();
  const json::Value& v = *doc;
  Config c;
  if (v.is_null()) return c;
  if (!v.is_object()) return json::UnmarshalTypeError(v, "Go value of type config.Config");

  const std::string rec = "Config";
  auto str = [&](const char* key, std::string* out) -> Error {
    auto r = json::GetString(v, rec, key);
    if (!r) return r.error();
    *out = *r;
    return Error();
  };
  auto flag = [&](const char* key, bool* out) -> Error {
    auto r = json::GetBool(v, rec, key);
    if (!r) return r.error();
    *out = *r;
    return Error();
  };
  auto list = [&](const char* key, std::vector<std::string>* out) -> Error {
    auto r = json::GetStringList(v, rec, key);
    if (!r) return r.error();
    *out = *r;
    return Error();
  };
  const auto& [parent, repo, installed, clone, linked, groups, skills, workflows, mcp] = kConfigFields;
  if (Error e = str(parent, &c.ProjectParentDir)) return e;
  if (Error e = str(repo, &c.RepoPath)) return e;
  auto t = DecodeTime(v, installed);
  if (!t) return t.error();
  c.InstalledAt = *t;
  if (Error e = str(clone, &c.CloneMethod)) return e;
  if (Error e = flag(linked, &c.SkillsLinked)) return e;
  if (Error e = list(groups, &c.LinkedGroups)) return e;
  if (Error e = list(skills, &c.LinkedSkills)) return e;
  if (Error e = list(workflows, &c.LinkedWorkflows)) return e;
  if (Error e = flag(mcp, &c.MCPRegistered)) return e;
  return c;
}

Result<Config> Load() {
  auto bytes = fs::ReadFile(ConfigPath(), fs::kConfigFileMax);
  if (!bytes) {
    if (bytes.error().IsNotExist()) return ErrConfigNotFound;
    return Error::Wrap("read config", bytes.error());
  }
  auto c = Decode(*bytes);
  if (!c) return Error::Wrap("parse config", c.error());
  return c;
}

std::string ResolvedPath() {
  auto c = Load();
  return c ? c->ResolvedRepoPath() : DefaultRepoPath();
}

Error Config::Save() const {
  std::string dir = ConfigDir();
  if (Error e = fs::MkdirAll(dir, 0755)) return Error::Wrap("mkdir config dir", e);
  // A temporary name of its own, so that writers that take no lock
  // (NUV_INSTALL_NO_LOCK=1, older versions) never remove or replace each
  // other's temporary file; a failed write removes it.
  return fs::WriteFileAtomicUmask(ConfigPath(), Encode(*this),
                                  fs::AtomicWrite{.mode = 0644, .sync = true, .unique_tmp = true});
}

}  // namespace nuv::config
