// The program's hook entries in ~/.claude/settings.json: the PostToolUse
// "hook go-lint-post" and PreToolUse "hook spec-context" groups it writes,
// with the SessionStart "hook session-start" group (matcher "compact") that
// belongs to the spec-context hook, and the retired PreToolUse "hook go-lint"
// / "hook go-rules" entries it removes. Each operation is one
// mutateJSONAtomic call on the settings path.
//
// A written group is {"hooks": [{"command": "<exe> hook <name>", "type":
// "command"}], "matcher": "<tools>"}, always appended at the end of its event
// list after any earlier entry of the same kind under the same matcher has
// been stripped. The go-lint-post group holds one such entry per condition of
// kGoLintPostCalls, each with its "if". The executable path is written as it is, or single-quoted
// for the shell when it holds characters outside A-Za-z0-9_./+@%:,=-.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/json.h"

namespace nuv::registrar {

inline constexpr const char* kGoLintPostMatcher = "Edit|Write|MultiEdit";
// The calls go-lint-post can signal on, one per tool of its matcher: an edit
// of a .go file. Each becomes an entry's `if` condition (permission-rule
// syntax, "Write(**/*.go)"), so a host that honours conditions starts the hook
// only for them; one that predates them runs the entries, and runs a command
// that several entries share once.
struct HookCall {
  const char* tool;
  const char* path_glob;
};
inline constexpr HookCall kGoLintPostCalls[] = {{"Edit", "**/*.go"}, {"Write", "**/*.go"}, {"MultiEdit", "**/*.go"}};
// "<tool>(<glob>)" for each call of the table.
std::vector<std::string> GoLintPostConditions();
inline constexpr const char* kSpecContextMatcher = "Bash|Edit|Write|MultiEdit";
// SessionStart after a compaction of the conversation.
inline constexpr const char* kSessionStartMatcher = "compact";

// Recognisers: the command, trimmed and lower-cased, ends with the subcommand.
bool isGoLintPostCommand(std::string_view command);    // "hook go-lint-post"
bool isSpecContextCommand(std::string_view command);   // "hook spec-context"
bool IsSessionStartCommand(std::string_view command);  // "hook session-start"
bool isGoLintCommand(std::string_view command);        // "hook go-lint" (retired)
bool isGoRulesCommand(std::string_view command);       // "hook go-rules" (retired)

using Recogniser = bool (*)(std::string_view);

// "<executable> <subcommand>", the executable quoted only when needed.
std::string HookCommand(const std::string& executable, std::string_view subcommand);

// The executable a command names: the command trimmed, the subcommand dropped
// from its end (ignoring case) when it is there, trimmed again and unquoted.
std::string HookCommandExecutable(std::string_view command, std::string_view subcommand);

// The first command under hooks.<event>[].hooks[].command, in document order,
// that the recogniser accepts; "" when there is none. Groups and entries of
// other shapes are passed over, as registration passes them over.
std::string FindHookCommand(const json::Value& settings, std::string_view event, Recogniser recognise);

// A new group list: in every group whose matcher equals `matcher` exactly, the
// entries the recogniser accepts are removed and a group left without entries
// is dropped; every other group is copied unchanged.
json::Value stripHookCommand(const json::Value& groups, const std::string& matcher, Recogniser recognise);

Error InjectGoLintPostHook(const std::string& settings_path, const std::string& executable);
// The PreToolUse spec-context group and the SessionStart session-start group,
// in one mutation.
Error InjectSpecContextHook(const std::string& settings_path, const std::string& executable);

// The removals do nothing at all (no lock, no backup, no file) when the
// settings file does not exist; otherwise they always rewrite it.
// RemoveSpecContextHook also removes the session-start entries from every
// SessionStart group, when the settings hold a SessionStart list, and drops
// the list when nothing is left in it.
Error RemoveGoLintHook(const std::string& settings_path);
Error RemoveGoRulesHook(const std::string& settings_path);
Error RemoveSpecContextHook(const std::string& settings_path);

}  // namespace nuv::registrar
