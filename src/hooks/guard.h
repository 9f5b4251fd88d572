// The edit guard: a PreToolUse handler for Edit and Write that blocks edits
// outside the git work tree, or inside it but outside the kit's allowlist.
// A block is exit status 2 with the reason on standard error; every other
// outcome, the guard's own failures included, is 0. A file path longer than
// fspath::kMaxPathBytes is blocked as outside the work tree.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "base/error.h"

namespace nuv::hooks {

// The whole hook: reads the event from in, writes only to err; 0 or 2.
int RunHookGuard(std::istream& in, std::ostream& err);

// The allowlist in force. version is the file's label, or "builtin" when no
// file could be read, or "builtin-fallback" when the file read is malformed.
struct EditGuardAllowlist {
  std::string version;
  std::vector<std::string> patterns;
  std::string file;  // the file read; empty for "builtin"
  Error err;         // "builtin-fallback": why the file is malformed (the decoder's text and offset)
};

// The members of edit-guard-allowlist.json, in record order
// (docs/configuration.md documents each).
inline constexpr const char* kAllowlistFields[] = {"version", "patterns"};

// <repo>/edit-guard-allowlist.json, else <repo>/.claude/edit-guard-allowlist.json,
// else the built-in patterns. Never fails.
EditGuardAllowlist loadAllowlist(const std::string& repo);

// The first non-empty pattern (made absolute against root unless it starts
// with "/") that matchPath accepts makes the answer true.
bool matchAllowlist(const std::string& path, const std::string& root, const std::vector<std::string>& patterns,
                    std::ostream& warn);

// "<dir>/**" matches dir and everything below it (compared literally); other
// patterns are shell patterns over the whole path, and a wildcard-free
// pattern naming an existing directory matches everything below it. A
// malformed pattern warns on `warn` and does not match.
bool matchPath(const std::string& path, const std::string& pattern, std::ostream& warn);

}  // namespace nuv::hooks
