// The PreToolUse hook output: one compact JSON line on standard output.
//   deny:   {"hookSpecificOutput":{"hookEventName":"PreToolUse","permissionDecision":"deny",
//            "permissionDecisionReason":"..."}}
//   inject: {"hookSpecificOutput":{"hookEventName":"PreToolUse","additionalContext":"..."},
//            "suppressOutput":true}
// The reason and the context come from the kit's specs: their control
// characters are escaped (text::PrintableLines), line feeds and tabs kept.
#pragma once

#include <iosfwd>
#include <string>

namespace nuv::speccontext {

std::string DenyLine(const std::string& reason);
std::string InjectLine(const std::string& context);

// Writes line in one write and flushes; false when the stream reports a failure.
bool WriteLine(std::ostream& out, const std::string& line);

}  // namespace nuv::speccontext
