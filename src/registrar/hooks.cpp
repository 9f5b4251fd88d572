#include "registrar/hooks.h"

#include <functional>
#include <vector>

#include "base/fs.h"
#include "base/text.h"
#include "registrar/mutate.h"
#include "registrar/shell_quote.h"

namespace nuv::registrar {

namespace {

bool CommandEndsWith(std::string_view command, std::string_view suffix) {
  return text::HasSuffix(text::ToLower(text::TrimSpace(command)), suffix);
}

// The entry's command, or "" when the entry is not an object or its command not a string.
std::string EntryCommand(const json::Value& entry) {
  if (!entry.is_object()) return "";
  auto it = entry.find("command");
  return it != entry.end() && it->is_string() ? it->get<std::string>() : "";
}

// The group's entries (none when `hooks` is missing or not a list) without those the recogniser accepts.
json::Value KeptEntries(const json::Value& group, Recogniser recognise) {
  json::Value kept = json::Value::array();
  auto it = group.find("hooks");
  if (it == group.end() || !it->is_array()) return kept;
  for (const json::Value& entry : *it) {
    if (!recognise(EntryCommand(entry))) kept.push_back(entry);
  }
  return kept;
}

json::Value ListOrEmpty(const json::Value& obj, const char* key) {
  auto it = obj.find(key);
  return it != obj.end() && it->is_array() ? *it : json::Value::array();
}

// One group the program writes: under event, the matcher and its command,
// in one entry, or in one entry per `if` condition when there are any.
struct HookGroup {
  const char* event;
  const char* matcher;
  Recogniser recognise;
  std::string command;
  std::vector<std::string> conditions;
};

json::Value Entries(const HookGroup& g) {
  json::Value entries = json::Value::array();
  if (g.conditions.empty()) entries.push_back(json::Value{{"type", "command"}, {"command", g.command}});
  for (const std::string& condition : g.conditions) {
    entries.push_back(json::Value{{"type", "command"}, {"command", g.command}, {"if", condition}});
  }
  return entries;
}

// For each group, strips earlier entries of its kind under its matcher and
// appends it; all in one mutation.
Error InjectHooks(const std::string& settings_path, const std::vector<HookGroup>& groups) {
  return mutateJSONAtomic(settings_path, [&](json::Value& root) -> Error {
    json::Value hooks = getOrCreateMap(root, "hooks");
    for (const HookGroup& g : groups) {
      json::Value list = stripHookCommand(ListOrEmpty(hooks, g.event), g.matcher, g.recognise);
      list.push_back(json::Value{{"matcher", g.matcher}, {"hooks", Entries(g)}});
      hooks[g.event] = std::move(list);
    }
    root["hooks"] = std::move(hooks);
    return {};
  });
}

using GroupsEdit = std::function<json::Value(const json::Value&)>;

// Applies a PreToolUse edit, and an edit of an existing SessionStart list
// (dropped when the edit empties it), when the top-level `hooks` is an
// object; a missing settings file is left missing.
Error EditHooks(const std::string& settings_path, const GroupsEdit& pre_tool_use,
                const GroupsEdit& session_start = nullptr) {
  if (Result<fs::FileInfo> st = fs::Stat(settings_path); !st && st.error().IsNotExist()) return {};
  return mutateJSONAtomic(settings_path, [&](json::Value& root) -> Error {
    auto it = root.find("hooks");
    if (it == root.end() || !it->is_object()) return {};
    json::Value& hooks = *it;
    hooks["PreToolUse"] = pre_tool_use(ListOrEmpty(hooks, "PreToolUse"));
    if (auto ss = hooks.find("SessionStart"); session_start && ss != hooks.end() && ss->is_array()) {
      // A list left empty goes: registration made it, removal leaves no trace.
      json::Value kept = session_start(*ss);
      if (kept.empty()) {
        hooks.erase("SessionStart");
      } else {
        *ss = std::move(kept);
      }
    }
    return {};
  });
}

// Removes the recognised entries from every PreToolUse group whatever its
// matcher; object groups left without entries are dropped.
json::Value StripEverywhere(const json::Value& groups, Recogniser recognise) {
  json::Value out = json::Value::array();
  for (const json::Value& group : groups) {
    if (!group.is_object()) {
      out.push_back(group);
      continue;
    }
    json::Value kept = KeptEntries(group, recognise);
    if (kept.empty()) continue;
    json::Value copy = group;
    copy["hooks"] = std::move(kept);
    out.push_back(std::move(copy));
  }
  return out;
}

}  // namespace

bool isGoLintPostCommand(std::string_view command) { return CommandEndsWith(command, "hook go-lint-post"); }
bool isSpecContextCommand(std::string_view command) { return CommandEndsWith(command, "hook spec-context"); }
bool IsSessionStartCommand(std::string_view command) { return CommandEndsWith(command, "hook session-start"); }
bool isGoLintCommand(std::string_view command) { return CommandEndsWith(command, "hook go-lint"); }
bool isGoRulesCommand(std::string_view command) { return CommandEndsWith(command, "hook go-rules"); }

std::string HookCommand(const std::string& executable, std::string_view subcommand) {
  return ShellQuoteIfNeeded(executable) + " " + std::string(subcommand);
}

std::string HookCommandExecutable(std::string_view command, std::string_view subcommand) {
  std::string exe = text::TrimSpace(command);
  if (exe.size() >= subcommand.size() &&
      text::ToLower(std::string_view(exe).substr(exe.size() - subcommand.size())) == subcommand) {
    exe.resize(exe.size() - subcommand.size());
  }
  return ShellUnquote(text::TrimSpace(exe));
}

std::string FindHookCommand(const json::Value& settings, std::string_view event, Recogniser recognise) {
  if (!settings.is_object()) return "";
  auto hooks = settings.find("hooks");
  if (hooks == settings.end() || !hooks->is_object()) return "";
  auto groups = hooks->find(event);
  if (groups == hooks->end() || !groups->is_array()) return "";
  for (const json::Value& group : *groups) {
    if (!group.is_object()) continue;
    auto entries = group.find("hooks");
    if (entries == group.end() || !entries->is_array()) continue;
    for (const json::Value& entry : *entries) {
      std::string command = EntryCommand(entry);
      if (!command.empty() && recognise(command)) return command;
    }
  }
  return "";
}

json::Value stripHookCommand(const json::Value& groups, const std::string& matcher, Recogniser recognise) {
  json::Value out = json::Value::array();
  if (!groups.is_array()) return out;
  for (const json::Value& group : groups) {
    auto m = group.is_object() ? group.find("matcher") : group.end();
    if (!group.is_object() || m == group.end() || !m->is_string() || m->get<std::string>() != matcher) {
      out.push_back(group);
      continue;
    }
    json::Value kept = KeptEntries(group, recognise);
    if (kept.empty()) continue;
    json::Value copy = group;
    copy["hooks"] = std::move(kept);
    out.push_back(std::move(copy));
  }
  return out;
}

std::vector<std::string> GoLintPostConditions() {
  std::vector<std::string> out;
  for (const HookCall& call : kGoLintPostCalls) out.push_back(std::string(call.tool) + "(" + call.path_glob + ")");
  return out;
}

Error InjectGoLintPostHook(const std::string& settings_path, const std::string& executable) {
  return InjectHooks(settings_path, {{"PostToolUse", kGoLintPostMatcher, isGoLintPostCommand,
                                      HookCommand(executable, "hook go-lint-post"), GoLintPostConditions()}});
}

Error InjectSpecContextHook(const std::string& settings_path, const std::string& executable) {
  return InjectHooks(
      settings_path,
      {// No condition: the host's matcher misses calls this hook decides on (docs/measurements.md).
       {"PreToolUse", kSpecContextMatcher, isSpecContextCommand, HookCommand(executable, "hook spec-context"), {}},
       {"SessionStart",
        kSessionStartMatcher,
        IsSessionStartCommand,
        HookCommand(executable, "hook session-start"),
        {}}});
}

Error RemoveGoLintHook(const std::string& settings_path) {
  // Earlier releases registered "hook go-lint" before Edit, Write and MultiEdit.
  return EditHooks(settings_path, [](const json::Value& groups) {
    return stripHookCommand(groups, "Edit|Write|MultiEdit", isGoLintCommand);
  });
}

Error RemoveGoRulesHook(const std::string& settings_path) {
  return EditHooks(settings_path, [](const json::Value& groups) { return StripEverywhere(groups, isGoRulesCommand); });
}

Error RemoveSpecContextHook(const std::string& settings_path) {
  return EditHooks(
      settings_path, [](const json::Value& groups) { return StripEverywhere(groups, isSpecContextCommand); },
      [](const json::Value& groups) { return StripEverywhere(groups, IsSessionStartCommand); });
}

}  // namespace nuv::registrar
