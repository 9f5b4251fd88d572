#include "registrar/hooks.h"

#include <functional>
#include <vector>

#include "base/fs.h"
#include "base/text.h"
#include "registrar/mutate.h"
#include "registrar/shell_quote.h"

namespace nuv::registrar {

namespace {

// Whether a command is of a kind: a recogniser, or an entry's Recognises.
using Accepts = std::function<bool(std::string_view)>;

Accepts Of(const HookEntry& e) {
  return [&e](std::string_view command) { return e.Recognises(command); };
}

// The entry's command, or "" when the entry is not an object or its command not a string.
std::string EntryCommand(const json::Value& entry) {
  if (!entry.is_object()) return "";
  auto it = entry.find("command");
  return it != entry.end() && it->is_string() ? it->get<std::string>() : "";
}

// The group's entries (none when `hooks` is missing or not a list) without those the recogniser accepts.
json::Value KeptEntries(const json::Value& group, const Accepts& recognise) {
  json::Value kept = json::Value::array();
  auto it = group.find("hooks");
  if (it == group.end() || !it->is_array()) return kept;
  for (const json::Value& entry : *it) {
    if (!recognise(EntryCommand(entry))) kept.push_back(entry);
  }
  return kept;
}

// A new group list: the recognised entries removed from every object group
// whose matcher is `matcher` (every object group when it is null), a group
// left without entries dropped; every other group copied unchanged.
json::Value Strip(const json::Value& groups, const char* matcher, const Accepts& recognise) {
  json::Value out = json::Value::array();
  if (!groups.is_array()) return out;
  for (const json::Value& group : groups) {
    auto m = group.is_object() ? group.find("matcher") : group.end();
    const bool filtered =
        group.is_object() &&
        (matcher == nullptr || (m != group.end() && m->is_string() && m->get<std::string>() == matcher));
    if (!filtered) {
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

// "<tool>(<glob>)", the entry's `if` for the call.
std::string Condition(const HookCall& call) { return std::string(call.tool) + "(" + call.path_glob + ")"; }

json::Value ListOrEmpty(const json::Value& obj, const char* key) {
  auto it = obj.find(key);
  return it != obj.end() && it->is_array() ? *it : json::Value::array();
}

// The entries written for one entry of the table: one, or one per `if` condition.
json::Value Entries(const HookEntry& e, const std::string& executable) {
  const std::string command = HookCommand(executable, HookSubcommand(e));
  json::Value entries = json::Value::array();
  if (e.calls.empty()) entries.push_back(json::Value{{"type", "command"}, {"command", command}});
  for (const HookCall& call : e.calls) {
    entries.push_back(json::Value{{"type", "command"}, {"command", command}, {"if", Condition(call)}});
  }
  return entries;
}

// Strips earlier entries of the kind under its matcher and appends its group.
void Inject(json::Value& root, const HookEntry& e, const std::string& executable) {
  json::Value hooks = getOrCreateMap(root, "hooks");
  json::Value list = Strip(ListOrEmpty(hooks, e.event), e.matcher, Of(e));
  list.push_back(json::Value{{"matcher", e.matcher}, {"hooks", Entries(e, executable)}});
  hooks[e.event] = std::move(list);
  root["hooks"] = std::move(hooks);
}

// Removes a retired entry from its event's list, stored back even when
// empty, when the top-level `hooks` is an object.
void Retire(json::Value& root, const HookEntry& e) {
  auto it = root.find("hooks");
  if (it == root.end() || !it->is_object()) return;
  json::Value& hooks = *it;
  json::Value groups = ListOrEmpty(hooks, e.event);
  hooks[e.event] = Strip(groups, e.matcher, Of(e));
}

// Removes every entry of the registration whatever its matcher, when the
// top-level `hooks` is an object; a missing settings file is left missing.
// The first entry's list is stored even when left empty; the list of an
// entry that comes with it is edited only when there is one, and dropped
// when emptied: registration made it, removal leaves no trace.
Error Unregister(const std::string& settings_path, const HookRegistration& r) {
  if (Result<fs::FileInfo> st = fs::Stat(settings_path); !st && st.error().IsNotExist()) return {};
  return mutateJSONAtomic(settings_path, [&](json::Value& root) -> Error {
    auto it = root.find("hooks");
    if (it == root.end() || !it->is_object()) return {};
    json::Value& hooks = *it;
    const HookEntry& first = *r.entries.front();
    hooks[first.event] = Strip(ListOrEmpty(hooks, first.event), nullptr, Of(first));
    for (const HookEntry* e : r.entries.subspan(1)) {
      auto list = hooks.find(e->event);
      if (list == hooks.end() || !list->is_array()) continue;
      json::Value kept = Strip(*list, nullptr, Of(*e));
      if (kept.empty()) {
        hooks.erase(e->event);
      } else {
        *list = std::move(kept);
      }
    }
    return {};
  });
}

std::string FindCommand(const json::Value& settings, std::string_view event, const Accepts& recognise) {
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

}  // namespace

bool HookEntry::Recognises(std::string_view command) const {
  return text::HasSuffix(text::ToLower(text::TrimSpace(command)), HookSubcommand(*this));
}

bool isGoLintPostCommand(std::string_view command) { return kGoLintPostEntry.Recognises(command); }
bool isSpecContextCommand(std::string_view command) { return kSpecContextEntry.Recognises(command); }
bool IsSessionStartCommand(std::string_view command) { return kSessionStartEntry.Recognises(command); }
bool isGoLintCommand(std::string_view command) { return kGoLintEntry.Recognises(command); }
bool isGoRulesCommand(std::string_view command) { return kGoRulesEntry.Recognises(command); }

std::string FindHookCommand(const json::Value& settings, std::string_view event, Recogniser recognise) {
  return FindCommand(settings, event, recognise);
}

std::string FindHookCommand(const json::Value& settings, const HookEntry& entry) {
  return FindCommand(settings, entry.event, Of(entry));
}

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

json::Value stripHookCommand(const json::Value& groups, const std::string& matcher, Recogniser recognise) {
  return Strip(groups, matcher.c_str(), recognise);
}

std::vector<std::string> GoLintPostConditions() {
  std::vector<std::string> out;
  for (const HookCall& call : kGoLintPostCalls) out.push_back(Condition(call));
  return out;
}

std::string HookSubcommand(const HookEntry& entry) { return std::string("hook ") + entry.hook; }

Error RegisterHooks(const std::string& settings_path, const std::string& executable,
                    std::span<const HookRegistration* const> registrations) {
  return mutateJSONAtomic(settings_path, [&](json::Value& root) -> Error {
    for (const HookRegistration* r : registrations) {
      for (const HookEntry* e : r->retired) Retire(root, *e);
      for (const HookEntry* e : r->entries) Inject(root, *e, executable);
    }
    return {};
  });
}

Error RemoveRetiredHooks(const std::string& settings_path, std::span<const HookEntry* const> retired) {
  if (Result<fs::FileInfo> st = fs::Stat(settings_path); !st && st.error().IsNotExist()) return {};
  return mutateJSONAtomic(settings_path, [&](json::Value& root) -> Error {
    for (const HookEntry* e : retired) Retire(root, *e);
    return {};
  });
}

Error InjectGoLintPostHook(const std::string& settings_path, const std::string& executable) {
  return mutateJSONAtomic(settings_path, [&](json::Value& root) -> Error {
    Inject(root, kGoLintPostEntry, executable);
    return {};
  });
}

Error InjectSpecContextHook(const std::string& settings_path, const std::string& executable) {
  // No condition: the host's matcher misses calls this hook decides on (docs/measurements.md).
  const HookRegistration* spec_context[] = {&kSpecContextRegistration};
  return RegisterHooks(settings_path, executable, spec_context);
}

Error RemoveGoLintHook(const std::string& settings_path) {
  const HookEntry* retired[] = {&kGoLintEntry};
  return RemoveRetiredHooks(settings_path, retired);
}

Error RemoveGoRulesHook(const std::string& settings_path) {
  const HookEntry* retired[] = {&kGoRulesEntry};
  return RemoveRetiredHooks(settings_path, retired);
}

Error RemoveSpecContextHook(const std::string& settings_path) {
  return Unregister(settings_path, kSpecContextRegistration);
}

}  // namespace nuv::registrar
