// The switches of <repo>/nuv-mcp/spec-hooks.json. Fail-closed: without a
// readable, well-formed file that admits this program's version every switch
// is off.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace nuv::speccontext {

// The members of spec-hooks.json, in record order (docs/configuration.md
// documents each).
inline constexpr const char* kSpecHooksFields[] = {"git_enforce_enabled", "git_inject_enabled", "db_inject_enabled",
                                                   "min_binary_version"};

struct Switches {
  bool enforce = false;    // git_enforce_enabled (default off)
  bool git_inject = false; // git_inject_enabled (default on)
  bool db_inject = false;  // db_inject_enabled (default on)
  bool any() const { return enforce || git_inject || db_inject; }
};

Switches loadSpecHooksConfig(const std::string& repo, const std::string& version);

// "v2.2.3" -> {2, 2, 3}: one leading v dropped, dot-separated non-negative
// decimal integers; nullopt when invalid.
std::optional<std::vector<long long>> versionSegments(const std::string& version);
// have >= need, missing positions counting as 0; false when either is invalid.
bool versionAtLeast(const std::string& have, const std::string& need);

// The status line of the file for a diagnosis: (summary, detail), the detail
// empty when there is none.
std::pair<std::string, std::string> SpecHooksStatus(const std::string& repo,
                                                     const std::string& version);

}  // namespace nuv::speccontext
