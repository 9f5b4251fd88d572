#include "speccontext/spec_hooks_internal.h"

#include <limits>

#include "base/fs.h"
#include "base/json.h"
#include "base/path.h"
#include "base/text.h"

namespace nuv::speccontext {

namespace {

enum class FileState { kUnreadable, kMalformed, kTooOld, kOk };

struct Loaded {
  FileState state = FileState::kUnreadable;
  Switches switches;
  std::string min_version;
  Error err;  // kMalformed: the decoder's error
};

Loaded Load(const std::string& repo, const std::string& version) {
  Loaded l;
  auto data = fs::ReadFile(path::Join({repo, "nuv-mcp/spec-hooks.json"}), fs::kConfigFileMax);
  if (!data) return l;
  l.state = FileState::kMalformed;
  json::Offsets at;
  auto doc = json::Parse(*data, &at);
  if (!doc) {
    l.err = doc.error();
    return l;
  }
  // null decodes to an empty record; any other non-object does not decode.
  static const json::Value kEmpty = json::Value::object();
  const json::Value& obj = doc->is_null() ? kEmpty : *doc;
  if (!obj.is_object()) {
    l.err = json::UnmarshalTypeError(obj, "Go value of type SpecHooksConfig", &at);
    return l;
  }
  const auto& [kEnforce, kGitInject, kDBInject, kMinVersion] = kSpecHooksFields;
  auto enforce = json::GetBool(obj, "SpecHooksConfig", kEnforce, false, &at);
  auto git = json::GetBool(obj, "SpecHooksConfig", kGitInject, true, &at);
  auto db = json::GetBool(obj, "SpecHooksConfig", kDBInject, true, &at);
  auto min = json::GetString(obj, "SpecHooksConfig", kMinVersion, "", &at);
  if (!enforce || !git || !db || !min) {
    l.err = !enforce ? enforce.error() : !git ? git.error() : !db ? db.error() : min.error();
    return l;
  }
  l.min_version = *min;
  if (!l.min_version.empty() && !versionAtLeast(version, l.min_version)) {
    l.state = FileState::kTooOld;
    return l;
  }
  l.state = FileState::kOk;
  l.switches = Switches{*enforce, *git, *db};
  return l;
}

// A decimal integer with an optional sign, within 64 bits.
std::optional<long long> ParseInt(const std::string& s) {
  size_t i = 0;
  bool neg = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
  if (i == s.size()) return std::nullopt;
  long long n = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return std::nullopt;
    int d = s[i] - '0';
    if (n > (std::numeric_limits<long long>::max() - d) / 10) return std::nullopt;
    n = n * 10 + d;
  }
  return neg ? -n : n;
}

const char* OnOff(bool b) { return b ? "on" : "off"; }

}  // namespace

Switches loadSpecHooksConfig(const std::string& repo, const std::string& version) {
  if (repo.empty()) return Switches{};
  return Load(repo, version).switches;
}

std::optional<std::vector<long long>> versionSegments(const std::string& version) {
  std::string v = text::TrimSpace(version);
  if (text::HasPrefix(v, "v")) v.erase(0, 1);
  if (v.empty()) return std::nullopt;
  std::vector<long long> out;
  for (const std::string& piece : text::Split(v, ".")) {
    auto n = ParseInt(piece);
    if (!n || *n < 0) return std::nullopt;
    out.push_back(*n);
  }
  return out;
}

bool versionAtLeast(const std::string& have, const std::string& need) {
  auto h = versionSegments(have);
  auto n = versionSegments(need);
  if (!h || !n) return false;
  for (size_t i = 0; i < std::max(h->size(), n->size()); ++i) {
    long long a = i < h->size() ? (*h)[i] : 0;
    long long b = i < n->size() ? (*n)[i] : 0;
    if (a != b) return a > b;
  }
  return true;
}

SpecHooksFile ReadSpecHooksFile(const std::string& repo, const std::string& version) {
  Loaded l = Load(repo, version);
  SpecHooksFile f;
  f.readable = l.state != FileState::kUnreadable;
  f.err = l.err;
  f.min_binary_version = l.min_version;
  f.min_version_valid = l.min_version.empty() || versionSegments(l.min_version).has_value();
  f.admits = l.state == FileState::kOk;
  return f;
}

std::pair<std::string, std::string> SpecHooksStatus(const std::string& repo, const std::string& version) {
  Loaded l = Load(repo, version);
  switch (l.state) {
    case FileState::kUnreadable: return {"all functions disabled (spec-hooks.json absent — fail-closed)", ""};
    case FileState::kMalformed: return {"all functions disabled (fail-closed)", "spec-hooks.json is malformed"};
    case FileState::kTooOld:
      return {"all functions disabled (version skew)",
              "binary " + version + " below min_binary_version " + l.min_version + " — run `nuv upgrade`"};
    case FileState::kOk: break;
  }
  const Switches& s = l.switches;
  return {std::string("enforce ") + OnOff(s.enforce) + ", git-inject " + OnOff(s.git_inject) + ", db-inject " +
              OnOff(s.db_inject),
          ""};
}

}  // namespace nuv::speccontext
