// The program's hook entries in ~/.claude/settings.json, as one table: each
// HookEntry is a kind of entry (the hook it runs, its event, matcher and `if`
// conditions), each HookRegistration what one register command writes (its
// entries, after the retired ones it removes). The PostToolUse
// "hook go-lint-post" group comes with the removal of the retired PreToolUse
// "hook go-rules" and "hook go-lint" entries; the PreToolUse
// "hook spec-context" group with the SessionStart "hook session-start" group
// (matcher "compact"). Each operation is one mutateJSONAtomic call on the
// settings path; a hook added to the table is registered, recognised,
// checked and repaired by `doctor` without another change.
//
// A written group is {"hooks": [{"command": "<exe> hook <name>", "type":
// "command"}], "matcher": "<tools>"}, always appended at the end of its event
// list after any earlier entry of the same kind under the same matcher has
// been stripped. The go-lint-post group holds one such entry per condition of
// kGoLintPostCalls, each with its "if". The executable path is written as it is, or single-quoted
// for the shell when it holds characters outside A-Za-z0-9_./+@%:,=-.
#pragma once

#include <span>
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

// One kind of entry the program writes into settings.json, or (retired)
// only removes from it.
struct HookEntry {
  const char* hook;   // "spec-context": the command is "<executable> hook spec-context"
  const char* event;  // "PreToolUse"
  // The matcher of the group it is written in, or removed from; null for a
  // retired entry removed from every group whatever its matcher.
  const char* matcher;
  // One entry per call, each with its `if` condition; none: one entry without.
  std::span<const HookCall> calls = {};
  // What the doctor says the host loses without an entry registered with
  // another (the first of its registration).
  const char* lost_without = "";

  // The command, trimmed and lower-cased, ends with "hook <hook>".
  bool Recognises(std::string_view command) const;
};

inline constexpr HookEntry kGoLintPostEntry{"go-lint-post", "PostToolUse", kGoLintPostMatcher, kGoLintPostCalls};
inline constexpr HookEntry kSpecContextEntry{"spec-context", "PreToolUse", kSpecContextMatcher};
inline constexpr HookEntry kSessionStartEntry{
    "session-start", "SessionStart", kSessionStartMatcher, {}, "conventions are not injected again after a compaction"};
// Earlier releases registered "hook go-lint" before Edit, Write and MultiEdit.
inline constexpr HookEntry kGoLintEntry{"go-lint", "PreToolUse", "Edit|Write|MultiEdit"};
inline constexpr HookEntry kGoRulesEntry{"go-rules", "PreToolUse", nullptr};

// Recognisers: the Recognises of each entry above.
bool isGoLintPostCommand(std::string_view command);    // "hook go-lint-post"
bool isSpecContextCommand(std::string_view command);   // "hook spec-context"
bool IsSessionStartCommand(std::string_view command);  // "hook session-start"
bool isGoLintCommand(std::string_view command);        // "hook go-lint" (retired)
bool isGoRulesCommand(std::string_view command);       // "hook go-rules" (retired)

using Recogniser = bool (*)(std::string_view);

// What one register command (`nuv register-<name>`) writes: the retired
// entries go first, then each entry is stripped under its matcher and
// appended, all in one mutation. The first entry names the registration in
// the doctor's check ("<hook>-hook") and repairs; the others come with it.
struct HookRegistration {
  const char* name;  // "go-lint"
  std::span<const HookEntry* const> entries;
  std::span<const HookEntry* const> retired = {};
};

inline constexpr const HookEntry* kGoLintWrites[] = {&kGoLintPostEntry};
inline constexpr const HookEntry* kGoLintRetires[] = {&kGoRulesEntry, &kGoLintEntry};
inline constexpr const HookEntry* kSpecContextWrites[] = {&kSpecContextEntry, &kSessionStartEntry};
inline constexpr HookRegistration kGoLintRegistration{"go-lint", kGoLintWrites, kGoLintRetires};
inline constexpr HookRegistration kSpecContextRegistration{"spec-context", kSpecContextWrites};
// Every registration, in the order init, update, upgrade and the doctor take them.
inline constexpr const HookRegistration* kHookRegistrations[] = {&kGoLintRegistration, &kSpecContextRegistration};

// "hook <name>": the end of the entry's command.
std::string HookSubcommand(const HookEntry& entry);

// "<executable> <subcommand>", the executable quoted only when needed.
std::string HookCommand(const std::string& executable, std::string_view subcommand);

// The executable a command names: the command trimmed, the subcommand dropped
// from its end (ignoring case) when it is there, trimmed again and unquoted.
std::string HookCommandExecutable(std::string_view command, std::string_view subcommand);

// The first command under hooks.<event>[].hooks[].command, in document order,
// that the recogniser accepts; "" when there is none. Groups and entries of
// other shapes are passed over, as registration passes them over.
std::string FindHookCommand(const json::Value& settings, std::string_view event, Recogniser recognise);
// The first command of the entry's kind under its event.
std::string FindHookCommand(const json::Value& settings, const HookEntry& entry);

// A new group list: in every group whose matcher equals `matcher` exactly, the
// entries the recogniser accepts are removed and a group left without entries
// is dropped; every other group is copied unchanged.
json::Value stripHookCommand(const json::Value& groups, const std::string& matcher, Recogniser recognise);

// The registrations, in the order given, in one mutation of the settings file.
Error RegisterHooks(const std::string& settings_path, const std::string& executable,
                    std::span<const HookRegistration* const> registrations);
// The retired entries alone, in one mutation; nothing at all when the
// settings file does not exist.
Error RemoveRetiredHooks(const std::string& settings_path, std::span<const HookEntry* const> retired);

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
