#include "install/rules_link.h"

#include "base/env.h"
#include "base/fs.h"
#include "base/path.h"
#include "base/text.h"
#include "install/progress_internal.h"
#include "install/register.h"
#include "install/register_internal.h"
#include "install/rules_link_internal.h"
#include "workspace/git.h"

namespace nuv::install {

namespace {

constexpr const char* kRulesDoc = "docs/orvane-go-judgment-rules.md";
constexpr const char* kLinkName = "orvane-go.md";
constexpr const char* kExcludeEntry = ".claude/rules/orvane-go.md";
// How much of the rules document is read for its front matter.
constexpr size_t kFrontMatterHead = size_t{64} << 10;

std::string ExcludePath(const std::string& toplevel) { return path::Join({toplevel, ".git", "info", "exclude"}); }

bool IsSymlink(const std::string& p) {
  auto info = fs::Lstat(p);
  return info && info->is_symlink;
}

}  // namespace

std::string rulesDocTarget(const std::string& repo) { return path::Join({repo, kRulesDoc}); }

Result<RulesLink> rulesLinkPath(const std::string& scope, const std::string& dir) {
  if (scope == "user") {
    auto home = env::Home();
    if (!home) return Error::Wrap("resolve home dir", home.error());
    return RulesLink{scope, path::Join({*home, ".claude", "rules", kLinkName}), ""};
  }
  if (scope == "project") {
    std::string top = workspace::TopLevel(dir).value_or("");
    if (top.empty()) {
      return Error::New("project scope requires the current directory to be inside a git repository (cwd: " + dir +
                        ")");
    }
    return RulesLink{scope, path::Join({top, ".claude", "rules", kLinkName}), top};
  }
  return Error::New("unknown scope " + text::Quote(scope));
}

std::vector<RulesLink> RulesLinkLocations(const std::string& dir) {
  std::vector<RulesLink> out;
  if (auto user = rulesLinkPath("user", dir)) out.push_back(std::move(*user));
  if (dir.empty()) return out;
  if (auto project = rulesLinkPath("project", dir)) out.push_back(std::move(*project));
  return out;
}

std::string promptRulesScope(const Progress& p) {
  std::string answer = text::ToLower(Ask(p,
                                         "Install the Orvane Go rules file for [u]ser (~/.claude/rules) or [p]roject "
                                         "(<git-root>/.claude/rules)? [u/p] "));
  return (answer == "p" || answer == "project") ? "project" : "user";
}

Result<std::string> resolveRulesScope(const Progress& p, const std::string& scope, bool may_prompt) {
  if (scope == "user" || scope == "project") return scope;
  if (!scope.empty()) return Error::New("invalid --scope " + text::Quote(scope) + " (expected user or project)");
  return may_prompt ? promptRulesScope(p) : std::string("user");
}

Error replaceRulesLink(const std::string& link, const std::string& target) {
  if (auto info = fs::Lstat(link); info) {
    if (!info->is_symlink) return Error::New(link + " exists and is not a symlink — move it aside and retry");
    if (Error err = fs::Remove(link)) return Error::Wrap("replace existing link", err);
  }
  if (Error err = fs::MkdirAll(path::Dir(link), 0755)) return Error::Wrap("create rules dir", err);
  if (Error err = fs::Symlink(target, link)) return Error::Wrap("create symlink", err);
  return Error();
}

Error removeRulesLink(const std::string& link) {
  auto info = fs::Lstat(link);
  if (!info) return info.error().IsNotExist() ? Error() : info.error();
  if (!info->is_symlink) return Error::New(link + " is not a symlink — refusing to delete");
  if (Error err = fs::Remove(link)) return Error::Wrap("remove link", err);
  return Error();
}

Error ensureGitExcludeEntry(const std::string& toplevel) {
  std::string p = ExcludePath(toplevel);
  if (auto data = fs::ReadFile(p, fs::kConfigFileMax); data) {
    for (const std::string& line : text::Split(*data, "\n")) {
      if (text::TrimSpace(line) == kExcludeEntry) return Error();
    }
  }
  if (Error err = fs::MkdirAll(path::Dir(p), 0755)) return Error::Wrap("create .git/info", err);
  // An unterminated last line is ended first.
  std::string line = std::string(kExcludeEntry) + "\n";
  if (auto data = fs::ReadFile(p, fs::kConfigFileMax); data && !data->empty() && data->back() != '\n')
    line.insert(0, "\n");
  if (Error err = fs::AppendFile(p, line, 0644)) {
    return Error::Wrap(text::HasPrefix(err.Text(), "open ") ? "open exclude file" : "append exclude entry", err);
  }
  return Error();
}

Error removeGitExcludeEntry(const std::string& toplevel) {
  std::string p = ExcludePath(toplevel);
  auto data = fs::ReadFile(p, fs::kConfigFileMax);
  if (!data) return data.error().IsNotExist() ? Error() : data.error();
  std::vector<std::string> kept;
  bool dropped = false;
  for (std::string& line : text::Split(*data, "\n")) {
    if (text::TrimSpace(line) == kExcludeEntry) {
      dropped = true;
    } else {
      kept.push_back(std::move(line));
    }
  }
  if (!dropped) return Error();
  return fs::WriteFile(p, text::JoinStrings(kept, "\n"), 0644);
}

std::string LinkedLine(const RulesLinked& l) { return "Linked " + l.link + " -> " + l.target + "\n"; }

Result<RulesLinked> rulesInstall(const Progress& p, const std::string& scope_flag, const std::string& dir,
                                 bool may_prompt, const std::string& repo) {
  auto scope = resolveRulesScope(p, scope_flag, may_prompt);
  if (!scope) return scope.error();
  std::string target = rulesDocTarget(repo);
  if (!fs::Stat(target)) {
    return Error::New("judgment-rules doc not found at " + target + " — run `nuv update` (or `git -C " + repo +
                      " pull`) to sync the nuv repo, then retry");
  }
  auto where = rulesLinkPath(*scope, dir);
  if (!where) return where.error();
  if (Error err = replaceRulesLink(where->link, target)) return err;
  if (*scope == "project") {
    if (Error err = ensureGitExcludeEntry(where->toplevel)) return err;
  }
  return RulesLinked{where->link, target};
}

Error rulesRemove(const std::string& dir) {
  auto user = rulesLinkPath("user", dir);
  if (!user) return user.error();
  if (Error err = removeRulesLink(user->link)) return err;
  if (auto project = rulesLinkPath("project", dir)) {
    if (Error err = removeRulesLink(project->link)) return err;
    if (Error err = removeGitExcludeEntry(project->toplevel)) return err;
  }
  return Error();
}

void ensureRulesLink(const Progress& p, const EnsureRulesLinkOptions& opts, const std::string& repo) {
  std::string target = rulesDocTarget(repo);
  if (!fs::Stat(target)) {
    p.warn << "warn: rules link skipped: judgment-rules doc not found at " << target << "\n";
    return;
  }
  const std::string cwd = fs::Getwd().value_or("");
  bool repaired = false;
  for (const RulesLink& l : RulesLinkLocations(cwd)) {
    if (!IsSymlink(l.link)) continue;
    if (Error err = replaceRulesLink(l.link, target)) {
      p.warn << "warn: rules link repair failed: " << err.Text() << "\n";
    } else {
      repaired = true;
    }
  }
  if (repaired || !opts.install_if_missing) return;
  auto linked = rulesInstall(p, "", cwd, opts.may_prompt, repo);
  if (!linked) {
    p.warn << "warn: rules link install failed: " << linked.error().Text() << "\n";
    return;
  }
  p.say << LinkedLine(*linked);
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
  if (!rulesDocHasPathsFrontmatter(*target))
    return "doc missing `paths` frontmatter (Claude Code will not lazy-load it)";
  return "";
}

bool rulesDocHasPathsFrontmatter(const std::string& doc) {
  // Only the front matter at the top counts.
  auto data = fs::ReadHead(doc, kFrontMatterHead);
  if (!data) return false;
  std::vector<std::string> lines = text::Split(*data, "\n");
  if (lines.empty() || text::TrimSpace(lines[0]) != "---") return false;
  for (size_t i = 1; i < lines.size(); ++i) {
    if (text::TrimSpace(lines[i]) == "---") break;
    if (lines[i].find("paths:") != std::string::npos && lines[i].find("**/*.go") != std::string::npos) return true;
  }
  return false;
}

}  // namespace nuv::install
