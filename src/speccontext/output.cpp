#include "speccontext/output_internal.h"

#include "base/json.h"
#include "base/text.h"
#include "speccontext/speccontext.h"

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

std::string Answer::Line() const { return kind == Kind::kDeny ? DenyLine(text) : InjectLine(text); }

}  // namespace nuv::speccontext
