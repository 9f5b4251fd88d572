// The spec-context hook's domain: git convention enforcement and spec
// injection for one tool call that already passed the hook's gates, and the
// spec-hooks.json switches that decide what runs. It decides and the hook
// speaks:
//
//   Switches sw = loadSpecHooksConfig(repo, version);
//   if (!sw.Any()) return;
//   std::optional<Answer> answer = runGated(call, gate_path, repo, sw);
//   if (answer) Settle(*answer, WriteTheLine(answer->Line()));
//
// Nothing here fails a tool call: every error ends in "no answer". A call
// gets at most one answer: a deny decision or an injection.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

// spec-hooks.json as the hook reads it, for checking a kit.
struct SpecHooksFile {
  bool readable = false;           // the file could be read
  Error err;                       // why it is malformed: the decoder's text and offset
  std::string min_binary_version;  // as written
  bool min_version_valid = true;   // empty, or a dotted version the gate can compare
  bool admits = false;             // well-formed and admitting the version asked about
};
SpecHooksFile ReadSpecHooksFile(const std::string& repo, const std::string& version);

// The topics the hook injects, and each topic's spec files (stems), in
// injection order.
inline constexpr const char* kSpecTopics[] = {"git", "db"};
std::vector<std::string> SpecTopicStems(const std::string& topic);
// The most the hook injects for one topic, in bytes.
inline constexpr size_t kSpecPayloadCap = 4096;

// One convention spec as the hook reads it, for checking a kit.
struct SpecFileCheck {
  std::string stem;
  std::string path;  // <repo>/nuv-mcp/wiki/specs/_global/<stem>.conventions.md
  bool present = false;
  Error err;          // why the hook cannot use the file
  size_t line = 0;    // the 1-based line err points at; 0 for the file as a whole
  bool crlf = false;  // CRLF line ends: no "## Conventions" line can be found
  size_t must_bullets = 0;
};
// A topic's files, and what the byte cap drops from its injection.
struct SpecTopicCheck {
  std::string topic;
  std::vector<SpecFileCheck> files;  // in injection order
  size_t bytes = 0;                  // the topic's blocks before the cap (all files usable)
  size_t cut_file = 0;               // the file holding the first bullet the cap drops ...
  size_t cut_line = 0;               // ... and its line; 0 when the cap drops nothing
};
std::vector<SpecTopicCheck> CheckSpecTopics(const std::string& repo);

// After the host compacted the conversation (the injected conventions are
// summarised away): its injection markers, of every agent and topic, count as
// absent from now on, so each topic is injected again once. Denial counters
// and other conversations are untouched. Returns the marker store's error.
Error MarkCompacted(std::string_view session_id);

// What the hook says to a tool call, and the marker of the store that
// records it.
struct Answer {
  enum class Kind { kDeny, kInject };
  Kind kind = Kind::kDeny;
  std::string text;    // kDeny: the reason; kInject: the conventions
  std::string marker;  // kDeny: the reminder counter's key; kInject: the injection marker's key
  // The PreToolUse line: one compact JSON object and "\n".
  std::string Line() const;
};

// Git enforcement (Bash calls), then spec injection; gate_path is the
// resolved directory or file the gates tested. The answer's marker is in the
// store when it is returned, before its line goes out: a denial is counted
// (the fourth and later of a conversation and check, and one the store
// cannot count, are no denial: the call goes on to injection), an
// injection's marker is made (a store that cannot be read or cannot record
// it means no injection, never one on every call). nullopt: nothing to say.
std::optional<Answer> runGated(const ToolCall& call, const std::string& gate_path, const std::string& repo,
                               const Switches& sw);

// Commits the answer's marker once its line was written, or failed to be: an
// injection that did not go out has its marker taken back, so that a later
// call tries again; a denial stays counted either way.
void Settle(const Answer& answer, bool written);

}  // namespace nuv::speccontext
