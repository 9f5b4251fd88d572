// The entry of `nuv hook spec-context`, run by Claude Code before every Bash,
// Edit, Write and MultiEdit call. It acts only when every gate passes: not
// switched off by NUV_SPEC_CONTEXT_OFF=1, an event it understands, a path
// inside the user's service projects (outside the nuv repo and the CLI's own
// source tree), and spec-hooks.json switching something on for this version.
// Then it runs git enforcement and spec injection, in that order.
//
// Towards the tool call it always fails open: status 0, nothing on standard
// error, at most one JSON line on standard output.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>

#include "config/config.h"
#include "speccontext/event.h"
#include "speccontext/spec_hooks.h"

namespace nuv::speccontext {

// The whole hook; always returns 0.
int Run(std::istream& in, std::ostream& out);
// The hook for this program version (tests pass others).
int Run(std::istream& in, std::ostream& out, const std::string& version);

int runGated(const Event& ev, const std::string& gate_path, const std::string& repo,
             const Switches& sw, std::ostream& out);
// The resolved path the gates test: the working directory of a Bash call, the
// file of an edit; nullopt when the event carries none.
std::optional<std::string> gatePath(const Event& ev);
bool inOrvaneServiceRepo(const std::string& path, const config::Config* cfg);

}  // namespace nuv::speccontext
