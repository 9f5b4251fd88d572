// What Claude Code makes of its settings files and what its release can do,
// as observed on the real host (docs/measurements.md, "The host's view"):
// the hook entry shape the newest supported release enforces, the managed
// settings that switch user hooks off, and the version floors below which
// a part of nuv stops working. Pure functions: the doctor reads the files
// and runs `claude --version`, these judge what it read.
#pragma once

#include <string>
#include <vector>

#include "base/json.h"

namespace nuv::install {

// The supported host releases; the oldest is the first in which every nuv
// hook works as designed (injection per agent, rules documents loaded).
inline constexpr const char* kOldestSupportedHost = "2.1.69";
inline constexpr const char* kNewestSupportedHost = "2.1.358";

// A release from which the host does something nuv relies on.
struct HostFloor {
  const char* version;
  const char* lost;  // what is lost below it
};
const std::vector<HostFloor>& HostFloors();

// The leading "X.Y.Z" of `claude --version` output as numbers, or empty.
std::vector<long> ParseHostVersion(const std::string& text);
// The floors above the version, in table order.
std::vector<HostFloor> FloorsAbove(const std::vector<long>& version);
// Numeric comparison of dotted versions (missing parts count as 0).
int CompareVersions(const std::vector<long>& a, const std::vector<long>& b);

// One part of a settings file that the host refuses or that switches hooks off.
struct SettingsProblem {
  std::string where;    // the host's own path of the part: "hooks.PreToolUse.0.hooks.0", "disableAllHooks"
  std::string command;  // the entry's command when it has a string one, else ""
  std::string reason;   // "timeout is not a number"
  const char* effect;   // what the host does about it: kFileDropped, kPartSkipped or kNoHooks
};
inline constexpr const char* kFileDropped = "Claude Code loads none of this file's hooks";
inline constexpr const char* kPartSkipped = "Claude Code skips it";
inline constexpr const char* kNoHooks = "Claude Code runs no hooks at all";

// The problems of a user or project settings document (a JSON object), in
// document order: every hook entry against the entry shape of the newest
// supported host, the hooks member itself, and disableAllHooks.
std::vector<SettingsProblem> HostSettingsProblems(const json::Value& doc);

// Why a managed settings document switches user hooks off, or why the host
// cannot use it; empty when it leaves them on.
std::vector<std::string> ManagedHookSwitches(const json::Value& doc);

// Where the host reads managed settings: the directory holding
// managed-settings.json and the managed-settings.d drop-ins.
std::string ManagedSettingsDir(const std::string& goos);

}  // namespace nuv::install
