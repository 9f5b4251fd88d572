#include "speccontext/event.h"

#include <istream>

#include "base/text.h"

namespace nuv::speccontext {

namespace {

bool isEditTool(const std::string& name) {
  return name == "Edit" || name == "Write" || name == "MultiEdit";
}

// The string member key of tool_input, or "" when absent or of another type.
std::string inputString(const json::Value& input, const char* key) {
  if (!input.is_object()) return "";
  auto it = input.find(key);
  if (it == input.end() || !it->is_string()) return "";
  return it->get<std::string>();
}

// The tool_input member as the record decoder reads its fields: an exact key,
// else the first key equal under case folding.
const json::Value* toolInputMember(const json::Value& obj) {
  auto it = obj.find("tool_input");
  if (it != obj.end()) return &*it;
  for (auto m = obj.begin(); m != obj.end(); ++m) {
    if (text::ToLower(m.key()) == "tool_input") return &m.value();
  }
  return nullptr;
}

}  // namespace

std::string Event::Command() const { return IsBash() ? inputString(ToolInput, "command") : ""; }

std::string Event::FilePath() const {
  return isEditTool(ToolName) ? inputString(ToolInput, "file_path") : "";
}

std::optional<Event> decodeEvent(std::string_view data) {
  auto doc = json::Parse(data);
  if (!doc) return std::nullopt;
  const json::Value& v = *doc;
  Event ev;
  if (v.is_null()) return std::nullopt;  // decodes to an empty event: no tool name
  if (!v.is_object()) return std::nullopt;
  auto session = json::GetString(v, "Event", "session_id");
  auto agent = json::GetString(v, "Event", "agent_id");
  auto cwd = json::GetString(v, "Event", "cwd");
  auto tool = json::GetString(v, "Event", "tool_name");
  if (!session || !agent || !cwd || !tool) return std::nullopt;
  if (const json::Value* input = toolInputMember(v); input != nullptr && !input->is_null()) {
    if (!input->is_object()) return std::nullopt;
    ev.ToolInput = *input;
  }
  ev.SessionID = std::move(*session);
  ev.AgentID = std::move(*agent);
  ev.CWD = std::move(*cwd);
  ev.ToolName = std::move(*tool);
  if (!ev.IsBash() && !isEditTool(ev.ToolName)) return std::nullopt;
  return ev;
}

std::optional<Event> decodeEvent(std::istream& in) {
  // Chunked reads: on the process's standard input each one is a single
  // fread rather than a call per character.
  std::string data;
  std::streambuf* buf = in.rdbuf();
  if (buf == nullptr) return std::nullopt;
  char chunk[16384];
  for (;;) {
    std::streamsize n = buf->sgetn(chunk, sizeof chunk);
    if (n <= 0) break;
    data.append(chunk, static_cast<size_t>(n));
  }
  return decodeEvent(data);
}

}  // namespace nuv::speccontext
