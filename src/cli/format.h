// Result writers shared by several commands, and the quiet-exit sentinel.
#pragma once

#include <ostream>
#include <string>

#include "base/error.h"
#include "base/json.h"

namespace nuv::cli {

// Returned by a handler that has already reported its failure in its own
// format: the process exits 1 and the entry prints nothing more (its text is
// never shown).
extern const Error ErrQuietExit;

// Writes the value as two-space indented JSON and a newline. Returns the
// write error, if any.
Error PrintJSON(std::ostream& out, const json::Value& v);
Error PrintJSON(std::ostream& out, const json::Record& v);

// The one-line status writer of the register commands (the MCP and the hook
// results share their fields and bytes). With json on, one line of compact
// JSON {"status":...,"message":...} (message left out when empty); otherwise
// the message and a newline. Both go to out, failures included. The given
// error is returned unchanged.
Error emit(std::ostream& out, bool json, const std::string& status, const std::string& message, Error err);

// One value as compact JSON and a line feed; returns the write error.
Error emitJSON(std::ostream& out, const json::Value& v);
Error emitJSON(std::ostream& out, const json::Record& v);

}  // namespace nuv::cli
