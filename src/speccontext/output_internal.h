// The lines of the PreToolUse answers (Answer::Line): one compact JSON line each.
//   deny:   {"hookSpecificOutput":{"hookEventName":"PreToolUse","permissionDecision":"deny",
//            "permissionDecisionReason":"..."}}
//   inject: {"hookSpecificOutput":{"hookEventName":"PreToolUse","additionalContext":"..."},
//            "suppressOutput":true}
// The reason and the context come from the kit's specs: their control
// characters are escaped (text::PrintableLines), line feeds and tabs kept.
#pragma once

#include <string>

namespace nuv::speccontext {

std::string DenyLine(const std::string& reason);
std::string InjectLine(const std::string& context);

}  // namespace nuv::speccontext
