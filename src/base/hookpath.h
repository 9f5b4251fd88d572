// Path tests shared by the hooks (spec-context, edit guard, go-lint-post):
// where does a tool call's file or directory really lie, and is it inside a
// given directory. Symbolic links are resolved so that a path reached through
// a link and the same path written directly compare equal.
#pragma once

#include <string>
#include <string_view>

namespace nuv::hookpath {

// p made absolute: an absolute p is cleaned; otherwise p (one leading "./"
// dropped) is joined to base and cleaned. An empty base means the process's
// working directory (or stays empty when that is unknown).
std::string absolutize(std::string_view p, std::string_view base);

// True when p equals dir or lies below it. dir is cleaned and its symbolic
// links resolved (the cleaned form when resolution fails); p is compared as
// given, so pass a path that resolveExistingPrefix already resolved.
bool underDir(std::string_view p, std::string_view dir);

// Resolves the symbolic links of the longest leading part of p that exists
// (a final link counts as existing) and appends the rest as written, cleaned.
// Gives p unchanged when nothing exists or the resolution fails.
std::string resolveExistingPrefix(std::string_view p);

}  // namespace nuv::hookpath
