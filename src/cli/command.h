// The command tree and its parser.
//
// A Command is one node: its usage line, short help, flags, an optional
// positional-argument validator and either an ordinary handler (returning an
// Error) or a hook handler (returning the process exit status). Execute finds
// the command named by the arguments, parses its flags and runs it,
// reporting parse errors, help requests and handler errors on the given
// streams in the command line's established layout:
//
//   Error: <text>              (unless the command is silenced)
//   Usage: ...                 (unless the command is silenced)
//
// Help goes to standard output; errors and usage text to standard error.
// Flag syntax is POSIX long flags (--name, --name=value, --name value) and
// one-letter shorthands (-y, -abc, -f=value); "--" ends the flags.
//
// A flag is bound when it is declared to the field that holds its value,
// usually a member of the options record the command's handler takes:
//
//   auto opts = std::make_shared<install::UpdateOptions>();
//   c->Flag("yes", 'y', "skip interactive prompts", &opts->yes);
//   c->run = [opts](Command& cmd, const Args&) { return RunUpdate(..., *opts); };
//
// Parsing sets the field; nothing reads a flag back by name.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "base/error.h"

namespace nuv::cli {

struct Flag {
  std::string name;
  char shorthand = 0;  // 0: none
  std::string usage;
  bool* boolean = nullptr;      // the field a boolean flag sets
  std::string* text = nullptr;  // the field a string flag sets
  std::string default_value;    // the field's value when declared; "true"/"false" for booleans

  bool IsBool() const { return boolean != nullptr; }
};

class Command;
struct Execution;
using Args = std::vector<std::string>;

// Ordinary handler: an empty Error on success.
using RunFunc = std::function<Error(Command& cmd, const Args& args)>;
// Hook handler: its result is the process exit status.
using HookFunc = std::function<int(Command& cmd, const Args& args)>;
// Positional-argument validator.
using ArgsFunc = std::function<Error(const Command& cmd, const Args& args)>;

// Rejects more than n positional arguments:
// "accepts at most <n> arg(s), received <count>".
ArgsFunc MaximumNArgs(size_t n);
// Rejects any positional argument: unknown command "<arg>" for "<path>".
ArgsFunc NoArgs();

class Command {
 public:
  Command(std::string use, std::string short_help) : use(std::move(use)), short_help(std::move(short_help)) {}

  std::string use;
  std::string short_help;
  std::string long_help;
  ArgsFunc args;  // empty: any arguments accepted
  RunFunc run;
  HookFunc hook;
  bool silence = false;  // silence both the error line and the usage text
  bool disable_flags_in_use_line = false;
  std::string version;  // root only: enables --version/-v

  Command* Add(std::unique_ptr<Command> sub);
  void Remove(const Command* sub);
  // Declares a flag bound to *field, which must outlive the command; the
  // field's value now is the default the reference pages show.
  void Flag(const std::string& name, char shorthand, const std::string& usage, bool* field);
  void Flag(const std::string& name, char shorthand, const std::string& usage, std::string* field);

  std::string Name() const;  // first word of the usage line
  std::string CommandPath() const;
  std::string UseLine() const;
  Command* Parent() const { return parent_; }
  Command& Root();
  bool Runnable() const { return static_cast<bool>(run) || static_cast<bool>(hook); }
  bool IsAvailable() const;
  bool HasAvailableSubCommands() const;
  // Subcommands sorted by name (insertion order is kept for suggestions).
  std::vector<Command*> Sorted() const;
  const std::vector<std::unique_ptr<Command>>& Children() const { return children_; }
  const std::vector<cli::Flag>& Flags() const { return flags_; }
  cli::Flag* Lookup(const std::string& name);
  cli::Flag* LookupShort(char c);

  // Adds -h/--help (and -v/--version on a command with a version) the first
  // time the command is executed or its help is shown.
  void InitDefaultHelpFlag();
  void InitDefaultVersionFlag();

  // The usage text (ends with a newline) and the full help text.
  std::string UsageString();
  std::string HelpString();

  // The streams of the running invocation (set on the root by Execute).
  std::ostream& Out();
  std::ostream& Err();
  std::istream& In();

  Command* help_command = nullptr;  // root: the built-in help command

 private:
  friend struct Parser;
  friend struct Runner;
  friend Execution Execute(Command& root, const Args& args, std::istream& in, std::ostream& out, std::ostream& err);
  std::vector<std::unique_ptr<Command>> children_;
  std::vector<cli::Flag> flags_;
  bool help_asked_ = false;     // bound to --help
  bool version_asked_ = false;  // bound to --version
  Command* parent_ = nullptr;
  size_t max_name_len_ = 0;
  std::istream* in_ = nullptr;
  std::ostream* out_ = nullptr;
  std::ostream* err_ = nullptr;
};

// What one execution produced: the command that was found (may be null),
// its error, and for hook commands the exit status to end the process with.
struct Execution {
  Command* cmd = nullptr;
  Error err;
  std::optional<int> exit_code;
};

// The command named by args (the root when none is), the words left for it,
// and the search's own error (an unknown command right after the root).
Command* FindCommand(Command& root, const Args& args, Args* rest, Error* err);

// Adds the built-in help and completion commands to root (once), finds and
// runs the command named by args.
Execution Execute(Command& root, const Args& args, std::istream& in, std::ostream& out, std::ostream& err);

// The built-in commands Execute adds to the root.
void AddHelpCommand(Command& root);
void AddCompletionCommand(Command& root);

// The flag list of a usage text: one line per flag, sorted by name, the help
// texts aligned three columns after the longest flag.
std::string FlagUsages(const std::vector<Flag>& flags);

}  // namespace nuv::cli
