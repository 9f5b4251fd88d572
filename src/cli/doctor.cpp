#include "cli/doctor.h"

#include <cstdio>

#include "base/env.h"
#include "base/fs.h"
#include "base/json.h"
#include "base/path.h"
#include "base/process.h"
#include "base/text.h"
#include "build_info.h"
#include "cli/format.h"
#include "cli/handlers.h"
#include "hooks/guard.h"
#include "cli/orvane_test_cmd.h"
#include "cli/register.h"
#include "cli/rules_file.h"
#include "cli/seams.h"
#include "config/config.h"
#include "golint/golint.h"
#include "registrar/shell_quote.h"
#include "skills/groups.h"
#include "skills/symlinks.h"
#include "speccontext/speccontext.h"
#include "workspace/paths.h"

namespace nuv::cli {

namespace {

DoctorCheck pass(const char* name, std::string message) { return {name, true, std::move(message)}; }
DoctorCheck fail(const char* name, std::string message) { return {name, false, std::move(message)}; }

std::string joined(const std::vector<std::string>& parts, const char* sep) { return text::JoinStrings(parts, sep); }

// The settings text, or nullopt when its path or contents cannot be had.
std::optional<std::string> readSettings() {
  auto p = workspace::UserClaudeSettingsPath();
  if (!p) return std::nullopt;
  auto data = fs::ReadFile(*p);
  if (!data) return std::nullopt;
  return *data;
}

// ~/.claude.json decoded, when it is readable and a JSON object.
std::optional<json::Value> readClaudeJSON() {
  auto p = workspace::UserClaudeJSONPath();
  if (!p) return std::nullopt;
  auto data = fs::ReadFile(*p);
  if (!data) return std::nullopt;
  auto doc = json::Parse(*data);
  if (!doc || !doc->is_object()) return std::nullopt;
  return *doc;
}

std::string fixSignalState(const std::string& repo) {
  if (golint::LoadRulesConfig(repo).PostFixOn()) return "fix signal active (post_fix_enabled)";
  auto data = fs::ReadFile(path::Join({repo, "nuv-mcp/golint-rules.json"}));
  if (!data) return "fix signal OFF (no rules config)";
  auto doc = json::Parse(*data);
  if (!doc || !doc->is_object()) return "fix signal OFF (rules config malformed)";
  return "fix signal disabled (post_fix_enabled=false)";
}

json::Record toJSON(const DoctorCheck& c) {
  json::Record r;
  r["name"] = c.Name;
  r["ok"] = c.OK;
  if (!c.Message.empty()) r["message"] = c.Message;
  return r;
}

}  // namespace

DoctorCheck checkRepoExists(const std::string& repo) {
  if (fs::Exists(path::Join({repo, ".git"}))) return pass("repo-exists", repo);
  return fail("repo-exists", repo + " not found — run `nuv init`");
}

DoctorCheck checkRepoRemote(const std::string& repo) {
  process::Command cmd;
  cmd.argv = {"git", "-C", repo, "remote", "get-url", "origin"};
  cmd.stdin_null = true;
  process::Outcome out;
  if (process::Run(cmd, &out)) return fail("repo-remote", "cannot read git remote");
  std::string url = text::TrimSpace(out.out);
  if (url.find(build::kGitHost) != std::string::npos && url.find("orvane/nuv") != std::string::npos) {
    return pass("repo-remote", url);
  }
  return fail("repo-remote", "unexpected remote: " + url);
}

DoctorCheck checkSkillSymlinks(const std::string& repo) {
  auto home = env::Home();
  if (!home) return fail("skill-symlinks", "cannot resolve home dir: " + home.error().text());
  auto cfg = config::Load();
  if (!cfg || cfg->SkillsLinked) {
    std::vector<std::string> problems;
    for (const skills::linkClass* cls : {&skills::skillClass, &skills::workflowClass}) {
      for (const Error& e : skills::validateSymlinks(*cls, repo, *home)) problems.push_back(e.text());
    }
    if (problems.empty()) return pass("skill-symlinks", "all symlinks valid");
    return fail("skill-symlinks", joined(problems, "; "));
  }
  if (!skills::validateSymlinks(skills::skillClass, repo, *home).empty()) {
    return pass("skill-symlinks", "skills not linked — run `nuv unlink-skills` to clean up stale symlinks");
  }
  std::string dir = path::Join({std::string_view(*home), ".claude/skills"});
  std::string prefix = path::Join({repo, ".claude/skills"}) + "/";
  if (auto names = fs::ReadDir(dir)) {
    for (const std::string& name : *names) {
      auto target = fs::Readlink(path::Join({dir, name}));
      if (target && text::HasPrefix(*target, prefix)) {
        return pass("skill-symlinks", "all symlinks valid (auto-detected — run `nuv link-skills` to persist)");
      }
    }
  }
  return pass("skill-symlinks", "skills not linked (opt-in — run `nuv link-skills`)");
}

DoctorCheck checkMCPRegistration() {
  auto p = workspace::UserClaudeJSONPath();
  if (!p) return fail("mcp-registration", p.error().text());
  auto data = fs::ReadFile(*p);
  if (!data) return fail("mcp-registration", "no ~/.claude.json — run `nuv init`");
  auto doc = json::Parse(*data);
  if (!doc || !doc->is_object()) return fail("mcp-registration", "~/.claude.json: invalid JSON");
  auto servers = doc->find("mcpServers");
  if (servers != doc->end() && servers->is_object() && servers->contains("nuv")) {
    return pass("mcp-registration", "mcpServers.nuv present");
  }
  return fail("mcp-registration", "mcpServers.nuv missing — run `nuv init`");
}

DoctorCheck checkConfigValid() {
  auto cfg = config::Load();
  if (!cfg) {
    if (Is(cfg.error(), config::ErrConfigNotFound)) return fail("config", "not found — run `nuv init`");
    return fail("config", cfg.error().text());
  }
  if (cfg->RepoPath.empty() && cfg->ProjectParentDir.empty()) return fail("config", "config is empty — run `nuv init`");
  return pass("config", config::ConfigPath());
}

DoctorCheck checkEditGuard(const std::string& repo) {
  hooks::EditGuardAllowlist allow = hooks::loadAllowlist(repo);
  std::string count = std::to_string(allow.patterns.size());
  if (allow.version == "builtin") {
    return pass("edit-guard", "builtin defaults (" + count + " patterns) — add edit-guard-allowlist.json to customize");
  }
  if (allow.version == "builtin-fallback") {
    return fail("edit-guard", "edit-guard-allowlist.json is malformed — using builtin defaults");
  }
  return pass("edit-guard", "v" + allow.version + " (" + count + " patterns)");
}

DoctorCheck checkStaleGoHooks() {
  auto settings = readSettings();
  if (!settings) return pass("stale-go-hooks", "no settings.json — nothing to migrate");
  std::vector<std::string> found;
  for (const char* suffix : {"hook go-rules", "hook go-lint"}) {
    std::string cmd = findHookCommandIn(*settings, "PreToolUse", suffix);
    if (!cmd.empty()) found.push_back(cmd);
  }
  if (!found.empty()) {
    return fail("stale-go-hooks",
                "retired PreToolUse entries still registered (" + joined(found, "; ") + ") — run `nuv update` to migrate");
  }
  return pass("stale-go-hooks", "no retired PreToolUse entries");
}

DoctorCheck checkGoLintPostHook(const std::string& repo) {
  auto settings = readSettings();
  std::string cmd = settings ? findHookCommandIn(*settings, "PostToolUse", "hook go-lint-post") : "";
  if (cmd.empty()) return pass("go-lint-post-hook", "not registered — run `nuv register-go-lint`");
  if (std::string issue = hookBinaryIssue(cmd, " hook go-lint-post"); !issue.empty()) {
    return fail("go-lint-post-hook", "registered command broken (" + issue + ") — run `nuv register-go-lint`");
  }
  return pass("go-lint-post-hook", "registered, binary executable, " + fixSignalState(repo));
}

DoctorCheck checkSpecContextHook(const std::string& repo) {
  auto settings = readSettings();
  std::string cmd = settings ? findHookCommandIn(*settings, "PreToolUse", "hook spec-context") : "";
  if (cmd.empty()) return pass("spec-context-hook", "not registered — run `nuv register-spec-context`");
  if (std::string issue = hookBinaryIssue(cmd, " hook spec-context"); !issue.empty()) {
    return fail("spec-context-hook", "registered command broken (" + issue + ") — run `nuv register-spec-context`");
  }
  std::vector<std::string> problems;
  auto cfg = config::Load();
  if (!cfg || cfg->ProjectParentDir.empty()) {
    problems.push_back("registered but ProjectParentDir unset — hook is inert, run `nuv init`");
  } else if (!fs::Exists(cfg->ProjectParentDir)) {
    problems.push_back("registered but ProjectParentDir " + cfg->ProjectParentDir + " does not exist — hook is inert");
  }
  auto [status, problem] = speccontext::SpecHooksStatus(repo, seams().currentVersion());
  if (!problem.empty()) problems.push_back(problem);
  if (!problems.empty()) return fail("spec-context-hook", "registered, binary executable; " + joined(problems, "; "));
  return pass("spec-context-hook", "registered, binary executable, " + status);
}

DoctorCheck checkGoRulesFile(const std::string& repo) {
  struct probe {
    std::string scope;
    std::string link;
  };
  std::vector<probe> probes;
  if (env::Home()) {
    if (auto l = rulesLinkPath("user", "")) probes.push_back({"user", l->link});
  }
  if (auto wd = fs::Getwd(); wd && !gitToplevel(*wd).empty()) {
    if (auto l = rulesLinkPath("project", *wd)) probes.push_back({"project", l->link});
  }
  std::vector<std::string> problems, linked;
  for (const probe& p : probes) {
    auto info = fs::Lstat(p.link);
    if (!info || !info->is_symlink) continue;
    if (std::string issue = rulesLinkIssue(p.link, repo); !issue.empty()) {
      problems.push_back(p.scope + " scope: " + issue);
    } else {
      linked.push_back(p.scope);
    }
  }
  if (!problems.empty()) return fail("go-rules-file", joined(problems, "; ") + " — run `nuv rules install`");
  if (linked.empty()) return pass("go-rules-file", "not installed — run `nuv rules install`");
  return pass("go-rules-file", "linked (" + joined(linked, ", ") + " scope)");
}

DoctorCheck checkOrvaneTest(const std::string& repo) {
  const std::string goos = effectiveGOOS(), goarch = env::GOARCH();
  if (goos != "darwin" || goarch != "arm64") {
    return pass("orvane-test-mcp", "not supported on " + goos + "/" + goarch + " (darwin/arm64 only)");
  }
  if (!ResolveOrvaneTestEntryPoint(repo)) {
    return pass("orvane-test-mcp", "binary missing — run `nuv update` then `nuv orvane-test install`");
  }
  auto doc = readClaudeJSON();
  bool enabled = false;
  if (doc) {
    auto servers = doc->find("mcpServers");
    enabled = servers != doc->end() && servers->is_object() && servers->contains("orvane-test");
  }
  if (enabled) return pass("orvane-test-mcp", "enabled (mcpServers.orvane-test present)");
  return pass("orvane-test-mcp", "not enabled (opt-in) — run `nuv orvane-test install`");
}

std::string findHookCommandIn(const std::string& settings, const std::string& event, const std::string& suffix) {
  auto doc = json::Parse(settings);
  if (!doc || !doc->is_object()) return "";
  auto hooks = doc->find("hooks");
  if (hooks == doc->end() || !hooks->is_object()) return "";
  auto groups = hooks->find(event);
  if (groups == hooks->end() || !groups->is_array()) return "";
  for (const json::Value& group : *groups) {
    if (!group.is_object()) continue;
    auto entries = group.find("hooks");
    if (entries == group.end() || !entries->is_array()) continue;
    for (const json::Value& entry : *entries) {
      if (!entry.is_object()) continue;
      auto cmd = entry.find("command");
      if (cmd != entry.end() && cmd->is_string() && text::HasSuffix(cmd->get<std::string>(), suffix)) {
        return cmd->get<std::string>();
      }
    }
  }
  return "";
}

std::string hookBinaryIssue(const std::string& command, const std::string& suffix) {
  std::string exe = command;
  if (text::HasSuffix(exe, suffix)) exe.resize(exe.size() - suffix.size());
  exe = text::TrimSpace(exe);
  // Registration single-quotes executable paths that the shell would split.
  exe = registrar::shellUnquote(exe);
  if (std::string reason = refuseHookBinaryReason(exe); !reason.empty()) return reason;
  auto info = fs::Stat(exe);
  if (!info) return "binary missing";
  if ((info->mode & 0111) == 0) return "binary not executable";
  return "";
}

std::string rulesLinkIssue(const std::string& link, const std::string& repo) {
  auto target = fs::Readlink(link);
  if (!target) return "unreadable symlink";
  auto resolved = fs::EvalSymlinks(*target);
  if (!resolved) return "broken link (doc missing at " + *target + ")";
  auto abs = path::Abs(*resolved);
  auto repo_resolved = fs::EvalSymlinks(repo);
  if (!repo_resolved || !abs || !isPathUnder(*abs, *repo_resolved)) {
    return "link destination outside the nuv repo (" + *target + ")";
  }
  if (!rulesDocHasPathsFrontmatter(*target)) return "doc missing `paths` frontmatter (Claude Code will not lazy-load it)";
  return "";
}

bool rulesDocHasPathsFrontmatter(const std::string& doc) {
  auto data = fs::ReadFile(doc);
  if (!data) return false;
  std::vector<std::string> lines = text::Split(*data, "\n");
  if (lines.empty() || text::TrimSpace(lines[0]) != "---") return false;
  for (size_t i = 1; i < lines.size(); ++i) {
    if (text::TrimSpace(lines[i]) == "---") break;
    if (lines[i].find("paths:") != std::string::npos && lines[i].find("**/*.go") != std::string::npos) return true;
  }
  return false;
}

void printDoctorHuman(std::ostream& out, const std::vector<DoctorCheck>& checks, bool ok) {
  for (const DoctorCheck& c : checks) {
    char line[64];
    std::snprintf(line, sizeof line, "[%s] %-30s ", c.OK ? "OK " : "FAIL", c.Name.c_str());
    out << line << c.Message << "\n";
  }
  out << (ok ? "\nAll checks passed.\n" : "\nSome checks failed. See above.\n");
}

Error RunDoctor(const IO& io, bool json) {
  const std::string repo = config::ResolvedPath();
  std::vector<DoctorCheck> checks = {
      checkRepoExists(repo),      checkRepoRemote(repo),       checkSkillSymlinks(repo),
      checkMCPRegistration(),     checkConfigValid(),          checkEditGuard(repo),
      checkStaleGoHooks(),        checkGoLintPostHook(repo),   checkSpecContextHook(repo),
      checkGoRulesFile(repo),     checkOrvaneTest(repo),
  };
  bool ok = true;
  for (const DoctorCheck& c : checks) ok = ok && c.OK;

  if (json) {
    json::Record report;
    report["checks"] = json::Record::array();
    for (const DoctorCheck& c : checks) report["checks"].push_back(toJSON(c));
    report["ok"] = ok;
    if (Error err = PrintJSON(io.out, report)) return err;
  } else {
    printDoctorHuman(io.out, checks, ok);
  }
  if (!ok) return Error::New("doctor: one or more checks failed");
  return {};
}

}  // namespace nuv::cli
