// The spec-context hook's domain: git convention enforcement and spec
// injection for one tool call that already passed the hook's gates, and the
// spec-hooks.json switches that decide what runs.
//
//   Switches sw = loadSpecHooksConfig(repo, version);
//   if (sw.any()) runGated(call, gate_path, repo, sw, out);
//
// Nothing here fails a tool call: every error ends in "no output". At most
// one JSON line is written per call: a deny decision or an injection.
#pragma once

#include <chrono>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <utility>

#include "base/error.h"

namespace nuv::speccontext {

// The tool call as the spec-context functions see it (views into the event).
struct ToolCall {
  bool bash = false;            // a Bash call; otherwise an Edit, Write or MultiEdit
  std::string_view command;     // Bash: tool_input.command when it is a string
  std::string_view cwd;         // the call's working directory
  std::string_view session_id;  // the conversation
  std::string_view agent_id;    // the agent making the call (may be empty)
};

// The members of spec-hooks.json, in record order (docs/configuration.md
// documents each).
inline constexpr const char* kSpecHooksFields[] = {"git_enforce_enabled", "git_inject_enabled", "db_inject_enabled",
                                                   "min_binary_version"};

// The switches of <repo>/nuv-mcp/spec-hooks.json. Fail-closed: without a
// readable, well-formed file that admits this program's version every switch
// is off.
struct Switches {
  bool enforce = false;     // git_enforce_enabled (default off)
  bool git_inject = false;  // git_inject_enabled (default on)
  bool db_inject = false;   // db_inject_enabled (default on)
  bool Any() const { return enforce || git_inject || db_inject; }
};
Switches loadSpecHooksConfig(const std::string& repo, const std::string& version);

// The status line of spec-hooks.json for a diagnosis: (summary, detail), the
// detail empty when there is none.
std::pair<std::string, std::string> SpecHooksStatus(const std::string& repo, const std::string& version);

// After the host compacted the conversation (the injected conventions are
// summarised away): its injection markers, of every agent and topic, count as
// absent from now on, so each topic is injected again once. Denial counters
// and other conversations are untouched. Returns the marker store's error.
Error MarkCompacted(std::string_view session_id);

// Git enforcement (Bash calls), then spec injection; gate_path is the
// resolved directory or file the gates tested. Always returns 0.
int runGated(const ToolCall& call, const std::string& gate_path, const std::string& repo, const Switches& sw,
             std::ostream& out);

}  // namespace nuv::speccontext
