// The parts of the rules link that install's own commands share: init, update,
// upgrade and the doctor's check and repair.
#pragma once

#include <string>
#include <vector>

#include "base/error.h"
#include "install/progress.h"
#include "install/rules_link.h"

namespace nuv::install {

// <repo>/docs/orvane-go-judgment-rules.md. Commands working on an existing
// install pass config::ResolvedPath(); init passes the path it installs.
std::string rulesDocTarget(const std::string& repo);

struct RulesLink {
  std::string scope;     // "user" or "project"
  std::string link;      // the link path
  std::string toplevel;  // the project's git top level (project scope only)
};
// The link path of a scope ("user" or "project") seen from dir. Errors:
// "resolve home dir: ...", "project scope requires the current directory to
// be inside a git repository (cwd: <dir>)", "unknown scope <q>".
Result<RulesLink> rulesLinkPath(const std::string& scope, const std::string& dir);
// The link paths of both scopes seen from dir, user first; a scope without
// one (no home directory; dir empty or outside a git work tree) is left out.
std::vector<RulesLink> RulesLinkLocations(const std::string& dir);

// "user" or "project"; empty asks (when may_prompt) or means "user".
Result<std::string> resolveRulesScope(const Progress& p, const std::string& scope, bool may_prompt);
std::string promptRulesScope(const Progress& p);

// Replaces whatever symbolic link is at link with one to target; refuses to
// touch anything that is not a symbolic link.
Error replaceRulesLink(const std::string& link, const std::string& target);
// Removes the symbolic link at link; absence is success; refuses non-links.
Error removeRulesLink(const std::string& link);

// Adds or drops the ".claude/rules/orvane-go.md" line of <top>/.git/info/exclude.
Error ensureGitExcludeEntry(const std::string& toplevel);
Error removeGitExcludeEntry(const std::string& toplevel);

// What is wrong with the rules link at link, or "": unreadable, broken,
// pointing outside the repo, or at a document without the `paths`
// front matter that makes Claude Code load it for Go files only.
std::string rulesLinkIssue(const std::string& link, const std::string& repo);
// True when the document opens with front matter holding a paths line for "**/*.go".
bool rulesDocHasPathsFrontmatter(const std::string& doc);

struct EnsureRulesLinkOptions {
  bool install_if_missing = false;  // install one when no link was repaired
  bool may_prompt = false;          // the scope of that install may be asked
};
// Repairs existing links (user, then project scope) to point at the repo's
// document, then installs one when asked to. Never fails: problems become
// "warn: ..." lines; a new link is announced with LinkedLine as progress.
void ensureRulesLink(const Progress& p, const EnsureRulesLinkOptions& opts, const std::string& repo);

}  // namespace nuv::install
