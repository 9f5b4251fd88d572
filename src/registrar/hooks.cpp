#include "registrar/hooks.h"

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

// Strips earlier entries of the kind under the matcher and appends the new group.
Error InjectHook(const std::string& settings_path, const char* event, const char* matcher, Recogniser recognise,
                 const std::string& command) {
  return mutateJSONAtomic(settings_path, [&](json::Value& root) -> Error {
    json::Value hooks = getOrCreateMap(root, "hooks");
    json::Value groups = stripHookCommand(ListOrEmpty(hooks, event), matcher, recognise);
    groups.push_back(json::Value{
        {"matcher", matcher},
        {"hooks", json::Value::array({json::Value{{"type", "command"}, {"command", command}}})},
    });
    hooks[event] = std::move(groups);
    root["hooks"] = std::move(hooks);
    return {};
  });
}

// Applies a PreToolUse edit when the top-level `hooks` is an object; a
// missing settings file is left missing.
Error EditPreToolUse(const std::string& settings_path, const std::function<json::Value(const json::Value&)>& edit) {
  if (Result<fs::FileInfo> st = fs::Stat(settings_path); !st && st.error().IsNotExist()) return {};
  return mutateJSONAtomic(settings_path, [&](json::Value& root) -> Error {
    auto it = root.find("hooks");
    if (it == root.end() || !it->is_object()) return {};
    json::Value& hooks = *it;
    hooks["PreToolUse"] = edit(ListOrEmpty(hooks, "PreToolUse"));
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

Error InjectGoLintPostHook(const std::string& settings_path, const std::string& executable) {
  return InjectHook(settings_path, "PostToolUse", kGoLintPostMatcher, isGoLintPostCommand,
                    HookCommand(executable, "hook go-lint-post"));
}

Error InjectSpecContextHook(const std::string& settings_path, const std::string& executable) {
  return InjectHook(settings_path, "PreToolUse", kSpecContextMatcher, isSpecContextCommand,
                    HookCommand(executable, "hook spec-context"));
}

Error RemoveGoLintHook(const std::string& settings_path) {
  // Earlier releases registered "hook go-lint" before Edit, Write and MultiEdit.
  return EditPreToolUse(settings_path, [](const json::Value& groups) {
    return stripHookCommand(groups, "Edit|Write|MultiEdit", isGoLintCommand);
  });
}

Error RemoveGoRulesHook(const std::string& settings_path) {
  return EditPreToolUse(settings_path,
                        [](const json::Value& groups) { return StripEverywhere(groups, isGoRulesCommand); });
}

Error RemoveSpecContextHook(const std::string& settings_path) {
  return EditPreToolUse(settings_path,
                        [](const json::Value& groups) { return StripEverywhere(groups, isSpecContextCommand); });
}

}  // namespace nuv::registrar
