/*
 * Turns the bytes of a hook's input into an Event and quotes input back for messages. A caller
 * reads everything with one of the ReadAll overloads, passes the text to decodeEvent with its
 * shape, then asks the Event for the command or path. Those accessors return views into ToolInput,
 * so the Event must outlive them and ToolInput must stay unchanged meanwhile.
 */
#include "hooks/event.h"

#include <unistd.h>

#include <cerrno>
#include <istream>

#include "base/text.h"

namespace nuv::hooks {

namespace {

// A missing key, a value of another type and an empty string all give the same empty view. get_ref
// yields a reference, so the view borrows from input rather than from a temporary copy.
std::string_view InputString(const json::Value& input, const char* key) {
  if (!input.is_object()) return {};
  auto it = input.find(key);
  if (it == input.end() || !it->is_string()) return {};
  return it->get_ref<const std::string&>();
}

// Reads a declared string member into *out.
Error Member(const json::Value& doc, const EventShape& shape, bool declared, const char* key, std::string* out) {
  // Returns before the lookup, so an undeclared member of the wrong type cannot fail the decode.
  if (!declared) return Error();
  Result<std::string> v = json::GetString(doc, shape.record, key);
  if (!v) return v.error();
  *out = std::move(*v);
  return Error();
}

}  // namespace

std::string_view Event::Command() const { return IsBash() ? InputString(ToolInput, "command") : std::string_view(); }

std::string_view Event::FilePath() const { return IsEdit() ? InputString(ToolInput, "file_path") : std::string_view(); }

std::string_view Event::InputFilePath() const { return InputString(ToolInput, "file_path"); }

Result<Event> decodeEvent(std::string data, const EventShape& shape) {
  Result<json::Value> parsed = json::Parse(data);
  // Swapping with an empty temporary frees the buffer; clear() would keep its capacity.
  std::string().swap(data);  // the text is no longer needed
  if (!parsed) return parsed.error();
  json::Value& doc = *parsed;
  Event ev;
  // Must precede the object test, which would reject null.
  if (doc.is_null()) return ev;
  if (!doc.is_object()) {
    return json::UnmarshalTypeError(doc, std::string("Go value of type ") + shape.value_type);
  }
  // Members are checked in this fixed order and the first failure is the one reported.
  if (Error err = Member(doc, shape, true, "tool_name", &ev.ToolName)) return err;
  if (Error err = Member(doc, shape, shape.session_id, "session_id", &ev.SessionID)) return err;
  if (Error err = Member(doc, shape, shape.agent_id, "agent_id", &ev.AgentID)) return err;
  if (Error err = Member(doc, shape, shape.cwd, "cwd", &ev.CWD)) return err;
  if (Error err = Member(doc, shape, shape.transcript_path, "transcript_path", &ev.TranscriptPath)) return err;
  if (json::Value* input = json::FindMember(doc, "tool_input"); input != nullptr && !input->is_null()) {
    if (!input->is_object()) {
      return json::UnmarshalTypeError(
          *input, std::string("Go struct field ") + shape.record + ".tool_input of type map[string]interface {}");
    }
    // Moved, not copied, as the input may be large; doc is not read afterwards.
    ev.ToolInput = std::move(*input);
  }
  return ev;
}

Result<std::string> ReadAll(std::istream& in) {
  // Chunked reads: on the process's standard input each one is a single
  // read rather than a call per character.
  std::string data;
  std::streambuf* buf = in.rdbuf();
  if (buf == nullptr) return Error::New("read error");
  char chunk[65536];
  for (;;) {
    std::streamsize n = buf->sgetn(chunk, sizeof chunk);
    // A short count is not the end; the loop stops when nothing more arrives.
    if (n <= 0) break;
    data.append(chunk, static_cast<size_t>(n));
  }
  if (in.bad()) return Error::New("read error");
  return data;
}

Result<std::string> ReadAll(int fd) {
  std::string data;
  char chunk[65536];
  for (;;) {
    ssize_t n = ::read(fd, chunk, sizeof chunk);
    // A signal interrupted the read before it delivered data, so it is retried and the text
    // collected so far is kept.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Error::New("read error");
    if (n == 0) return data;
    data.append(chunk, static_cast<size_t>(n));
  }
}

std::string Echo(std::string_view s) {
  if (s.size() <= kEchoBytes) return text::Printable(s);
  // s is longer than n here, so s[n], the first byte to be dropped, exists. If it is a
  // continuation byte, the cut would fall inside a character.
  size_t n = kEchoBytes;
  // Back off over continuation bytes so no character is split.
  while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
  return text::Printable(s.substr(0, n)) + "…";
}

}  // namespace nuv::hooks
