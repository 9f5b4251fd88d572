// `nuv hook spec-context`: the PreToolUse spec-context hook.
#include <unistd.h>

#include <cerrno>
#include <iostream>
#include <sstream>

#include "cli/handlers.h"
#include "speccontext/run.h"

namespace nuv::cli {

int RunHookSpecContext(std::istream& in, std::ostream& out) {
  if (&out != &std::cout) return speccontext::Run(in, out);
  // On the process's standard output the decision line goes out in a single
  // write(2), whatever its length (stdio would split a long line at its buffer size).
  std::ostringstream line;
  speccontext::Run(in, line);
  const std::string s = line.str();
  for (size_t done = 0; done < s.size();) {
    ssize_t n = ::write(STDOUT_FILENO, s.data() + done, s.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  return 0;
}

}  // namespace nuv::cli
