#include "cli/format.h"

namespace nuv::cli {

const Error ErrQuietExit = Error::Sentinel("nuv register-mcp: exit 1");

namespace {

Error Write(std::ostream& out, const std::string& bytes) {
  out << bytes;
  out.flush();
  if (!out) return Error::New("write: output stream failed");
  return Error();
}

// A status record: status always, message only when not empty.
json::Record StatusRecord(const std::string& status, const std::string& message) {
  json::Record r;
  r["status"] = status;
  if (!message.empty()) r["message"] = message;
  return r;
}

Error EmitStatus(std::ostream& out, bool json, const std::string& status, const std::string& message, Error err) {
  if (json) {
    Write(out, json::Encode(StatusRecord(status, message)) + "\n");
  } else {
    Write(out, message + "\n");
  }
  return err;
}

}  // namespace

Error PrintJSON(std::ostream& out, const json::Value& v) { return Write(out, json::EncodeIndent(v) + "\n"); }
Error PrintJSON(std::ostream& out, const json::Record& v) { return Write(out, json::EncodeIndent(v) + "\n"); }

// RegisterMCPResult.
Error emit(std::ostream& out, bool json, const std::string& status, const std::string& message, Error err) {
  return EmitStatus(out, json, status, message, std::move(err));
}

// registerHookResult: the same fields and bytes.
Error emitGoLint(std::ostream& out, bool json, const std::string& status, const std::string& message, Error err) {
  return EmitStatus(out, json, status, message, std::move(err));
}

}  // namespace nuv::cli
