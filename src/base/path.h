// Slash-separated path functions with Go's path/filepath rules (POSIX).
// std::filesystem::lexically_normal differs from Clean: use these.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace nuv::path {

// Lexical cleaning: repeated separators, "." and "dir/.." elements removed;
// "" becomes "."; rooted ".." dropped; no trailing separator except "/".
std::string Clean(std::string_view p);
// Joins the non-empty elements with "/" and cleans; all empty gives "".
std::string Join(std::initializer_list<std::string_view> elems);
std::string Join(const std::vector<std::string>& elems);
// The last element ("." for "", "/" for all slashes), trailing slashes removed.
std::string Base(std::string_view p);
// All but the last element, cleaned ("." when there is none).
std::string Dir(std::string_view p);
bool IsAbs(std::string_view p);
// Makes p absolute against the current working directory and cleans it.
Result<std::string> Abs(std::string_view p);
// A relative path that joined to base gives target, lexically. Error texts as
// Go's: "Rel: can't make <target> relative to <base>".
Result<std::string> Rel(std::string_view base, std::string_view target);

// Shell file-name pattern matching: '*' (no '/'), '?', '[...]' classes with
// ranges and '^' negation, '\\' escapes. A malformed pattern gives the error
// whose text is "syntax error in pattern" (Is(err, ErrBadPattern)).
extern const Error ErrBadPattern;
Result<bool> Match(std::string_view pattern, std::string_view name);

}  // namespace nuv::path
