// POSIX shell quoting for the commands written into Claude Code's files.
#pragma once

#include <string>
#include <string_view>

namespace nuv::registrar {

// 'text' with every ' written as '\'' : one word for /bin/sh whatever it holds.
std::string shellQuote(std::string_view text);

// The text itself when every character is in A-Za-z0-9_./+@%:,=- (a word the
// shell takes literally), otherwise shellQuote(text).
std::string ShellQuoteIfNeeded(std::string_view text);

// The inverse of ShellQuoteIfNeeded: a word made of single-quoted runs and
// '\'' escapes is unquoted; any other text comes back unchanged.
std::string ShellUnquote(std::string_view word);

}  // namespace nuv::registrar
