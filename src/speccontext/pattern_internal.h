// Regular expressions of the hook, compiled on first use only (the gate-out
// path compiles none). Patterns match bytes (RE2's Latin-1 mode), so "." takes
// any byte as Go's "." takes any rune, an invalid UTF-8 byte included; a
// multi-byte literal must be grouped ("(?:—)?") to be optional as a whole.
#pragma once

#include <re2/re2.h>

namespace nuv::speccontext {

// A pattern compiled once and never freed (no destructor runs at exit).
inline const RE2* CompileBytePattern(const char* pattern) {
  RE2::Options opts;
  opts.set_encoding(RE2::Options::EncodingLatin1);
  opts.set_log_errors(false);
  return new RE2(pattern, opts);
}

}  // namespace nuv::speccontext
