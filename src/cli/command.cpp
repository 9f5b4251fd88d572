#include "cli/command.h"

#include <algorithm>
#include <istream>
#include <ostream>

#include "base/stdio.h"
#include "base/text.h"

namespace nuv::cli {

namespace {

// Raised inside the parser when help was asked for; never leaves Execute.
const Error& ErrHelp() {
  static const Error kHelpRequested = Error::Sentinel("pflag: help requested");
  return kHelpRequested;
}

bool HasPrefix(const std::string& s, const char* p) { return text::HasPrefix(s, p); }

// A one-byte shorthand quoted as a character literal: 'x'.
std::string QuoteChar(char c) {
  if (c == '\'') return "'\\''";
  if (c == '"') return "'\"'";
  std::string rune;
  text::AppendRune(&rune, static_cast<unsigned char>(c));
  std::string q = text::Quote(rune);
  return "'" + q.substr(1, q.size() - 2) + "'";
}

Result<bool> ParseBool(const std::string& s) {
  if (s == "1" || s == "t" || s == "T" || s == "TRUE" || s == "true" || s == "True") return true;
  if (s == "0" || s == "f" || s == "F" || s == "FALSE" || s == "false" || s == "False") return false;
  return Error::New("strconv.ParseBool: parsing " + text::Quote(s) + ": invalid syntax");
}

Error SetFlag(Flag* f, const std::string& value) {
  if (!f->IsBool()) {
    *f->text = value;
    return Error();
  }
  auto b = ParseBool(value);
  if (!b) {
    std::string name = f->shorthand ? std::string("-") + f->shorthand + ", --" + f->name : "--" + f->name;
    return Error::New("invalid argument " + text::Quote(value) + " for " + text::Quote(name) +
                      " flag: " + b.error().Text());
  }
  *f->boolean = *b;
  return Error();
}

bool LongHasNoOptDefault(Command& c, const std::string& name) {
  Flag* f = c.Lookup(name);
  return f != nullptr && f->IsBool();
}

bool ShortHasNoOptDefault(Command& c, const std::string& name) {
  if (name.empty()) return false;
  Flag* f = c.LookupShort(name[0]);
  return f != nullptr && f->IsBool();
}

// The words of args that are not flags or flag values, as the command
// search sees them (only the command's own flags are known at that point).
Args StripFlags(const Args& in, Command& c) {
  Args commands;
  size_t i = 0;
  while (i < in.size()) {
    const std::string& s = in[i++];
    bool no_eq = s.find('=') == std::string::npos;
    if (s == "--") break;
    bool long_with_value = HasPrefix(s, "--") && no_eq && !LongHasNoOptDefault(c, s.substr(2));
    bool short_with_value = HasPrefix(s, "-") && no_eq && s.size() == 2 && !ShortHasNoOptDefault(c, s.substr(1));
    if (long_with_value || short_with_value) {
      if (in.size() - i <= 1) break;
      ++i;
      continue;
    }
    if (!s.empty() && s[0] != '-') commands.push_back(s);
  }
  return commands;
}

// args without the first occurrence of the command word x.
Args ArgsMinusFirst(const Args& args, const std::string& x, Command& c) {
  for (size_t pos = 0; pos < args.size(); ++pos) {
    const std::string& s = args[pos];
    bool no_eq = s.find('=') == std::string::npos;
    if (s == "--") break;
    bool long_with_value = HasPrefix(s, "--") && no_eq && !LongHasNoOptDefault(c, s.substr(2));
    bool short_with_value = HasPrefix(s, "-") && no_eq && s.size() == 2 && !ShortHasNoOptDefault(c, s.substr(1));
    if (long_with_value || short_with_value) {
      ++pos;
      continue;
    }
    if (!HasPrefix(s, "-") && s == x) {
      Args ret(args.begin(), args.begin() + static_cast<long>(pos));
      ret.insert(ret.end(), args.begin() + static_cast<long>(pos) + 1, args.end());
      return ret;
    }
  }
  return args;
}

// Levenshtein distance, ignoring ASCII case.
size_t Distance(std::string s, std::string t) {
  for (auto& ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  for (auto& ch : t) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  std::vector<std::vector<size_t>> d(s.size() + 1, std::vector<size_t>(t.size() + 1));
  for (size_t i = 0; i <= s.size(); ++i) d[i][0] = i;
  for (size_t j = 0; j <= t.size(); ++j) d[0][j] = j;
  for (size_t j = 1; j <= t.size(); ++j) {
    for (size_t i = 1; i <= s.size(); ++i) {
      if (s[i - 1] == t[j - 1]) {
        d[i][j] = d[i - 1][j - 1];
      } else {
        d[i][j] = std::min({d[i - 1][j], d[i][j - 1], d[i - 1][j - 1]}) + 1;
      }
    }
  }
  return d[s.size()][t.size()];
}

std::string Suggestions(const Command& c, const std::string& typed) {
  std::string out;
  for (const auto& sub : c.Children()) {
    if (!sub->IsAvailable()) continue;
    std::string lname = text::ToLower(sub->Name());
    if (Distance(typed, sub->Name()) <= 2 || text::HasPrefix(lname, text::ToLower(typed))) {
      out += "\t" + sub->Name() + "\n";
    }
  }
  return out.empty() ? "" : "\n\nDid you mean this?\n" + out;
}

// The positional check applied while searching: an unknown word right after
// the root is an unknown command.
Error LegacyArgs(const Command& c, const Args& args) {
  if (c.Children().empty()) return Error();
  if (c.Parent() == nullptr && !args.empty()) {
    return Error::New("unknown command " + text::Quote(args[0]) + " for " + text::Quote(c.CommandPath()) +
                      Suggestions(c, args[0]));
  }
  return Error();
}

}  // namespace

ArgsFunc MaximumNArgs(size_t n) {
  return [n](const Command&, const Args& args) {
    if (args.size() > n) {
      return Error::New("accepts at most " + std::to_string(n) + " arg(s), received " + std::to_string(args.size()));
    }
    return Error();
  };
}

ArgsFunc NoArgs() {
  return [](const Command& cmd, const Args& args) {
    if (!args.empty()) {
      return Error::New("unknown command " + text::Quote(args[0]) + " for " + text::Quote(cmd.CommandPath()));
    }
    return Error();
  };
}

Command* Command::Add(std::unique_ptr<Command> sub) {
  sub->parent_ = this;
  max_name_len_ = std::max(max_name_len_, sub->Name().size());
  children_.push_back(std::move(sub));
  return children_.back().get();
}

void Command::Remove(const Command* sub) {
  children_.erase(std::remove_if(children_.begin(), children_.end(),
                                 [sub](const std::unique_ptr<Command>& c) { return c.get() == sub; }),
                  children_.end());
  max_name_len_ = 0;
  for (const auto& c : children_) max_name_len_ = std::max(max_name_len_, c->Name().size());
}

void Command::Flag(const std::string& name, char shorthand, const std::string& usage, bool* field) {
  flags_.push_back(cli::Flag{name, shorthand, usage, field, nullptr, *field ? "true" : "false"});
}

void Command::Flag(const std::string& name, char shorthand, const std::string& usage, std::string* field) {
  flags_.push_back(cli::Flag{name, shorthand, usage, nullptr, field, *field});
}

Flag* Command::Lookup(const std::string& name) {
  for (auto& f : flags_) {
    if (f.name == name) return &f;
  }
  return nullptr;
}

Flag* Command::LookupShort(char c) {
  for (auto& f : flags_) {
    if (f.shorthand != 0 && f.shorthand == c) return &f;
  }
  return nullptr;
}

std::string Command::Name() const { return use.substr(0, use.find(' ')); }

std::string Command::CommandPath() const { return parent_ != nullptr ? parent_->CommandPath() + " " + Name() : Name(); }

std::string Command::UseLine() const {
  std::string line = parent_ != nullptr ? parent_->CommandPath() + " " + use : use;
  if (disable_flags_in_use_line) return line;
  if (!flags_.empty() && line.find("[flags]") == std::string::npos) line += " [flags]";
  return line;
}

Command& Command::Root() { return parent_ != nullptr ? parent_->Root() : *this; }

bool Command::IsAvailable() const {
  if (parent_ != nullptr && parent_->help_command == this) return false;
  return Runnable() || HasAvailableSubCommands();
}

bool Command::HasAvailableSubCommands() const {
  for (const auto& c : children_) {
    if (c->IsAvailable()) return true;
  }
  return false;
}

std::vector<Command*> Command::Sorted() const {
  std::vector<Command*> out;
  for (const auto& c : children_) out.push_back(c.get());
  std::stable_sort(out.begin(), out.end(), [](Command* a, Command* b) { return a->Name() < b->Name(); });
  return out;
}

void Command::InitDefaultHelpFlag() {
  if (Lookup("help") == nullptr) {
    std::string name = Name();
    Flag("help", LookupShort('h') == nullptr ? 'h' : 0, "help for " + (name.empty() ? "this command" : name),
         &help_asked_);
  }
}

void Command::InitDefaultVersionFlag() {
  if (version.empty() || Lookup("version") != nullptr) return;
  std::string name = Name();
  Flag("version", LookupShort('v') == nullptr ? 'v' : 0, "version for " + (name.empty() ? "this command" : name),
       &version_asked_);
}

std::ostream& Command::Out() {
  Command& r = Root();
  return r.out_ != nullptr ? *r.out_ : stdio::Out();
}

std::ostream& Command::Err() {
  Command& r = Root();
  return r.err_ != nullptr ? *r.err_ : stdio::Err();
}

std::istream& Command::In() {
  Command& r = Root();
  return r.in_ != nullptr ? *r.in_ : stdio::In();
}

// Flag parsing for one command: values are set on its flags, the remaining
// words become the positional arguments.
struct Parser {
  Command& c;
  Args positional;

