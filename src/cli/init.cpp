#include "cli/init.h"

#include "base/env.h"
#include "base/fs.h"
#include "base/path.h"
#include "base/process.h"
#include "base/text.h"
#include "build_info.h"
#include "cli/handlers.h"
#include "cli/migrate_v1.h"
#include "cli/prompt.h"
#include "cli/register.h"
#include "cli/rules_file.h"
#include "config/config.h"
#include "registrar/mcp.h"
#include "skills/choose.h"
#include "skills/symlinks.h"
#include "workspace/paths.h"

namespace nuv::cli {

namespace {

bool IsYes(const std::string& answer) {
  std::string a = text::ToLower(answer);
  return a == "y" || a == "yes";
}

// Prints the prompt (the cursor stays on its line) and reads the answer.
std::string Ask(const IO& io, const std::string& prompt) {
  io.out << prompt;
  io.out.flush();
  return readLine(io.in);
}

bool GitClone(const IO& io, const std::string& url, const std::string& path) {
  io.out.flush();
  process::Command c;
  c.argv = {"git", "clone", url, path};
  c.stdin_null = true;
  c.out = process::Stream::kInherit;
  c.err = process::Stream::kInherit;
  process::Outcome outcome;
  return !process::Run(c, &outcome);
}

struct LinkOutcome {
  bool linked = false;
  skills::Selection selection;  // recorded whatever happened to the links
};

Result<LinkOutcome> LinkSkills(const IO& io, const std::string& repo, const std::string& home, bool prompts) {
  LinkOutcome res;
  auto groups = skills::LoadSkillGroups(repo);
  if (!groups) return Error::Wrap("load skill groups", groups.error());
  if (!*groups) {
    skills::Linked linked = skills::LinkSkillArtifacts(repo, home);
    if (linked.err) return Error::Wrap("create symlinks", linked.err);
    res.linked = true;
    return res;
  }
  const skills::GroupedSkills& gs = **groups;
  auto sel = skills::resolveSelection(repo, gs, "", prompts, nullptr);
  if (!sel) {
    if (Is(sel.error(), skills::ErrSelectionAborted)) {
      io.out << "Skill selection aborted — skipping skill linking.\n";
      return res;
    }
    return Error::Wrap("select skills", sel.error());
  }
  res.selection = *sel;
  if (sel->IsEmpty()) {
    io.out << "Nothing selected — skipping skill linking.\n";
    return res;
  }
  skills::Linked linked = skills::applySelection(repo, home, gs, *sel);
  if (linked.err) return Error::Wrap("create symlinks", linked.err);
  res.linked = true;
  return res;
}

}  // namespace

std::string sshRepoURL() { return std::string("git@") + build::kGitHost + ":orvane/nuv.git"; }
std::string httpsRepoURL() { return std::string("https://") + build::kGitHost + "/orvane/nuv.git"; }

Result<std::string> cloneRepo(const IO& io, const std::string& path) {
  if (Error err = fs::MkdirAll(path::Dir(path), 0755)) return Error::Wrap("mkdir parent", err);
  bool existed = static_cast<bool>(fs::Lstat(path));
  io.out << "Cloning " << sshRepoURL() << " \u2192 " << path << " ...\n";
  if (GitClone(io, sshRepoURL(), path)) return std::string("ssh");
  if (!existed) fs::RemoveAll(path);
  io.out << "SSH clone failed, trying HTTPS: " << httpsRepoURL() << "\n";
  if (GitClone(io, httpsRepoURL(), path)) return std::string("https");
  return Error::New("clone failed via SSH and HTTPS.\n  Verify access: ssh -T git@" + std::string(build::kGitHost) +
                    "\n  Or try: git clone " + httpsRepoURL() + " " + path);
}

Error RunInit(const IO& io, bool yes, const std::string& path_arg, const std::string& project_parent_flag,
              bool link_skills, bool register_mcp, bool /*json: init always prints text*/) {
  if (!process::LookPath("git")) return Error::New("git not found — install git first");
  auto home_r = env::Home();
  if (!home_r) return Error::Wrap("resolve home", home_r.error());
  const std::string home = *home_r;
  const bool prompts = !yes && isTTY();

  // Install path.
  std::string repo = path_arg;
  if (repo.empty() && prompts) repo = Ask(io, "Where to install Orvane NUV? [" + config::DefaultRepoPath() + "] ");
  if (repo.empty()) repo = config::DefaultRepoPath();
  auto abs = path::Abs(expandHome(repo, home));  // also cleans "/x/./" forms before the home test
  if (!abs) return Error::Wrap("resolve path", abs.error());
  repo = *abs;
  if (repo == home) {
    return Error::New("install path resolves to home directory (" + home + ") — please specify a subdirectory");
  }
  if (!workspace::ValidateWorkspace(repo)) {
    io.out << "Already initialized at " << repo << "\n";
    io.out << "Run `nuv update` to pull latest changes.\n";
    return Error();
  }

  // Project parent, stored absolute: the hooks compare it with resolved paths.
  std::string parent = project_parent_flag;
  if (parent.empty() && prompts) parent = Ask(io, "Where is your Orvane project parent directory? [~/workspace/orvane] ");
  if (parent.empty()) parent = path::Join({home, "workspace", "orvane"});
  auto parent_abs = path::Abs(expandHome(parent, home));
  if (!parent_abs) return Error::Wrap("resolve project parent", parent_abs.error());
  parent = *parent_abs;

  if (prompts) {
    std::string answer = text::ToLower(Ask(io, "I'll clone nuv repo to " + repo + " — proceed? [Y/n] "));
    if (!answer.empty() && answer != "y" && answer != "yes") return Error::New("aborted by user");
  }

  const std::string user_skills = path::Join({home, ".claude", "skills"});
  bool v1 = DetectV1(user_skills).value_or(false);
  if (v1) io.out << "Detected v1 installation (embedded skills as regular directories).\n";

  auto method = cloneRepo(io, repo);
  if (!method) return method.error();
  if (v1) {
    if (Error err = MigrateV1(io.out, repo, user_skills)) {
      fs::RemoveAll(repo);
      return Error::Wrap("v1 migration", err);
    }
  }
  if (Error err = workspace::ValidateWorkspace(repo)) return Error::Wrap("clone produced unexpected layout", err);

  bool want_links = link_skills;
  if (!link_skills && !yes && isTTY()) want_links = IsYes(Ask(io, "Link NUV skills and workflows to ~/.claude/? [y/N] "));
  LinkOutcome links;
  if (want_links) {
    auto linked = LinkSkills(io, repo, home, prompts);
    if (!linked) return linked.error();
    links = *linked;
  }
  if (!links.linked) io.out << "Run `nuv link-skills` later to enable skill symlinks globally.\n";

  bool want_mcp = register_mcp;
  if (!register_mcp && prompts) want_mcp = IsYes(Ask(io, "Register MCP server in ~/.claude.json? [y/N] "));
  bool mcp = false;
  if (want_mcp) {
    if (Error err = registerMCP(home, repo)) {
      io.err << "warn: MCP registration failed: " << err.text() << "\n";
    } else {
      mcp = true;
    }
  }
  if (!mcp) {
    if (effectiveGOOS() == "windows") {
      io.out << "MCP registration is POSIX-only on this version of nuv-cli.\n";
    } else if (auto ep = registrar::ResolveMCPEntryPoint(repo); !ep.command.empty()) {
      std::vector<std::string> words{ep.command};
      words.insert(words.end(), ep.args.begin(), ep.args.end());
      io.out << "To register MCP manually, add to ~/.claude.json mcpServers:\n";
      io.out << "  command: " << text::JoinStrings(words, " ") << "\n";
    }
  }

  io.out.flush();
  bool go_lint = registerGoLintHook(io.err);
  bool spec_ctx = registerSpecContextHook(io.err);
  // The record is not saved yet: link the document of the repo being installed.
  ensureRulesLink(io, true, prompts, repo);

  config::Config cfg;
  cfg.ProjectParentDir = parent;
  cfg.RepoPath = repo;
  cfg.InstalledAt = timefmt::Now();
  cfg.CloneMethod = *method;
  cfg.SkillsLinked = links.linked;
  cfg.LinkedGroups = links.selection.Groups;
  cfg.LinkedSkills = links.selection.Skills;
  cfg.LinkedWorkflows = links.selection.Workflows;
  cfg.MCPRegistered = mcp;
  if (Error err = cfg.Save()) return Error::Wrap("save config", err);

  io.out << "\nnuv init complete:\n";
  io.out << "  repo:     " << repo << "\n";
  io.out << "  skills:   " << (links.linked ? "linked" : "not linked (opt-in)") << "\n";
  io.out << "  mcp:      " << (mcp ? "registered" : "not registered (opt-in)") << "\n";
  io.out << "  go-lint:  " << (go_lint ? "post hook registered" : "not registered") << "\n";
  io.out << "  spec-ctx: " << (spec_ctx ? "hook registered" : "not registered") << "\n";
  io.out << "  config:   " << config::ConfigPath() << "\n";
  io.out << "  projects: " << parent << "\n";
  return Error();
}

}  // namespace nuv::cli
