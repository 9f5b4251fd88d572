// The linter's three regular expressions (RE2 syntax), each compiled once on
// first use and shared read-only afterwards.
#pragma once

#include <re2/re2.h>

namespace nuv::golint {

// "^// Code generated .* DO NOT EDIT\.$" over one line (bytes: any byte
// except a line feed matches the dot, as in the Go toolchain's own check).
const RE2& generatedHeaderRe();
// "^@@ -\d+(?:,\d+)? \+(\d+)(?:,(\d+))? @@": new-side start and count.
const RE2& hunkHeaderRe();
// "^[a-z][a-zA-Z0-9]*$": a lowerCamelCase field name.
const RE2& lowerCamelRe();

}  // namespace nuv::golint
