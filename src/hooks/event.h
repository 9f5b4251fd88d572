// The event Claude Code writes on a hook's standard input, and the one
// decoder the three hooks share.
//
// Each hook decodes the event into its own record: the members it declares
// must have their JSON type (a string member that holds a number fails the
// decode), members it does not declare are ignored whatever they hold. The
// record's shape is therefore an argument of the decoder; the failure texts
// are the JSON decoder's ("json: cannot unmarshal number into Go struct field
// HookEvent.tool_name of type string").
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/json.h"

namespace nuv::hooks {

// The members of a hook's event record beyond tool_name and tool_input.
struct EventShape {
  const char* record;      // record name in member errors: "HookEvent"
  const char* value_type;  // type name in the error for a non-object event: "cli.HookEvent"
  bool session_id = false;
  bool agent_id = false;
  bool cwd = false;
  bool transcript_path = false;
};

// spec-context: session_id, agent_id, cwd, tool_name, tool_input.
inline constexpr EventShape kSpecContextEvent{"Event", "speccontext.Event", true, true, true, false};
// guard: tool_name, tool_input.
inline constexpr EventShape kGuardEvent{"HookEvent", "cli.HookEvent"};
// go-lint-post: tool_name, tool_input, session_id, transcript_path, cwd.
inline constexpr EventShape kGoLintEvent{"goLintEvent", "cli.goLintEvent", true, false, true, true};

struct Event {
  std::string SessionID;       // session_id: the conversation
  std::string AgentID;         // agent_id: the agent making the call (may be empty)
  std::string CWD;             // cwd: working directory of the tool call
  std::string ToolName;        // tool_name
  std::string TranscriptPath;  // transcript_path: decoded, not used
  json::Value ToolInput;       // tool_input: an object, or null when absent

  bool IsBash() const { return ToolName == "Bash"; }
  bool IsEdit() const { return ToolName == "Edit" || ToolName == "Write" || ToolName == "MultiEdit"; }
  // tool_input.command of a "Bash" event when it is a string; "" otherwise.
  std::string_view Command() const;
  // tool_input.file_path of an "Edit", "Write" or "MultiEdit" event when it
  // is a string; "" otherwise.
  std::string_view FilePath() const;
  // tool_input.file_path when it is a string, whatever the tool; "" otherwise.
  std::string_view InputFilePath() const;
};

// Decodes one event. A JSON null is the empty event. Undeclared members are
// not looked at; tool_input is an object or null. data is consumed: the
// decoded event takes over what it needs and the text is released before the
// event is returned, so a huge event is never held three times.
Result<Event> decodeEvent(std::string data, const EventShape& shape);

// Reads the whole stream (no size limit). Fails only on a read error.
Result<std::string> ReadAll(std::istream& in);
// The same on a descriptor, read directly (the process's standard input).
Result<std::string> ReadAll(int fd);

// s cut to at most kEchoBytes bytes (at a UTF-8 character boundary) with "…"
// appended when it was longer, control characters escaped
// (text::Printable): how a hook quotes input back in a message.
inline constexpr size_t kEchoBytes = 4096;
std::string Echo(std::string_view s);

}  // namespace nuv::hooks
