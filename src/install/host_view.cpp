#include "install/host_view.h"

#include <algorithm>
#include <cctype>
#include <set>

namespace nuv::install {

const std::vector<HostFloor>& HostFloors() {
  static const std::vector<HostFloor> kFloors = {
      {"2.1.9", "additionalContext in PreToolUse output is dropped, so no convention is injected"},
      {"2.1.69", "hook events carry no agent_id, so a subagent uses up the main agent's injections"},
      {"2.1.69", "rules documents in ~/.claude/rules do not load"},
      {"2.1.154", "workflows in ~/.claude/workflows do not load"},
      {"2.1.288", "rules documents load only when a matching file is read, not when one is edited or written"},
  };
  return kFloors;
}

std::vector<long> ParseHostVersion(const std::string& text) {
  std::vector<long> parts;
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
    long n = 0;
    size_t digits = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) && digits < 9; ++i, ++digits) {
      n = n * 10 + (text[i] - '0');
    }
    if (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) return {};  // absurdly long
    parts.push_back(n);
    if (i + 1 < text.size() && text[i] == '.' && std::isdigit(static_cast<unsigned char>(text[i + 1]))) {
      ++i;
    } else {
      break;
    }
  }
  if (parts.size() < 3) return {};
  return parts;
}

int CompareVersions(const std::vector<long>& a, const std::vector<long>& b) {
  for (size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
    long x = i < a.size() ? a[i] : 0, y = i < b.size() ? b[i] : 0;
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

std::vector<HostFloor> FloorsAbove(const std::vector<long>& version) {
  std::vector<HostFloor> above;
  for (const HostFloor& f : HostFloors()) {
    if (CompareVersions(version, ParseHostVersion(f.version)) < 0) above.push_back(f);
  }
  return above;
}

namespace {

// The hook events the newest supported host knows.
const std::set<std::string>& KnownEvents() {
  static const std::set<std::string> kEvents = {
      "PreToolUse",
      "PostToolUse",
      "PostToolUseFailure",
      "PostToolBatch",
      "Notification",
      "UserPromptSubmit",
      "UserPromptExpansion",
      "SessionStart",
      "SessionEnd",
      "Stop",
      "StopFailure",
      "Interrupt",
      "SubagentStart",
      "SubagentStop",
      "PreCompact",
      "PostCompact",
      "PreModelSwitch",
      "PostModelSwitch",
      "PermissionRequest",
      "PermissionDenied",
      "Setup",
      "TeammateIdle",
      "TaskCreated",
      "TaskCompleted",
      "Elicitation",
      "ElicitationResult",
      "ConfigChange",
      "WorktreeCreate",
      "WorktreeRemove",
      "InstructionsLoaded",
      "CwdChanged",
      "FileChanged",
      "DirectoryAdded",
      "MessageDisplay",
      "PreSkillShellCommand",
  };
  return kEvents;
}

enum class Kind { kString, kBool, kTimeout, kStringList };

struct Field {
  const char* name;
  Kind kind;
  bool required;
};

// The members the host checks per entry type; other members are let through.
const std::vector<Field>* FieldsOf(const std::string& type) {
  static const std::vector<Field> kCommand = {
      {"command", Kind::kString, true},    {"timeout", Kind::kTimeout, false}, {"async", Kind::kBool, false},
      {"asyncRewake", Kind::kBool, false}, {"once", Kind::kBool, false},       {"statusMessage", Kind::kString, false},
      {"if", Kind::kString, false},        {"args", Kind::kStringList, false},
  };
  static const std::vector<Field> kPrompt = {
      {"prompt", Kind::kString, true}, {"model", Kind::kString, false}, {"timeout", Kind::kTimeout, false}};
  static const std::vector<Field> kHttp = {{"url", Kind::kString, true}, {"timeout", Kind::kTimeout, false}};
  static const std::vector<Field> kMcpTool = {
      {"server", Kind::kString, true}, {"tool", Kind::kString, true}, {"timeout", Kind::kTimeout, false}};
  if (type == "command") return &kCommand;
  if (type == "prompt" || type == "agent") return &kPrompt;
  if (type == "http") return &kHttp;
  if (type == "mcp_tool") return &kMcpTool;
  return nullptr;
}

std::string FieldIssue(const json::Value& entry, const Field& f) {
  auto it = entry.find(f.name);
  const std::string name = f.name;
  if (it == entry.end()) return f.required ? "no " + name : "";
  const json::Value& v = *it;
  switch (f.kind) {
    case Kind::kString: return v.is_string() ? "" : name + " is not a string";
    case Kind::kBool: return v.is_boolean() ? "" : name + " is not true or false";
    case Kind::kTimeout:
      if (!v.is_number()) return name + " is not a number";
      return v.get<double>() > 0 ? "" : name + " is not above 0";
    case Kind::kStringList:
      if (!v.is_array()) return name + " is not a list";
      for (const json::Value& e : v) {
        if (!e.is_string()) return name + " holds a value that is not a string";
      }
      return "";
  }
  return "";
}

// What is wrong with one hook entry, or "".
std::string EntryIssue(const json::Value& entry) {
  if (!entry.is_object()) return "hook entry is not an object";
  auto type = entry.find("type");
  if (type == entry.end()) return "hook entry has no type";
  if (!type->is_string()) return "type is not a string";
  const std::vector<Field>* fields = FieldsOf(type->get<std::string>());
  if (!fields) return "unknown type " + json::EncodeString(type->get<std::string>());
  for (const Field& f : *fields) {
    if (std::string issue = FieldIssue(entry, f); !issue.empty()) return issue;
  }
  if (type->get<std::string>() == "command") {
    auto shell = entry.find("shell");
    if (shell != entry.end() && !(shell->is_string() && (*shell == "bash" || *shell == "powershell"))) {
      return "shell is not \"bash\" or \"powershell\"";
    }
  }
  return "";
}

// What is wrong with a matcher group itself (not its entries), or "".
std::string GroupIssue(const json::Value& group) {
  if (!group.is_object()) return "matcher group is not an object";
  auto matcher = group.find("matcher");
  if (matcher != group.end() && !matcher->is_string()) return "matcher is not a string";
  auto hooks = group.find("hooks");
  if (hooks == group.end() || !hooks->is_array()) return "hooks is not a list of hook entries";
  return "";
}

void EventProblems(const std::string& event, const json::Value& groups, std::vector<SettingsProblem>* out) {
  const std::string at = "hooks." + event;
  if (!KnownEvents().count(event)) {
    out->push_back({at, "", "unknown hook event", kPartSkipped});
    return;
  }
  // An entry the host cannot load under these events may be what guards the
  // permissions beside it, so the host then loads nothing of the file.
  const char* effect = event == "PreToolUse" || event == "PermissionRequest" ? kFileDropped : kPartSkipped;
  if (groups.is_null()) {
    out->push_back({at, "", "not a list of matcher groups", kPartSkipped});
    return;
  }
  if (!groups.is_array()) {
    out->push_back({at, "", "not a list of matcher groups", effect});
    return;
  }
  for (size_t g = 0; g < groups.size(); ++g) {
    const std::string group_at = at + "." + std::to_string(g);
    if (std::string issue = GroupIssue(groups[g]); !issue.empty()) {
      out->push_back({group_at, "", issue, effect});
      continue;
    }
    const json::Value& entries = groups[g]["hooks"];
    for (size_t e = 0; e < entries.size(); ++e) {
      std::string issue = EntryIssue(entries[e]);
      if (issue.empty()) continue;
      std::string command;
      if (entries[e].is_object() && entries[e].contains("command") && entries[e]["command"].is_string()) {
        command = entries[e]["command"].get<std::string>();
      }
      out->push_back({group_at + ".hooks." + std::to_string(e), command, issue, effect});
    }
  }
}

}  // namespace

std::vector<SettingsProblem> HostSettingsProblems(const json::Value& doc) {
  std::vector<SettingsProblem> out;
  if (!doc.is_object()) return out;
  if (auto off = doc.find("disableAllHooks"); off != doc.end()) {
    if (!off->is_boolean()) {
      out.push_back({"disableAllHooks", "", "disableAllHooks is not true or false", kFileDropped});
    } else if (off->get<bool>()) {
      out.push_back({"disableAllHooks", "", "disableAllHooks is true", kNoHooks});
    }
  }
  auto hooks = doc.find("hooks");
  if (hooks == doc.end()) return out;
  if (hooks->is_array()) {
    out.push_back({"hooks", "", "hooks is not an object", kFileDropped});
  } else if (!hooks->is_object()) {
    out.push_back({"hooks", "", "hooks is not an object", kPartSkipped});
  } else {
    for (const auto& [event, groups] : hooks->items()) EventProblems(event, groups, &out);
  }
  return out;
}

std::vector<std::string> ManagedHookSwitches(const json::Value& doc) {
  if (!doc.is_object()) return {"not a JSON object, so Claude Code applies none of its settings"};
  std::vector<std::string> out;
  if (auto v = doc.find("allowManagedHooksOnly"); v != doc.end() && *v == true) {
    out.push_back("allowManagedHooksOnly is true, so Claude Code runs managed hooks only, none of nuv's");
  }
  if (auto v = doc.find("disableAllHooks"); v != doc.end() && *v == true) {
    out.push_back("disableAllHooks is true, so Claude Code runs no hooks at all");
  }
  if (auto v = doc.find("strictPluginOnlyCustomization"); v != doc.end()) {
    const bool hooks = *v == true || (v->is_array() && std::find(v->begin(), v->end(), "hooks") != v->end());
    if (hooks) {
      out.push_back("strictPluginOnlyCustomization covers hooks, so Claude Code runs plugin and managed hooks only");
    }
  }
  return out;
}

std::string ManagedSettingsDir(const std::string& goos) {
  return goos == "darwin" ? "/Library/Application Support/ClaudeCode" : "/etc/claude-code";
}

}  // namespace nuv::install
