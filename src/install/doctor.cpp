#include "install/doctor.h"

#include "base/env.h"
#include "base/fs.h"
#include "base/path.h"
#include "base/text.h"
#include "build_info.h"
#include "golint/golint.h"
#include "hooks/guard.h"
#include "install/doctor_internal.h"
#include "install/hook_copy_internal.h"
#include "install/register.h"
#include "install/register_internal.h"
#include "install/rules_link.h"
#include "install/rules_link_internal.h"
#include "install/seams.h"
#include "install/test_runner_internal.h"
#include "registrar/claude_paths.h"
#include "registrar/hooks.h"
#include "registrar/lock.h"
#include "registrar/mutate.h"
#include "skills/groups.h"
#include "skills/symlinks.h"
#include "speccontext/speccontext.h"
#include "workspace/git.h"

namespace nuv::install {

namespace {

DoctorCheck Pass(const char* name, std::string message) { return {name, true, std::move(message)}; }
DoctorCheck Fail(const char* name, std::string message) { return {name, false, std::move(message)}; }

std::string FixSignalState(const std::string& repo) {
  golint::RulesConfigSource source;
  if (golint::LoadRulesConfig(repo, &source).PostFixOn()) return "fix signal active (post_fix_enabled)";
  if (source == golint::RulesConfigSource::kNoFile) return "fix signal OFF (no rules config)";
  if (source == golint::RulesConfigSource::kNotObject) return "fix signal OFF (rules config malformed)";
  return "fix signal disabled (post_fix_enabled=false)";
}

}  // namespace

bool HasMcpServer(const Installation& inst, const char* name) {
  if (!inst.claude_json || !inst.claude_json->is_object()) return false;
  auto servers = inst.claude_json->find("mcpServers");
  return servers != inst.claude_json->end() && servers->is_object() && servers->contains(name);
}

std::vector<std::string> RetiredHookCommands(const Installation& inst) {
  std::vector<std::string> found;
  for (const registrar::HookRegistration* reg : registrar::kHookRegistrations) {
    for (const registrar::HookEntry* retired : reg->retired) {
      std::string cmd = registrar::FindHookCommand(inst.settings, *retired);
      if (!cmd.empty()) found.push_back(cmd);
    }
  }
  return found;
}

Installation LoadInstallation(const std::string& version) {
  Installation inst;
  inst.version = version;
  inst.record = config::Load();
  inst.repo = inst.record ? inst.record->ResolvedRepoPath() : config::DefaultRepoPath();
  inst.home = env::Home();
  // Read the way a registration reads it: a file it would refuse (unreadable,
  // too large, not a JSON object) is one Claude Code ignores as well.
  if (auto p = registrar::UserClaudeSettingsPath(); p && fs::Exists(*p)) {
    if (auto doc = registrar::readJSONOrEmpty(*p)) {
      inst.settings_read = true;
      inst.settings = *doc;
    } else {
      inst.settings_problem = doc.error().Text();
    }
  }
  inst.claude_json_path = registrar::UserClaudeJSONPath();
  if (inst.claude_json_path) {
    if (auto data = fs::ReadFile(*inst.claude_json_path, fs::kClaudeFileMax)) {
      auto doc = json::Parse(*data);
      inst.claude_json = doc && doc->is_object() ? std::move(*doc) : json::Value();
    }
    inst.claude_json_lock = fs::WriteTarget(*inst.claude_json_path).value_or(*inst.claude_json_path) + ".lock";
  }
  LoadHostView(&inst);
  return inst;
}

std::vector<DoctorCheck> RunDoctorChecks(const Installation& inst) {
  std::vector<DoctorCheck> checks = {
      checkRepoExists(inst),  checkRepoRemote(inst), checkSkillSymlinks(inst), checkMCPRegistration(inst),
      checkConfigValid(inst), checkEditGuard(inst),  checkStaleGoHooks(inst),
  };
  for (const registrar::HookRegistration* reg : registrar::kHookRegistrations) {
    checks.push_back(CheckHooks(inst, *reg));
  }
  for (DoctorCheck c : {checkGoRulesFile(inst), checkOrvaneTest(inst), CheckHostSettings(inst),
                        CheckManagedSettings(inst), CheckHostVersion(inst)}) {
    checks.push_back(std::move(c));
  }
  return checks;
}

bool AllPassed(const std::vector<DoctorCheck>& checks) {
  for (const DoctorCheck& c : checks) {
    if (!c.OK) return false;
  }
  return true;
}

DoctorCheck checkRepoExists(const Installation& inst) {
  if (fs::Exists(path::Join({inst.repo, ".git"}))) return Pass("repo-exists", inst.repo);
  return Fail("repo-exists", inst.repo + " not found — run `nuv init`");
}

DoctorCheck checkRepoRemote(const Installation& inst) {
  Result<std::string> out = workspace::OriginURL(inst.repo);
  if (!out) return Fail("repo-remote", "cannot read git remote");
  const std::string& url = *out;
  if (url.find(build::kGitHost) != std::string::npos && url.find("orvane/nuv") != std::string::npos) {
    return Pass("repo-remote", url);
  }
  return Fail("repo-remote", "unexpected remote: " + url);
}

DoctorCheck checkSkillSymlinks(const Installation& inst) {
  if (!inst.home) return Fail("skill-symlinks", "cannot resolve home dir: " + inst.home.error().Text());
  const std::string& home = *inst.home;
  const std::string& repo = inst.repo;
  if (!inst.record || inst.record->SkillsLinked) {
    std::vector<std::string> problems;
    for (const skills::linkClass* cls : {&skills::skillClass, &skills::workflowClass}) {
      for (const Error& e : skills::validateSymlinks(*cls, repo, home)) problems.push_back(e.Text());
    }
    if (problems.empty()) return Pass("skill-symlinks", "all symlinks valid");
    return Fail("skill-symlinks", text::JoinStrings(problems, "; "));
  }
  if (!skills::validateSymlinks(skills::skillClass, repo, home).empty()) {
    return Pass("skill-symlinks", "skills not linked — run `nuv unlink-skills` to clean up stale symlinks");
  }
  std::string dir = path::Join({home, ".claude/skills"});
  std::string prefix = path::Join({repo, ".claude/skills"}) + "/";
  if (auto names = fs::ReadDir(dir)) {
    for (const std::string& name : *names) {
      auto target = fs::Readlink(path::Join({dir, name}));
      if (target && text::HasPrefix(*target, prefix)) {
        return Pass("skill-symlinks", "all symlinks valid (auto-detected — run `nuv link-skills` to persist)");
      }
    }
  }
  return Pass("skill-symlinks", "skills not linked (opt-in — run `nuv link-skills`)");
}

namespace {

DoctorCheck McpEntryState(const Installation& inst) {
  if (!inst.claude_json) return Fail("mcp-registration", "no ~/.claude.json — run `nuv init`");
  if (!inst.claude_json->is_object()) return Fail("mcp-registration", "~/.claude.json: invalid JSON");
  if (HasMcpServer(inst, "nuv")) return Pass("mcp-registration", "mcpServers.nuv present");
  return Fail("mcp-registration", "mcpServers.nuv missing — run `nuv init`");
}

}  // namespace

DoctorCheck checkMCPRegistration(const Installation& inst) {
  if (!inst.claude_json_path) return Fail("mcp-registration", inst.claude_json_path.error().Text());
  DoctorCheck check = McpEntryState(inst);
  if (registrar::IsLeftoverLockFile(inst.claude_json_lock)) {
    // Claude Code's lock is a directory at that path: with a file there, its
    // saves of ~/.claude.json go unlocked.
    check.OK = false;
    check.Message += "; leftover lock file " + inst.claude_json_lock +
                     " from an earlier nuv breaks Claude Code's lock on ~/.claude.json — run `nuv doctor --fix`";
  }
  return check;
}

DoctorCheck checkConfigValid(const Installation& inst) {
  if (!inst.record) {
    if (Is(inst.record.error(), config::ErrConfigNotFound)) return Fail("config", "not found — run `nuv init`");
    return Fail("config", inst.record.error().Text());
  }
  if (inst.record->RepoPath.empty() && inst.record->ProjectParentDir.empty()) {
    return Fail("config", "config is empty — run `nuv init`");
  }
  return Pass("config", config::ConfigPath());
}

DoctorCheck checkEditGuard(const Installation& inst) {
  hooks::EditGuardAllowlist allow = hooks::loadAllowlist(inst.repo);
  std::string count = std::to_string(allow.patterns.size());
  if (allow.version == "builtin") {
    return Pass("edit-guard", "builtin defaults (" + count + " patterns) — add edit-guard-allowlist.json to customize");
  }
  if (allow.version == "builtin-fallback") {
    return Fail("edit-guard", "edit-guard-allowlist.json is malformed — using builtin defaults");
  }
  return Pass("edit-guard", "v" + text::Printable(allow.version) + " (" + count + " patterns)");
}

namespace {

// The failed check of a hook kind when settings.json exists but cannot be used.
std::optional<DoctorCheck> UnusableSettings(const char* name, const Installation& inst) {
  if (inst.settings_problem.empty()) return std::nullopt;
  return Fail(
      name, inst.settings_problem + " — Claude Code ignores this file, so none of its hooks run; repair or remove it");
}

}  // namespace

std::string HookCheckName(const registrar::HookRegistration& reg) {
  return std::string(reg.entries.front()->hook) + "-hook";
}

std::string CompanionIssue(const Installation& inst, const registrar::HookRegistration& reg,
                           const registrar::HookEntry& entry) {
  const std::string subcommand = registrar::HookSubcommand(entry);
  const std::string remedy = std::string("run `nuv register-") + reg.name + "`";
  std::string cmd = registrar::FindHookCommand(inst.settings, entry);
  if (cmd.empty()) {
    return std::string(entry.event) + " entry `" + subcommand + "` missing — " + entry.lost_without + ", " + remedy;
  }
  if (std::string issue = hookBinaryIssue(cmd, subcommand); !issue.empty()) {
    return std::string(entry.hook) + " command broken (" + issue + ") — " + remedy;
  }
  return "";
}

DoctorCheck checkStaleGoHooks(const Installation& inst) {
  if (auto unusable = UnusableSettings("stale-go-hooks", inst)) return *unusable;
  if (!inst.settings_read) return Pass("stale-go-hooks", "no settings.json — nothing to migrate");
  std::vector<std::string> found = RetiredHookCommands(inst);
  if (!found.empty()) {
    return Fail("stale-go-hooks", "retired PreToolUse entries still registered (" + text::JoinStrings(found, "; ") +
                                      ") — run `nuv update` to migrate");
  }
  return Pass("stale-go-hooks", "no retired PreToolUse entries");
}

namespace {

HookState GoLintPostState(const Installation& inst) { return {FixSignalState(inst.repo), {}}; }

HookState SpecContextState(const Installation& inst) {
  HookState state;
  if (!inst.record || inst.record->ProjectParentDir.empty()) {
    state.problems.push_back("registered but ProjectParentDir unset — hook is inert, run `nuv init`");
  } else if (!fs::Exists(inst.record->ProjectParentDir)) {
    state.problems.push_back("registered but ProjectParentDir " + inst.record->ProjectParentDir +
                             " does not exist — hook is inert");
  }
  auto [status, problem] = speccontext::SpecHooksStatus(inst.repo, inst.version);
  state.status = status;
  if (!problem.empty()) state.problems.push_back(problem);
  return state;
}

// The checks of the registrations whose hooks have a state of their own;
// any other registration is checked by its entries alone.
struct HookCheck {
  const registrar::HookRegistration* registration;
  DoctorCheck (*check)(const Installation& inst);
};

constexpr HookCheck kHookChecks[] = {
    {&registrar::kGoLintRegistration, checkGoLintPostHook},
    {&registrar::kSpecContextRegistration, checkSpecContextHook},
};

}  // namespace

DoctorCheck CheckHookRegistration(const Installation& inst, const registrar::HookRegistration& reg,
                                  HookState (*state)(const Installation& inst)) {
  const std::string name = HookCheckName(reg);
  const std::string remedy = std::string("run `nuv register-") + reg.name + "`";
  const registrar::HookEntry& first = *reg.entries.front();
  if (auto unusable = UnusableSettings(name.c_str(), inst)) return *unusable;
  std::string cmd = registrar::FindHookCommand(inst.settings, first);
  if (cmd.empty()) return Pass(name.c_str(), "not registered — " + remedy);
  if (std::string issue = hookBinaryIssue(cmd, registrar::HookSubcommand(first)); !issue.empty()) {
    return Fail(name.c_str(), "registered command broken (" + issue + ") — " + remedy);
  }
  std::vector<std::string> problems;
  for (const registrar::HookEntry* entry : reg.entries.subspan(1)) {
    if (std::string issue = CompanionIssue(inst, reg, *entry); !issue.empty()) problems.push_back(issue);
  }
  HookState own = state != nullptr ? state(inst) : HookState{};
  problems.insert(problems.end(), own.problems.begin(), own.problems.end());
  if (!problems.empty())
    return Fail(name.c_str(), "registered, binary executable; " + text::JoinStrings(problems, "; "));
  return Pass(name.c_str(), "registered, binary executable" + (own.status.empty() ? "" : ", " + own.status));
}

DoctorCheck CheckHooks(const Installation& inst, const registrar::HookRegistration& reg) {
  for (const HookCheck& c : kHookChecks) {
    if (c.registration == &reg) return c.check(inst);
  }
  return CheckHookRegistration(inst, reg);
}

DoctorCheck checkGoLintPostHook(const Installation& inst) {
  return CheckHookRegistration(inst, registrar::kGoLintRegistration, GoLintPostState);
}

DoctorCheck checkSpecContextHook(const Installation& inst) {
  return CheckHookRegistration(inst, registrar::kSpecContextRegistration, SpecContextState);
}

DoctorCheck checkGoRulesFile(const Installation& inst) {
  std::vector<std::string> problems, linked;
  for (const RulesLink& p : RulesLinkLocations(fs::Getwd().value_or(""))) {
    auto info = fs::Lstat(p.link);
    if (!info || !info->is_symlink) continue;
    if (std::string issue = rulesLinkIssue(p.link, inst.repo); !issue.empty()) {
      problems.push_back(p.scope + " scope: " + issue);
    } else {
      linked.push_back(p.scope);
    }
  }
  if (!problems.empty()) return Fail("go-rules-file", text::JoinStrings(problems, "; ") + " — run `nuv rules install`");
  if (linked.empty()) return Pass("go-rules-file", "not installed — run `nuv rules install`");
  return Pass("go-rules-file", "linked (" + text::JoinStrings(linked, ", ") + " scope)");
}

DoctorCheck checkOrvaneTest(const Installation& inst) {
  const std::string goos = env::GOOS(), goarch = env::GOARCH();
  if (goos != "darwin" || goarch != "arm64") {
    return Pass("orvane-test-mcp", "not supported on " + goos + "/" + goarch + " (darwin/arm64 only)");
  }
  if (!ResolveOrvaneTestEntryPoint(inst.repo)) {
    return Pass("orvane-test-mcp", "binary missing — run `nuv update` then `nuv orvane-test install`");
  }
  if (HasMcpServer(inst, "orvane-test")) return Pass("orvane-test-mcp", "enabled (mcpServers.orvane-test present)");
  return Pass("orvane-test-mcp", "not enabled (opt-in) — run `nuv orvane-test install`");
}

std::string hookBinaryIssue(const std::string& command, const std::string& subcommand) {
  std::string exe = registrar::HookCommandExecutable(command, subcommand);
  if (std::string reason = refuseHookBinaryReason(exe); !reason.empty()) return reason;
  auto info = fs::Stat(exe);
  if (!info) return "binary missing";
  if ((info->mode & 0111) == 0) return "binary not executable";
  // The hook copy must match the nuv npm installed, when that is what runs.
  auto copy = HookCopyPath();
  auto running = ActiveSeams().hookExecutable();
  if (copy && exe == *copy && running && InstalledByNpm(*running) && !HookCopyCurrent(*running, *copy)) {
    return "hook copy out of date";
  }
  return "";
}

}  // namespace nuv::install
