// What one `nuv go-lint` run lints and finds: the files a git range changed
// (only the lines it touched keep their block findings) and the files the
// arguments name, linted whole, with everything asked for that could not be
// linted. Nothing here prints; the command's renderers read the report.
#pragma once

#include <string>
#include <vector>

#include "golint/golint.h"

namespace nuv::golint {

// What to lint, as the flags and arguments of `nuv go-lint` set it.
struct Request {
  std::string diff;                // a git range: lint the .go files it changed; "" for none
  std::vector<std::string> files;  // files, directories and DIR/... patterns
};

// Where a reported path is relative to: names from a --diff range are
// relative to the work tree's top level, file arguments to the current
// directory (or absolute).
enum class Origin { kRange, kArgument };

struct Report {
  struct Found {
    Finding finding;
    Origin origin;
  };
  struct Skipped {
    Skip skip;
    Origin origin;
  };
  // Why something asked for was not linted.
  enum class Why {
    kOutsideRepo,  // a name the range gave lies outside the work tree
    kNoTextDiff,   // git showed no text for a changed .go file
    kRangeFailed,  // the range as a whole could not be linted
    kUnreadable,   // an argument or one of its files could not be read
  };
  // Something asked for that was not linted: a file ("" for the --diff range
  // as a whole) and why.
  struct Missed {
    std::string file;
    Origin origin;
    std::string reason;
    bool fails_gate;  // also fails --exit-code (an unreadable file, a failed range)
    Why why;
  };

  std::vector<Found> findings;
  std::vector<Skipped> skipped;
  std::vector<Missed> missed;

  void Add(LintResult r, Origin origin);
  bool HasBlock() const;
  // True when something asked for was not linted and the gate must not pass.
  bool Incomplete() const;
};

// Lints what req names with the rules of the kit at repo: the range first,
// then each argument's files in order.
Report LintRequested(const Request& req, const std::string& repo);

}  // namespace nuv::golint
