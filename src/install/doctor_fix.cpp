// The repairs of `doctor --fix`. Each one first looks whether its part of the
// installation is missing or broken and writes only then, through the same
// functions the register commands and `update` use.
#include "base/env.h"
#include "base/fs.h"
#include "base/path.h"
#include "base/text.h"
#include "config/repo.h"
#include "install/doctor.h"
#include "install/doctor_internal.h"
#include "install/record_lock_internal.h"
#include "install/register.h"
#include "install/register_internal.h"
#include "install/rules_link.h"
#include "install/rules_link_internal.h"
#include "registrar/claude_paths.h"
#include "registrar/hooks.h"
#include "registrar/lock.h"
#include "registrar/mcp.h"
#include "skills/symlinks.h"

namespace nuv::install {

namespace {

using Repairs = std::vector<DoctorRepair>;

std::vector<std::string> Concat(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Re-applies the saved selection and removes our links whose target is gone.
// The links follow the record as it is now, read again under its lock, so
// that a link-skills or unlink-skills running meanwhile is not undone.
void RepairSkillLinks(const Installation& inst, Repairs* out) {
  if (!inst.record->SkillsLinked || !inst.home) return;
  auto lock = LockRecord();
  if (!lock) {
    out->push_back({"skill-symlinks", "re-apply the saved skill selection", Error::Wrap("re-symlink", lock.error())});
    return;
  }
  const Result<config::Config> record = config::Load();
  if (!record || !record->SkillsLinked) return;
  // Dangling links go first: re-applying the selection would drop those
  // outside it without naming them.
  std::vector<std::string> removed =
      Concat(skills::RemoveOrphanedSymlinks(skills::skillClass, inst.repo, *inst.home),
             skills::RemoveOrphanedSymlinks(skills::workflowClass, inst.repo, *inst.home));
  skills::Linked linked = skills::LinkSkillArtifactsForSelection(inst.repo, *inst.home, *record);
  std::vector<std::string> created = Concat(linked.skills, linked.workflows);
  std::vector<std::string> parts;
  if (!created.empty()) parts.push_back("linked " + text::JoinStrings(created, ", "));
  if (!removed.empty()) parts.push_back("removed dangling " + text::JoinStrings(removed, ", "));
  if (!parts.empty()) out->push_back({"skill-symlinks", text::JoinStrings(parts, "; "), {}});
  if (linked.err) {
    out->push_back({"skill-symlinks", "re-apply the saved skill selection", Error::Wrap("re-symlink", linked.err)});
  }
}

// Writes mcpServers.nuv back when the record says the program registered it
// and the member is gone; a member of any shape counts as present.
void RepairMcpEntry(const Installation& inst, Repairs* out) {
  if (!inst.record->MCPRegistered || !inst.claude_json_path || HasMcpServer(inst, "nuv")) return;
  if (Result<MCPOutcome> outcome = RegisterMCPForRepo(inst.record->RepoPath, false); !outcome) {
    out->push_back({"mcp-registration", "register mcpServers.nuv", outcome.error()});
    return;
  }
  out->push_back({"mcp-registration", "registered mcpServers.nuv in " + *inst.claude_json_path, {}});
}

// The entry's command now registered, read back from the settings file.
std::string RegisteredCommand(const std::string& settings_path, const registrar::HookEntry& entry) {
  auto data = fs::ReadFile(settings_path, fs::kClaudeFileMax);
  if (!data) return "";
  return registrar::FindHookCommand(json::Parse(*data).value_or(json::Value()), entry);
}

// An entry of the registration is missing, names a broken executable, or is
// one the host refuses.
bool HookNeedsRepair(const Installation& inst, const registrar::HookRegistration& reg) {
  for (const registrar::HookEntry* e : reg.entries) {
    std::string cmd = registrar::FindHookCommand(inst.settings, *e);
    if (cmd.empty() || !hookBinaryIssue(cmd, registrar::HookSubcommand(*e)).empty() || HostRefusesOwnEntry(inst, *e)) {
      return true;
    }
  }
  return false;
}

void RepairHook(const registrar::HookRegistration& reg, Repairs* out) {
  const registrar::HookEntry& first = *reg.entries.front();
  const std::string check = HookCheckName(reg);
  const registrar::HookRegistration* one[] = {&reg};
  Result<std::string> settings = InstallHooks(one);
  if (!settings) {
    out->push_back({check, std::string("register the ") + first.hook + " hook", settings.error()});
    return;
  }
  out->push_back({check, "registered " + RegisteredCommand(*settings, first) + " in " + *settings, {}});
}

// The retired PreToolUse entries go the way registration removes them.
void RepairRetiredHooks(const Installation& inst, Repairs* out) {
  std::vector<std::string> found = RetiredHookCommands(inst);
  if (found.empty()) return;
  const std::string action = "remove retired PreToolUse entries (" + text::JoinStrings(found, "; ") + ")";
  Result<std::string> settings = registrar::UserClaudeSettingsPath();
  if (!settings) {
    out->push_back({"stale-go-hooks", action, settings.error()});
    return;
  }
  std::vector<const registrar::HookEntry*> retired;
  for (const registrar::HookRegistration* reg : registrar::kHookRegistrations) {
    retired.insert(retired.end(), reg->retired.begin(), reg->retired.end());
  }
  Error err = registrar::RemoveRetiredHooks(*settings, retired);
  for (const registrar::HookEntry* e : retired) {
    // Registration removes a retired entry of a matcher only under that matcher.
    if (err || e->matcher == nullptr) continue;
    std::string left = RegisteredCommand(*settings, *e);
    if (!left.empty()) err = Error::New("still registered under another matcher: " + left);
  }
  if (err) {
    out->push_back({"stale-go-hooks", action, err});
    return;
  }
  out->push_back({"stale-go-hooks", "removed retired PreToolUse entries (" + text::JoinStrings(found, "; ") + ")", {}});
}

// Re-points an existing rules link whose target is missing or not the
// repo's document; a link to the right document whose front matter is
// wrong is the document's problem, and a missing link stays missing.
void RepairRulesLinks(const Installation& inst, Repairs* out) {
  const std::string target = rulesDocTarget(inst.repo);
  for (const RulesLink& probe : RulesLinkLocations(fs::Getwd().value_or(""))) {
    const std::string& link = probe.link;
    auto info = fs::Lstat(link);
    if (!info || !info->is_symlink || rulesLinkIssue(link, inst.repo).empty()) continue;
    auto stored = fs::Readlink(link);
    const bool target_exists = fs::Stat(target).Ok();
    if (stored && *stored == target && target_exists) continue;
    const std::string action = "re-link " + link + " -> " + target;
    if (!target_exists) {
      out->push_back({"go-rules-file", action, Error::New("judgment-rules doc not found at " + target)});
      continue;
    }
    if (Error err = replaceRulesLink(link, target)) {
      out->push_back({"go-rules-file", action, err});
      continue;
    }
    out->push_back({"go-rules-file", "re-linked " + link + " -> " + target, {}});
  }
}

// The empty lock file earlier versions left where Claude Code makes its lock
// directory; needs nothing of the installation.
void RepairLeftoverLock(const Installation& inst, Repairs* out) {
  if (!registrar::IsLeftoverLockFile(inst.claude_json_lock)) return;
  Result<bool> removed = registrar::RemoveLeftoverLockFile(inst.claude_json_lock);
  if (!removed) {
    out->push_back({"mcp-registration", "remove leftover lock file " + inst.claude_json_lock, removed.error()});
    return;
  }
  if (*removed) out->push_back({"mcp-registration", "removed leftover lock file " + inst.claude_json_lock, {}});
}

}  // namespace

std::vector<DoctorRepair> RepairInstallation(const Installation& inst) {
  Repairs out;
  const bool installed = inst.record && !config::ValidateWorkspace(inst.repo);
  if (installed) RepairSkillLinks(inst, &out);
  RepairLeftoverLock(inst, &out);
  if (!installed) {
    NameForeignRefusals(inst, &out);
    return out;
  }
  RepairMcpEntry(inst, &out);
  RepairRetiredHooks(inst, &out);
  for (const registrar::HookRegistration* reg : registrar::kHookRegistrations) {
    if (HookNeedsRepair(inst, *reg)) RepairHook(*reg, &out);
  }
  RepairRulesLinks(inst, &out);
  NameForeignRefusals(inst, &out);
  return out;
}

}  // namespace nuv::install
