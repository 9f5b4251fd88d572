#include "hooks/session_start.h"

#include <unistd.h>

#include "base/json.h"
#include "hooks/event.h"
#include "speccontext/speccontext.h"

namespace nuv::hooks {

int RunHookSessionStart() {
  Result<std::string> data = ReadAll(STDIN_FILENO);
  if (!data) return 0;
  return RunSessionStart(std::move(*data));
}

int RunSessionStart(std::string data) {
  try {
    Result<json::Value> doc = json::Parse(data);
    if (!doc || !doc->is_object()) return 0;
    // Strict like the tool events: a member of the wrong type is no event.
    Result<std::string> source = json::GetString(*doc, "SessionStartEvent", "source");
    Result<std::string> session = json::GetString(*doc, "SessionStartEvent", "session_id");
    if (!source || !session || *source != "compact") return 0;
    // A store that cannot be written loses the re-injection, never the tool call.
    (void)speccontext::MarkCompacted(*session);
  } catch (...) {
  }
  return 0;
}

}  // namespace nuv::hooks
