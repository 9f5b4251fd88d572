// Which files a go-lint argument names: a file as typed, or the Go source
// files below a directory, given as the directory or in the Go tool's
// pattern form DIR/... ("..." alone is "./...").
#pragma once

#include <string>
#include <vector>

#include "base/error.h"

namespace nuv::golint {

// The files arg names. A directory (or DIR/...) gives every .go file below
// it, each directory's entries in byte order with a subdirectory's files at
// its place, picked as the Go tool picks a package's files: files whose names start with "." or "_" are left
// out, and so are subdirectories named vendor or testdata or starting with "."
// or "_"; links to directories are not followed. Paths are the argument
// joined with the path below it, cleaned. Anything else comes back as typed,
// to be read (and fail) as a file. Errors: the walk's, for an unreadable
// directory; "stat <DIR>: ..." for a pattern whose directory is missing.
Result<std::vector<std::string>> SourcesOf(const std::string& arg);

}  // namespace nuv::golint
