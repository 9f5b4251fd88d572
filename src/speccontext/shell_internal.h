// A shallow reading of a Bash command line: segments (simple commands),
// words with quote and escape removal, leading assignments, and the message
// of a `git commit`. Nothing is run or expanded: a word whose value depends on
// the shell at run time ($ or a backtick outside single quotes) is marked as
// a substitution, and callers treat it as unknowable.
//
//   for (const std::string& seg : splitSegments(cmd)) {
//     auto words = tokenizeSegment(seg);
//     if (!words) continue;                        // unbalanced quotes: skipped
//     std::span<const ShellToken> c = commandTokens(*words);
//     ...
//   }
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace nuv::speccontext {

struct ShellToken {
  std::string val;     // the word after quote and escape removal
  bool subst = false;  // contains $ or a backtick outside single quotes
};

// Splits at ;, |, & and newlines outside quotes (the operator is dropped);
// each piece is trimmed and empty pieces are left out. Quotes and backslashes
// stay in the segment text. Invalid UTF-8 becomes U+FFFD.
std::vector<std::string> splitSegments(std::string_view command);

// The words of one segment, split at spaces and tabs outside quotes. nullopt
// when the segment ends inside quotes or after a lone backslash.
std::optional<std::vector<ShellToken>> tokenizeSegment(std::string_view segment);

// The words from the command word on: leading NAME=value assignments (not
// substitutions) are skipped. May be empty.
std::span<const ShellToken> commandTokens(std::span<const ShellToken> words);

// The message given to `git commit`, from the words after "commit": the first
// of -m/--message <word>, a short-option cluster ending in m (-am) and its
// next word, --message=<text> or -m<text> decides. nullopt when there is no
// message option or the message cannot be known without running the shell.
std::optional<std::string> extractCommitMessage(std::span<const ShellToken> words);

// The value of one word when it can be known statically: the word itself when
// it is no substitution, or the body of a $(cat <<'EOF' ... EOF) heredoc.
std::optional<std::string> staticMessage(const std::string& val, bool subst);

}  // namespace nuv::speccontext