  Error Parse(const Args& in) {
    size_t i = 0;
    while (i < in.size()) {
      const std::string& s = in[i++];
      if (s.size() < 2 || s[0] != '-') {
        positional.push_back(s);
        continue;
      }
      if (s[1] == '-') {
        if (s.size() == 2) {
          positional.insert(positional.end(), in.begin() + static_cast<long>(i), in.end());
          return Error();
        }
        if (Error e = Long(s, in, &i)) return e;
      } else {
        std::string shorthands = s.substr(1);
        while (!shorthands.empty()) {
          if (Error e = Short(&shorthands, in, &i)) return e;
        }
      }
    }
    return Error();
  }

  Error Long(const std::string& s, const Args& in, size_t* i) {
    std::string name = s.substr(2);
    if (name.empty() || name[0] == '-' || name[0] == '=') return Error::New("bad flag syntax: " + s);
    size_t eq = name.find('=');
    std::optional<std::string> inline_value;
    if (eq != std::string::npos) {
      inline_value = name.substr(eq + 1);
      name = name.substr(0, eq);
    }
    Flag* f = c.Lookup(name);
    if (f == nullptr) {
      if (name == "help") return ErrHelp();
      return Error::New("unknown flag: --" + name);
    }
    std::string value;
    if (inline_value) {
      value = *inline_value;
    } else if (f->IsBool()) {
      value = "true";
    } else if (*i < in.size()) {
      value = in[(*i)++];
    } else {
      return Error::New("flag needs an argument: " + s);
    }
    return SetFlag(f, value);
  }

