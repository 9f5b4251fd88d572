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
  for (registrar::Recogniser retired : {registrar::isGoRulesCommand, registrar::isGoLintCommand}) {
    std::string cmd = registrar::FindHookCommand(inst.settings, "PreToolUse", retired);
    if (!cmd.empty()) found.push_back(cmd);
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
  return {
      checkRepoExists(inst),      checkRepoRemote(inst),  checkSkillSymlinks(inst), checkMCPRegistration(inst),
      checkConfigValid(inst),     checkEditGuard(inst),   checkStaleGoHooks(inst),  checkGoLintPostHook(inst),
      checkSpecContextHook(inst), checkGoRulesFile(inst), checkOrvaneTest(inst),    CheckHostSettings(inst),
      CheckManagedSettings(inst), CheckHostVersion(inst),
  };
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

std::string SessionStartIssue(const Installation& inst) {
  std::string cmd = registrar::FindHookCommand(inst.settings, "SessionStart", registrar::IsSessionStartCommand);
  if (cmd.empty()) {
    return "SessionStart entry `hook session-start` missing — conventions are not injected again after a "
           "compaction, run `nuv register-spec-context`";
  }
  if (std::string issue = hookBinaryIssue(cmd, "hook session-start"); !issue.empty()) {
    return "session-start command broken (" + issue + ") — run `nuv register-spec-context`";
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

DoctorCheck checkGoLintPostHook(const Installation& inst) {
  if (auto unusable = UnusableSettings("go-lint-post-hook", inst)) return *unusable;
  std::string cmd = registrar::FindHookCommand(inst.settings, "PostToolUse", registrar::isGoLintPostCommand);
  if (cmd.empty()) return Pass("go-lint-post-hook", "not registered — run `nuv register-go-lint`");
  if (std::string issue = hookBinaryIssue(cmd, "hook go-lint-post"); !issue.empty()) {
    return Fail("go-lint-post-hook", "registered command broken (" + issue + ") — run `nuv register-go-lint`");
  }
  return Pass("go-lint-post-hook", "registered, binary executable, " + FixSignalState(inst.repo));
}

DoctorCheck checkSpecContextHook(const Installation& inst) {
  if (auto unusable = UnusableSettings("spec-context-hook", inst)) return *unusable;
  std::string cmd = registrar::FindHookCommand(inst.settings, "PreToolUse", registrar::isSpecContextCommand);
  if (cmd.empty()) return Pass("spec-context-hook", "not registered — run `nuv register-spec-context`");
  if (std::string issue = hookBinaryIssue(cmd, "hook spec-context"); !issue.empty()) {
    return Fail("spec-context-hook", "registered command broken (" + issue + ") — run `nuv register-spec-context`");
  }
  std::vector<std::string> problems;
  if (std::string issue = SessionStartIssue(inst); !issue.empty()) problems.push_back(issue);
  if (!inst.record || inst.record->ProjectParentDir.empty()) {
    problems.push_back("registered but ProjectParentDir unset — hook is inert, run `nuv init`");
  } else if (!fs::Exists(inst.record->ProjectParentDir)) {
    problems.push_back("registered but ProjectParentDir " + inst.record->ProjectParentDir +
                       " does not exist — hook is inert");
  }
  auto [status, problem] = speccontext::SpecHooksStatus(inst.repo, inst.version);
  if (!problem.empty()) problems.push_back(problem);
  if (!problems.empty())
    return Fail("spec-context-hook", "registered, binary executable; " + text::JoinStrings(problems, "; "));
  return Pass("spec-context-hook", "registered, binary executable, " + status);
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
