#include "speccontext/output_internal.h"

#include <ostream>

#include "base/json.h"
#include "base/text.h"

namespace nuv::speccontext {

std::string DenyLine(const std::string& reason) {
  json::Record specific;
  specific["hookEventName"] = "PreToolUse";
  specific["permissionDecision"] = "deny";
  specific["permissionDecisionReason"] = text::PrintableLines(reason);
  json::Record out;
  out["hookSpecificOutput"] = std::move(specific);
  return json::Encode(out) + "\n";
}

std::string InjectLine(const std::string& context) {
  json::Record specific;
  specific["hookEventName"] = "PreToolUse";
  specific["additionalContext"] = text::PrintableLines(context);
  json::Record out;
  out["hookSpecificOutput"] = std::move(specific);
  out["suppressOutput"] = true;
  return json::Encode(out) + "\n";
}

bool WriteLine(std::ostream& out, const std::string& line) {
  out.write(line.data(), static_cast<std::streamsize>(line.size()));
  out.flush();
  return static_cast<bool>(out);
}

}  // namespace nuv::speccontext
