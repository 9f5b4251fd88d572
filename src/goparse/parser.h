// Parsing one Go source file.
//
// ParseFile accepts exactly the source texts that the Go toolchain's parser
// (go/parser.ParseFile with comments kept) accepts and builds their syntax
// tree (ast.h). Any other text gives an error whose text is
// "<file>:<line>:<col>: <message>" for the first problem found, with the
// position after line directives. Input of any size or nesting depth gives a
// result or an error, never a crash.
#pragma once

#include <string_view>

#include "base/error.h"
#include "goparse/ast.h"

namespace nuv::goparse {

// filename names the file in positions and errors; src is copied.
Result<File> ParseFile(std::string_view filename, std::string_view src);

}  // namespace nuv::goparse
