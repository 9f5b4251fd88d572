// The installation record: ~/.config/orvane-nuv/config.json.
//
// Written by init, link-skills, unlink-skills and register-mcp; read by
// everything else. The file is two-space indented JSON with the keys in the
// order of the fields below, list keys left out when empty, and one trailing
// newline. It is replaced through a temporary file of the writer's own
// (config.json.XXXXXX.tmp), an fsync and a rename (through a symbolic link at
// config.json, which stays). The commands that change it hold the record's
// lock (install's LockRecord) from their read to their save.
#pragma once

#include <string>
#include <vector>

#include "base/error.h"
#include "base/timefmt.h"

namespace nuv::config {

// The members of config.json, in file order (docs/configuration.md documents each).
inline constexpr const char* kConfigFields[] = {"project_parent_dir", "repo_path",        "installed_at",
                                                "clone_method",       "skills_linked",    "linked_groups",
                                                "linked_skills",      "linked_workflows", "mcp_registered"};

// Returned by Load when config.json does not exist.
extern const Error ErrConfigNotFound;

struct Config {
  std::string ProjectParentDir;              // project_parent_dir
  std::string RepoPath;                      // repo_path
  timefmt::Instant InstalledAt;              // installed_at (RFC 3339, UTC)
  std::string CloneMethod;                   // clone_method: "ssh" or "https"
  bool SkillsLinked = false;                 // skills_linked
  std::vector<std::string> LinkedGroups;     // linked_groups, left out when empty
  std::vector<std::string> LinkedSkills;     // linked_skills, left out when empty
  std::vector<std::string> LinkedWorkflows;  // linked_workflows, left out when empty
  bool MCPRegistered = false;                // mcp_registered

  // RepoPath, or DefaultRepoPath() when it is empty.
  std::string ResolvedRepoPath() const;
  // Writes config.json (creating the config directory with mode 0755).
  Error Save() const;
};

// ~/.claude/nuv (".claude/nuv" when the home directory is unknown).
std::string DefaultRepoPath();
// ~/.config/orvane-nuv (".config/orvane-nuv" when the home directory is unknown).
std::string ConfigDir();
std::string ConfigPath();

// Reads config.json: ErrConfigNotFound when absent, "read config: ..." on
// other read failures, "parse config: ..." when it does not decode.
Result<Config> Load();
// The loaded record's ResolvedRepoPath(), or DefaultRepoPath() on any failure.
std::string ResolvedPath();

// The record's bytes as written to config.json, and its decoding.
std::string Encode(const Config& c);
Result<Config> Decode(const std::string& bytes);

}  // namespace nuv::config