  Error Short(std::string* shorthands, const Args& in, size_t* i) {
    std::string all = *shorthands;
    char ch = all[0];
    *shorthands = all.substr(1);
    Flag* f = c.LookupShort(ch);
    if (f == nullptr) {
      if (ch == 'h') return ErrHelp();
      return Error::New("unknown shorthand flag: " + QuoteChar(ch) + " in -" + all);
    }
    std::string value;
    if (all.size() > 2 && all[1] == '=') {
      value = all.substr(2);
      shorthands->clear();
    } else if (f->IsBool()) {
      value = "true";
    } else if (all.size() > 1) {
      value = all.substr(1);
      shorthands->clear();
    } else if (*i < in.size()) {
      value = in[(*i)++];
    } else {
      return Error::New("flag needs an argument: " + QuoteChar(ch) + " in -" + all);
    }
    return SetFlag(f, value);
  }
};

Command* FindCommand(Command& root, const Args& args, Args* rest, Error* err) {
  Command* c = &root;
  Args inner = args;
  for (;;) {
    Args words = StripFlags(inner, *c);
    if (words.empty()) break;
    Command* next = nullptr;
    for (const auto& sub : c->Children()) {
      if (sub->Name() == words[0]) {
        next = sub.get();
        break;
      }
    }
    if (next == nullptr) break;
    inner = ArgsMinusFirst(inner, words[0], *c);
    c = next;
  }
  *rest = inner;
  *err = c->args ? Error() : LegacyArgs(*c, StripFlags(inner, *c));
  return c;
}

struct Runner {
  static Execution Run(Command& cmd, const Args& args) {
    Execution ex;
    ex.cmd = &cmd;
    cmd.InitDefaultHelpFlag();
    cmd.InitDefaultVersionFlag();
    Parser p{cmd, {}};
    if (Error e = p.Parse(args)) {
      ex.err = e;
      return ex;
    }
    if (cmd.help_asked_) {
      ex.err = ErrHelp();
      return ex;
    }
    if (!cmd.version.empty() && cmd.version_asked_) {
      cmd.Out() << cmd.Name() << " version " << cmd.version << "\n";
      return ex;
    }
    if (!cmd.Runnable()) {
      ex.err = ErrHelp();
      return ex;
    }
    if (cmd.args) {
      if (Error e = cmd.args(cmd, p.positional)) {
        ex.err = e;
        return ex;
      }
    }
    if (cmd.hook) {
      ex.exit_code = cmd.hook(cmd, p.positional);
      return ex;
    }
    ex.err = cmd.run(cmd, p.positional);
    return ex;
  }
};

Execution Execute(Command& root, const Args& args, std::istream& in, std::ostream& out, std::ostream& err) {
  root.in_ = &in;
  root.out_ = &out;
  root.err_ = &err;
  if (!root.children_.empty()) {
    if (root.help_command == nullptr) AddHelpCommand(root);
    bool have_completion = false;
    for (const auto& c : root.children_) have_completion |= c->Name() == "completion";
    if (!have_completion) AddCompletionCommand(root);
  }

  Args rest;
  Error find_err;
  Command* cmd = FindCommand(root, args, &rest, &find_err);
  if (find_err) {
    if (!cmd->silence) {
      err << "Error: " << find_err.Text() << "\n";
      err << "Run '" << cmd->CommandPath() << " --help' for usage.\n";
    }
    return Execution{cmd, find_err, std::nullopt};
  }

  Execution ex = Runner::Run(*cmd, rest);
  if (ex.exit_code || !ex.err) return ex;
  if (Is(ex.err, ErrHelp())) {
    out << cmd->HelpString();
    ex.err = Error();
    return ex;
  }
  if (!cmd->silence && !root.silence) err << "Error: " << ex.err.Text() << "\n";
  if (!cmd->silence && !root.silence) err << cmd->UsageString() << "\n";
  return ex;
}

}  // namespace nuv::cli
