// How the installation lifecycle talks to the person running it. Domain
// functions report progress, warnings and questions through a Progress and
// return their results as values; the command layer decides where each
// stream goes (in JSON mode progress text is dropped, prompts still reach the
// terminal).
#pragma once

#include <istream>
#include <ostream>
#include <string>
#include <string_view>

namespace nuv::install {

// Where a child process's standard output goes.
enum class ChildOutput { kTerminal, kDiscard };

struct Progress {
  std::ostream& say;     // text for a person following the run
  std::ostream& warn;    // non-fatal problems, one "warn: ..." line each
  std::istream& in;      // answers to prompts
  std::ostream& prompt;  // where prompts are shown
};

// Shows the prompt (the cursor stays on its line) and returns the trimmed
// answer line; end of input gives "".
std::string Ask(const Progress& p, std::string_view prompt);

// Flushes what was said, before a child process writes to the terminal.
void Flush(const Progress& p);

// True for the answers "y" and "yes" in any letter case.
bool IsYes(const std::string& answer);

}  // namespace nuv::install
