// Prompt helpers shared by every interactive command.
#pragma once

#include <istream>
#include <string>

namespace nuv::cli {

// The next line of input with surrounding white space removed. All prompts
// of a run read through one line scanner, so successive prompts consume
// successive lines. End of input, a read error or a line longer than 64 KiB
// give "" (after a too-long line the scanner stops: every later call gives "").
std::string readLine(std::istream& in);

// "~" gives home, "~/rest" gives home joined with rest (cleaned); any other
// path, "~user/x" included, comes back unchanged.
std::string expandHome(const std::string& path, const std::string& home);

// True only when standard input is a terminal.
bool isTTY();

}  // namespace nuv::cli
