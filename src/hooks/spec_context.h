// `nuv hook spec-context`, run by Claude Code before every Bash, Edit, Write
// and MultiEdit call. It acts only when every gate passes: not switched off
// by NUV_SPEC_CONTEXT_OFF=1, an event it understands, a path inside the
// user's service projects (outside the nuv repo and the CLI's own source
// tree), and spec-hooks.json switching something on for this version. Then
// the domain (speccontext/) decides, git enforcement before spec injection,
// and answers with a value; the hook writes the answer's line, then commits
// the answer's marker. Both entries below run that one pipeline.
//
// Towards the tool call it always fails open: status 0, nothing on standard
// error, at most one JSON line on standard output. A working directory or
// file path longer than fspath::kMaxPathBytes is out of scope.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>

#include "config/config.h"
#include "hooks/event.h"

namespace nuv::hooks {

// The whole hook on the process's standard input and output: the event read
// from the descriptor, the answer's line written in one write(2), SIGPIPE
// ignored. Always returns 0.
int RunHookSpecContext();
// The whole hook writing to out, for this program version (tests pass
// others). Always returns 0.
int RunSpecContext(std::istream& in, std::ostream& out);
int RunSpecContext(std::istream& in, std::ostream& out, const std::string& version);

// The resolved path the gates test: the working directory of a Bash call, the
// file of an edit; nullopt when the event carries none or it is too long.
std::optional<std::string> gatePath(const Event& ev);
bool inOrvaneServiceRepo(const std::string& path, const config::Config* cfg);

}  // namespace nuv::hooks
