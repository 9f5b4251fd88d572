// The hooks, one row each: `nuv hook <name>`, the command tree's help and the
// handler. The bare command runs the handler straight from the entry
// (cli/entry.cpp); the command tree adds one `hook` subcommand per row. What
// a hook's settings entry is, and which register command writes it, is
// registrar/hooks.h; `doctor` and `doctor --fix` follow from that table.
#pragma once

#include <iosfwd>

#include "hooks/go_lint_post.h"
#include "hooks/guard.h"
#include "hooks/session_start.h"
#include "hooks/spec_context.h"

namespace nuv::hooks {

// The streams a handler may use: the process's, made only when asked for
// (base/stdio.h), unless a command gives its own.
struct HookStreams {
  std::istream* in = nullptr;
  std::ostream* out = nullptr;
  std::ostream* err = nullptr;
  std::istream& In() const;
  std::ostream& Out() const;
  std::ostream& Err() const;
};

struct Hook {
  const char* name;
  const char* help;
  int (*run)(const HookStreams& io);  // the exit status
};

inline constexpr Hook kHooks[] = {
    {"guard", "PreToolUse edit-guard handler (reads event JSON from stdin)",
     [](const HookStreams& io) { return RunHookGuard(io.In(), io.Err()); }},
    {"go-lint-post",
     "PostToolUse handler: lint the written Go file; exit 2 with fix instructions on touched block-tier violations",
     [](const HookStreams& io) { return RunHookGoLintPost(io.In(), io.Out(), io.Err()); }},
    // Writes its line with one write(2) of its own.
    {"spec-context",
     "PreToolUse handler: Orvane git-convention validation + _global spec injection (reads event JSON from stdin)",
     [](const HookStreams&) { return RunHookSpecContext(); }},
    {"session-start",
     "SessionStart handler: after a compaction, inject the spec conventions again (reads event JSON from stdin)",
     [](const HookStreams&) { return RunHookSessionStart(); }},
};

}  // namespace nuv::hooks
