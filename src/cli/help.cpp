// Help and usage texts, and the built-in `help` command.
#include <algorithm>

#include "base/text.h"
#include "cli/command.h"

namespace nuv::cli {

namespace {

std::string TrimTrailingSpace(const std::string& s) {
  size_t end = s.size();
  while (end > 0 && (s[end - 1] == ' ' || s[end - 1] == '\n' || s[end - 1] == '\t' || s[end - 1] == '\r' ||
                     s[end - 1] == '\v' || s[end - 1] == '\f')) {
    --end;
  }
  return s.substr(0, end);
}

std::string Pad(const std::string& s, size_t width) {
  return s.size() >= width ? s : s + std::string(width - s.size(), ' ');
}

// "[`a` `b`]": a list of words as a help topic is reported.
std::string TopicList(const Args& args) {
  std::string out = "[";
  for (size_t i = 0; i < args.size(); ++i) {
    if (i > 0) out += " ";
    bool plain = args[i].find('`') == std::string::npos && text::ValidUTF8(args[i]);
    for (unsigned char ch : args[i]) plain = plain && (ch >= 0x20 || ch == '\t') && ch != 0x7f;
    out += plain ? "`" + args[i] + "`" : text::Quote(args[i]);
  }
  return out + "]";
}

}  // namespace

std::string FlagUsages(const std::vector<Flag>& flags) {
  std::vector<const Flag*> sorted;
  for (const auto& f : flags) sorted.push_back(&f);
  std::sort(sorted.begin(), sorted.end(), [](const Flag* a, const Flag* b) { return a->name < b->name; });

  std::vector<std::string> heads;
  size_t width = 0;
  for (const Flag* f : sorted) {
    std::string head = f->shorthand ? std::string("  -") + f->shorthand + ", --" + f->name : "      --" + f->name;
    if (!f->IsBool()) head += " string";
    width = std::max(width, head.size());
    heads.push_back(head);
  }
  std::string out;
  for (size_t i = 0; i < sorted.size(); ++i) {
    std::string usage = sorted[i]->usage;
    std::string indent = "\n" + std::string(width + 3, ' ');
    size_t pos = 0;
    while ((pos = usage.find('\n', pos)) != std::string::npos) {
      usage.replace(pos, 1, indent);
      pos += indent.size();
    }
    out += Pad(heads[i], width) + "   " + usage + "\n";
  }
  return out;
}

std::string Command::UsageString() {
  std::string s = "Usage:";
  bool subs = HasAvailableSubCommands();
  if (Runnable()) s += "\n  " + UseLine();
  if (subs) s += "\n  " + CommandPath() + " [command]";
  if (subs) {
    s += "\n\nAvailable Commands:";
    size_t pad = std::max<size_t>(11, max_name_len_);
    for (Command* c : Sorted()) {
      if (c->IsAvailable() || c->Name() == "help") s += "\n  " + Pad(c->Name(), pad) + " " + c->short_help;
    }
  }
  if (!flags_.empty()) s += "\n\nFlags:\n" + TrimTrailingSpace(FlagUsages(flags_));
  if (subs) s += "\n\nUse \"" + CommandPath() + " [command] --help\" for more information about a command.";
  return s + "\n";
}

std::string Command::HelpString() {
  std::string s;
  const std::string& about = long_help.empty() ? short_help : long_help;
  if (!about.empty()) s += TrimTrailingSpace(about) + "\n\n";
  if (Runnable() || !children_.empty()) s += UsageString();
  return s;
}

void AddHelpCommand(Command& root) {
  auto help = std::make_unique<Command>("help [command]", "Help about any command");
  help->long_help = "Help provides help for any command in the application.\nSimply type " + root.Name() +
                    " help [path to command] for full details.";
  help->run = [](Command& c, const Args& args) {
    Command& r = c.Root();
    Args rest;
    Error err;
    Command* target = FindCommand(r, args, &rest, &err);
    if (target == nullptr || err) {
      c.Err() << "Unknown help topic " << TopicList(args) << "\n";
      c.Err() << r.UsageString();
    } else {
      target->InitDefaultHelpFlag();
      target->InitDefaultVersionFlag();
      c.Out() << target->HelpString();
    }
    return Error();
  };
  root.help_command = root.Add(std::move(help));
}

}  // namespace nuv::cli
