// Text helpers: UTF-8, Go-style quoting, Unicode-aware trimming and lower-casing.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nuv::text {

// Go's strconv.Quote / %q: double-quoted, \a \b \f \n \r \t \v \\ \" escapes,
// printable runes (unicode.IsPrint) kept, other runes as \xNN, \uNNNN or
// \UNNNNNNNN, invalid UTF-8 bytes as \xNN.
std::string Quote(std::string_view s);
// Go's strconv.Unquote: the value of a Go string, raw string or rune literal
// (quotes included in s); nullopt on a syntax error. Implemented in unquote.cpp.
std::optional<std::string> Unquote(std::string_view s);
// s safe to show on a terminal or to an agent: control characters (C0, DEL
// and C1) are written as Quote writes them ("\n", "\x1b", "\u009b") and
// invalid UTF-8 bytes as \xNN; everything else, backslashes included, is
// kept. For text read from files, kits, git or the network.
std::string Printable(std::string_view s);
// Printable for text whose lines matter (Markdown handed to an agent): line
// feeds and tabs stay as they are; every other control character, carriage
// returns included, is escaped as Printable escapes it.
std::string PrintableLines(std::string_view s);

// Decodes one rune at s[i]; sets *size (>= 1). Invalid bytes give U+FFFD, size 1.
char32_t DecodeRune(std::string_view s, size_t i, size_t* size);
// Decodes the last rune of s like Go's utf8.DecodeLastRuneInString.
char32_t DecodeLastRune(std::string_view s, size_t* size);
void AppendRune(std::string* out, char32_t r);
bool ValidUTF8(std::string_view s);
size_t RuneCount(std::string_view s);

bool IsSpace(char32_t r);   // Go's unicode.IsSpace
bool IsPrint(char32_t r);   // Go's unicode.IsPrint
bool IsLetter(char32_t r);  // Go's unicode.IsLetter
bool IsDigit(char32_t r);   // Go's unicode.IsDigit (Nd)
char32_t ToLower(char32_t r);

// strings.TrimSpace, strings.ToLower (Unicode-aware).
std::string TrimSpace(std::string_view s);
std::string ToLower(std::string_view s);
std::string TrimRight(std::string_view s, std::string_view cutset);
std::string TrimLeft(std::string_view s, std::string_view cutset);

bool HasPrefix(std::string_view s, std::string_view prefix);
bool HasSuffix(std::string_view s, std::string_view suffix);
// strings.Split: n+1 pieces for n separators; "" gives {""}.
std::vector<std::string> Split(std::string_view s, std::string_view sep);
// strings.Fields: split around runs of Unicode white space.
std::vector<std::string> Fields(std::string_view s);
std::string JoinStrings(const std::vector<std::string>& parts, std::string_view sep);

// The 1-based line and byte column of offset in s (an offset past the end
// counts as the end).
struct LineCol {
  size_t line = 0;
  size_t col = 0;
};
LineCol LineColumn(std::string_view s, size_t offset);

}  // namespace nuv::text
