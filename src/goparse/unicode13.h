// The Go 1.19 toolchain knows Unicode 13.0; base/text's tables are newer.
// Characters assigned since then are neither letters, digits nor graphic
// characters to the toolchain, so identifiers and import paths must not
// accept them.
#pragma once

namespace nuv::goparse {

// True for the graphic characters (letters, marks, numbers, punctuation,
// symbols) that Unicode assigned after version 13.0.
bool AssignedAfterUnicode13(char32_t r);

}  // namespace nuv::goparse
