// Reference pages generated from the command tree: one man page (section 1)
// and one Markdown page per command, so the pages cannot drift from the
// commands, flags and help texts the program actually has.
//
// Each page joins what the tree knows (usage line, short help, flags with
// their defaults, subcommands) with the command's entry in CommandDocs()
// (description, exit status, files, environment, see-also). A command without
// an entry, an entry without a command, or an entry naming an unknown file,
// variable or command is an error: the generator refuses to write pages.
#pragma once

#include <string>
#include <vector>

#include "base/error.h"
#include "cli/command.h"

namespace nuv::docgen {

struct Page {
  std::string path;  // relative to the source tree: "man/nuv-doctor.1", "docs/reference/nuv-doctor.md"
  std::string text;
};

// Every page of the tree rooted at root: the man pages, then the Markdown
// pages, each set in command-path order. Adds the built-in help and
// completion commands to root when they are missing; the help command itself
// gets no page.
Result<std::vector<Page>> Pages(cli::Command& root);

// "nuv rules install" -> "nuv-rules-install".
std::string PageName(const cli::Command& cmd);

// The text with roff's special characters escaped and `literal` spans in bold.
std::string Roff(const std::string& text);

}  // namespace nuv::docgen
