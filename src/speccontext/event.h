// The PreToolUse event Claude Code writes on the hook's standard input.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.h"

namespace nuv::speccontext {

struct Event {
  std::string SessionID;  // session_id: the conversation
  std::string AgentID;    // agent_id: the agent making the call (may be empty)
  std::string CWD;        // cwd: working directory of the tool call
  std::string ToolName;   // tool_name
  json::Value ToolInput;  // tool_input: an object, or null when absent

  // tool_input.command of a "Bash" event when it is a string; "" otherwise.
  std::string Command() const;
  // tool_input.file_path of an "Edit", "Write" or "MultiEdit" event when it
  // is a string; "" otherwise.
  std::string FilePath() const;
  bool IsBash() const { return ToolName == "Bash"; }
};

// Reads the whole stream and decodes the event. Gives nullopt (not accepted)
// on a read error, malformed JSON, a member of the wrong JSON type, or a tool
// other than Bash, Edit, Write and MultiEdit (exact case).
std::optional<Event> decodeEvent(std::istream& in);
std::optional<Event> decodeEvent(std::string_view data);

}  // namespace nuv::speccontext
