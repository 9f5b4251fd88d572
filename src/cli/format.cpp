#include "cli/format.h"

namespace nuv::cli {

const Error ErrQuietExit = Error::Sentinel("nuv: exit 1 (failure already reported)");

namespace {

// Writes and flushes; a failed stream gives the failure text.
Error Write(std::ostream& out, const std::string& bytes, const char* failure = "write: output stream failed") {
  out << bytes;
  out.flush();
  if (!out) return Error::New(failure);
  return Error();
}

// The failure text of the compact writers of update and upgrade.
constexpr const char* kLineFailure = "write output: I/O error";

// A status record: status always, message only when not empty.
json::Record StatusRecord(const std::string& status, const std::string& message) {
  json::Record r;
  r["status"] = status;
  if (!message.empty()) r["message"] = message;
  return r;
}

}  // namespace

Error PrintJSON(std::ostream& out, const json::Value& v) { return Write(out, json::EncodeIndent(v) + "\n"); }
Error PrintJSON(std::ostream& out, const json::Record& v) { return Write(out, json::EncodeIndent(v) + "\n"); }

Error emit(std::ostream& out, bool json, const std::string& status, const std::string& message, Error err) {
  // The command's own outcome is the status; a report line that cannot be
  // written has nobody left to tell.
  if (json) {
    (void)Write(out, json::Encode(StatusRecord(status, message)) + "\n");
  } else {
    (void)Write(out, message + "\n");
  }
  return err;
}

Error emitJSON(std::ostream& out, const json::Value& v) { return Write(out, json::Encode(v) + "\n", kLineFailure); }
Error emitJSON(std::ostream& out, const json::Record& v) { return Write(out, json::Encode(v) + "\n", kLineFailure); }

}  // namespace nuv::cli
