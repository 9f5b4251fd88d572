// nuv hook go-lint-post: after an Edit, Write or MultiEdit of a Go file in
// the user's projects, lint the file on disk and, when "block" findings remain
// on the lines the change touched, tell the agent to fix them (exit 2, text on
// standard error). A file over the hook's size limit is not linted: the agent
// is told so once per conversation and file, in the PostToolUse answer on
// standard output. Every failure, a file path or working directory longer
// than fspath::kMaxPathBytes included, ends quietly with status 0.
#pragma once

#include <iosfwd>

namespace nuv::hooks {

int RunHookGoLintPost(std::istream& in, std::ostream& out, std::ostream& err);

}  // namespace nuv::hooks
