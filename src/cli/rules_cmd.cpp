// `nuv rules install` and `nuv rules remove`, seen from the current directory.
#include "base/fs.h"
#include "cli/handlers.h"
#include "cli/progress.h"
#include "config/config.h"
#include "install/prompt.h"
#include "install/rules_link.h"

namespace nuv::cli {

Error RunRulesInstall(const IO& io, const std::string& scope) {
  auto cwd = fs::Getwd();
  if (!cwd) return Error::Wrap("resolve cwd", cwd.error());
  auto linked = install::rulesInstall(ProgressOf(io, false), scope, *cwd, install::isTTY(), config::ResolvedPath());
  if (!linked) return linked.error();
  io.out << install::LinkedLine(*linked);
  return Error();
}

Error RunRulesRemove(const IO&) {
  auto cwd = fs::Getwd();
  if (!cwd) return Error::Wrap("resolve cwd", cwd.error());
  return install::rulesRemove(*cwd);
}

}  // namespace nuv::cli
