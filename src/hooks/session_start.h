// `nuv hook session-start`, run by Claude Code when a conversation starts,
// resumes or is compacted (registered for the source "compact" only). After a
// compaction the conventions the spec-context hook injected are summarised
// away: the conversation's injection markers then count as absent, so each
// topic is injected again at its next matching tool call. Any other event,
// and any input it cannot read, changes nothing.
//
// It writes nothing on standard output or standard error and always exits 0.
#pragma once

#include <string>

namespace nuv::hooks {

// The whole hook on the process's standard input. Always returns 0.
int RunHookSessionStart();
// The same on the event's text.
int RunSessionStart(std::string data);

}  // namespace nuv::hooks
