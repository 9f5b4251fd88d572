// The Go judgment-rules document link: <repo>/docs/orvane-go-judgment-rules.md
// made visible to Claude Code as a symbolic link named orvane-go.md, for the
// user (~/.claude/rules/) or for one project (<git top level>/.claude/rules/,
// kept out of git status by a .git/info/exclude entry). The link stores the
// target path; the repo's document stays the single source.
#pragma once

#include <string>

#include "base/error.h"
#include "install/progress.h"

namespace nuv::install {

// A link made by rulesInstall: "Linked <link> -> <target>".
struct RulesLinked {
  std::string link;
  std::string target;
};
std::string LinkedLine(const RulesLinked& l);

// `nuv rules install` and `nuv rules remove` seen from dir.
Result<RulesLinked> rulesInstall(const Progress& p, const std::string& scope, const std::string& dir, bool may_prompt,
                                 const std::string& repo);
Error rulesRemove(const std::string& dir);

}  // namespace nuv::install
