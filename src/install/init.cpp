#include "install/init.h"

#include "base/env.h"
#include "base/fs.h"
#include "base/path.h"
#include "base/process.h"
#include "base/text.h"
#include "base/timefmt.h"
#include "build_info.h"
#include "config/config.h"
#include "config/repo.h"
#include "install/migrate_v1_internal.h"
#include "install/progress_internal.h"
#include "install/prompt.h"
#include "install/record_lock_internal.h"
#include "install/register.h"
#include "install/register_internal.h"
#include "install/rules_link.h"
#include "install/rules_link_internal.h"
#include "registrar/mcp.h"
#include "skills/link_choice.h"
#include "workspace/git.h"

namespace nuv::install {

namespace {

bool GitClone(const Progress& p, const std::string& url, const std::string& path) {
  Flush(p);
  return !workspace::Clone(url, path, workspace::GitOutput::kTerminal);
}

struct LinkOutcome {
  bool linked = false;
  skills::Selection selection;  // recorded whatever happened to the links
};

Result<LinkOutcome> LinkSkills(const Progress& p, const std::string& repo, const std::string& home, bool prompts) {
  LinkOutcome res;
  auto manifest = skills::LoadSkillGroups(repo);
  if (!manifest) return Error::Wrap("load skill groups", manifest.error());
  auto choice = skills::ChooseAndLink(repo, home, *manifest, "", prompts, nullptr);
  if (!choice) return Error::Wrap("select skills", choice.error());
  res.selection = choice->selection;
  using Outcome = skills::LinkChoice::Outcome;
  if (choice->outcome == Outcome::kAborted) {
    p.say << "Skill selection aborted — skipping skill linking.\n";
    return res;
  }
  if (choice->outcome == Outcome::kNothingSelected) {
    p.say << "Nothing selected — skipping skill linking.\n";
    return res;
  }
  if (choice->linked.err) return Error::Wrap("create symlinks", choice->linked.err);
  for (const auto& name : choice->linked.skipped) p.say << skills::SkippedLine(name);
  res.linked = true;
  return res;
}

// The two remote URLs of the nuv repo on the organisation's Git server.
std::string SshRepoUrl() { return std::string("git@") + build::kGitHost + ":orvane/nuv.git"; }
std::string HttpsRepoUrl() { return std::string("https://") + build::kGitHost + "/orvane/nuv.git"; }

// Clones the repo into path, over SSH first and HTTPS second; returns "ssh"
// or "https". git's own output goes to the terminal.
Result<std::string> cloneRepo(const Progress& p, const std::string& path) {
  if (Error err = fs::MkdirAll(path::Dir(path), 0755)) return Error::Wrap("mkdir parent", err);
  bool existed = static_cast<bool>(fs::Lstat(path));
  p.say << "Cloning " << SshRepoUrl() << " \u2192 " << path << " ...\n";
  if (GitClone(p, SshRepoUrl(), path)) return std::string("ssh");
  // A partial SSH clone left behind makes the HTTPS clone fail, which is reported.
  if (!existed) (void)fs::RemoveAll(path);
  p.say << "SSH clone failed, trying HTTPS: " << HttpsRepoUrl() << "\n";
  if (GitClone(p, HttpsRepoUrl(), path)) return std::string("https");
  return Error::New("clone failed via SSH and HTTPS.\n  Verify access: ssh -T git@" + std::string(build::kGitHost) +
                    "\n  Or try: git clone " + HttpsRepoUrl() + " " + path);
}

// A path the user gave (or the default), "~" expanded, made absolute and cleaned.
Result<std::string> AbsolutePath(std::string given, const std::string& fallback, const std::string& home) {
  if (given.empty()) given = fallback;
  return path::Abs(config::expandHome(given, home));
}

// The install path; the cleaned form is what the home-directory test sees.
Result<std::string> InstallPath(const InitOptions& opts, bool prompts, const Progress& p, const std::string& home) {
  std::string given = opts.path;
  if (given.empty() && prompts) given = Ask(p, "Where to install Orvane NUV? [" + config::DefaultRepoPath() + "] ");
  auto repo = AbsolutePath(given, config::DefaultRepoPath(), home);
  if (!repo) return Error::Wrap("resolve path", repo.error());
  if (*repo == home) {
    return Error::New("install path resolves to home directory (" + home + ") — please specify a subdirectory");
  }
  return repo;
}

// The project parent, stored absolute: the hooks compare it with resolved paths.
Result<std::string> ProjectParent(const InitOptions& opts, bool prompts, const Progress& p, const std::string& home) {
  std::string given = opts.project_parent;
  if (given.empty() && prompts) given = Ask(p, "Where is your Orvane project parent directory? [~/workspace/orvane] ");
  auto parent = AbsolutePath(given, path::Join({home, "workspace", "orvane"}), home);
  if (!parent) return Error::Wrap("resolve project parent", parent.error());
  return parent;
}

// Clones the repo and migrates a v1 install into it; returns the clone method.
Result<std::string> CloneAndMigrate(const Progress& p, const std::string& repo, const std::string& home) {
  const std::string user_skills = path::Join({home, ".claude", "skills"});
  bool v1 = DetectV1(user_skills).value_or(false);
  if (v1) p.say << "Detected v1 installation (embedded skills as regular directories).\n";
  const bool existed = static_cast<bool>(fs::Lstat(repo));
  auto method = cloneRepo(p, repo);
  if (!method) return method.error();
  if (v1) {
    if (Error err = MigrateV1(p.say, repo, user_skills)) {
      (void)fs::RemoveAll(repo);  // the migration's failure is the one to report
      return Error::Wrap("v1 migration", err);
    }
  }
  if (Error err = config::ValidateWorkspace(repo)) {
    // A clone this run made that is no kit would turn the next run's clone
    // into a failure that blames access: it goes, so the retry clones afresh.
    if (!existed) (void)fs::RemoveAll(repo);
    return Error::Wrap("clone produced unexpected layout", err);
  }
  return method;
}

// The skill links, when asked for.
Result<LinkOutcome> LinkStep(const InitOptions& opts, bool prompts, const Progress& p, const std::string& repo,
                             const std::string& home) {
  bool want = opts.link_skills;
  if (!want && prompts) want = IsYes(Ask(p, "Link NUV skills and workflows to ~/.claude/? [y/N] "));
  LinkOutcome links;
  if (want) {
    auto linked = LinkSkills(p, repo, home, prompts);
    if (!linked) return linked.error();
    links = *linked;
  }
  if (!links.linked) p.say << "Run `nuv link-skills` later to enable skill symlinks globally.\n";
  return links;
}

// The MCP member, when asked for; otherwise (or on failure) how to add it by hand.
bool McpStep(const InitOptions& opts, bool prompts, const Progress& p, const std::string& repo,
             const std::string& home) {
  bool want = opts.register_mcp;
  if (!want && prompts) want = IsYes(Ask(p, "Register MCP server in ~/.claude.json? [y/N] "));
  if (want) {
    Error err = registerMCP(home, repo);
    if (!err) return true;
    p.warn << "warn: MCP registration failed: " << err.Text() << "\n";
  }
  if (env::GOOS() == "windows") {
    p.say << "MCP registration is POSIX-only on this version of nuv-cli.\n";
  } else if (auto ep = registrar::ResolveMCPEntryPoint(repo); !ep.command.empty()) {
    std::vector<std::string> words{ep.command};
    words.insert(words.end(), ep.args.begin(), ep.args.end());
    p.say << "To register MCP manually, add to ~/.claude.json mcpServers:\n";
    p.say << "  command: " << text::JoinStrings(words, " ") << "\n";
  }
  return false;
}

}  // namespace

Result<InitResult> Initialize(const InitOptions& opts, const Progress& p) {
  const bool prompts = !opts.yes && isTTY();
  if (!process::LookPath("git")) return Error::New("git not found — install git first");
  auto home = env::Home();
  if (!home) return Error::Wrap("resolve home", home.error());
  InitResult res;
  auto repo = InstallPath(opts, prompts, p, *home);
  if (!repo) return repo.error();
  res.repo = *repo;
  if (!config::ValidateWorkspace(*repo)) {
    res.already_initialized = true;
    return res;
  }
  auto parent = ProjectParent(opts, prompts, p, *home);
  if (!parent) return parent.error();
  res.project_parent = *parent;
  if (prompts) {
    std::string answer = Ask(p, "I'll clone nuv repo to " + *repo + " — proceed? [Y/n] ");
    if (!answer.empty() && !IsYes(answer)) return Error::New("aborted by user");
  }
  auto method = CloneAndMigrate(p, *repo, *home);
  if (!method) return method.error();
  auto links = LinkStep(opts, prompts, p, *repo, *home);
  if (!links) return links.error();
  res.skills_linked = links->linked;
  res.mcp_registered = McpStep(opts, prompts, p, *repo, *home);

  Flush(p);
  res.go_lint_hook = res.spec_context_hook = RegisterAllHooks(p.warn);
  // The record is not saved yet: link the document of the repo being installed.
  ensureRulesLink(p, {.install_if_missing = true, .may_prompt = prompts}, *repo);

  config::Config cfg;
  cfg.ProjectParentDir = *parent;
  cfg.RepoPath = *repo;
  cfg.InstalledAt = timefmt::Now();
  cfg.CloneMethod = *method;
  cfg.SkillsLinked = links->linked;
  cfg.LinkedGroups = links->selection.Groups;
  cfg.LinkedSkills = links->selection.Skills;
  cfg.LinkedWorkflows = links->selection.Workflows;
  cfg.MCPRegistered = res.mcp_registered;
  auto lock = LockRecord();  // ordered with every other writer of the record
  if (!lock) return Error::Wrap("save config", lock.error());
  if (Error err = cfg.Save()) return Error::Wrap("save config", err);
  res.config_path = config::ConfigPath();
  return res;
}

}  // namespace nuv::install
