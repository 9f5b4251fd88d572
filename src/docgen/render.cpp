#include "docgen/render.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>

#include "base/text.h"
#include "docgen/command_docs.h"

namespace nuv::docgen {

using cli::Command;
using cli::Flag;

namespace {

// One block of the shared text markup (see command_docs.h).
struct Block {
  enum Kind { kText, kItem, kCode, kHeading } kind;
  std::string text;  // code blocks: lines joined with '\n'
};

std::vector<Block> Blocks(const std::string& markup) {
  std::vector<Block> out;
  std::string para;
  auto flush = [&] {
    if (!para.empty()) out.push_back({Block::kText, para});
    para.clear();
  };
  for (const std::string& line : text::Split(markup, "\n")) {
    if (line.empty()) {
      flush();
    } else if (line[0] == '\t') {
      flush();
      if (!out.empty() && out.back().kind == Block::kCode) {
        out.back().text += "\n" + line.substr(1);
      } else {
        out.push_back({Block::kCode, line.substr(1)});
      }
    } else if (text::HasPrefix(line, "- ")) {
      flush();
      out.push_back({Block::kItem, line.substr(2)});
    } else if (text::HasPrefix(line, "#### ")) {
      flush();
      out.push_back({Block::kHeading, line.substr(5)});
    } else {
      para += (para.empty() ? "" : " ") + line;
    }
  }
  flush();
  return out;
}

// Escapes one character run for roff, without any font changes.
std::string RoffChars(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      if (c == '\\') {
        out += "\\e";
      } else if (c == '-') {
        out += "\\-";
      } else {
        out += static_cast<char>(c);
      }
      ++i;
      continue;
    }
    size_t size = 1;
    char32_t r = text::DecodeRune(s, i, &size);
    i += size;
    if (r == U'\u2014') {
      out += "\\(em";
    } else if (r == U'\u2192') {
      out += "\\(->";
    } else {
      char buf[16];
      std::snprintf(buf, sizeof buf, "\\[u%04X]", static_cast<unsigned>(r));
      out += buf;
    }
  }
  return out;
}

// A line that roff would take as a request starts with a zero-width escape.
std::string RoffLine(const std::string& line) {
  if (!line.empty() && (line[0] == '.' || line[0] == '\'')) return "\\&" + line;
  return line;
}

std::string Bold(const std::string& s) { return "\\fB" + RoffChars(s) + "\\fR"; }

std::string DefaultOf(const Flag& f) { return f.IsBool() ? f.default_value : "\"" + f.default_value + "\""; }

std::vector<const Flag*> SortedFlags(const Command& cmd) {
  std::vector<const Flag*> flags;
  for (const Flag& f : cmd.Flags()) flags.push_back(&f);
  std::sort(flags.begin(), flags.end(), [](const Flag* a, const Flag* b) { return a->name < b->name; });
  return flags;
}

std::vector<Command*> Subcommands(const Command& cmd) {
  std::vector<Command*> subs;
  for (Command* c : cmd.Sorted()) {
    if (c->IsAvailable()) subs.push_back(c);
  }
  return subs;
}

std::vector<std::string> SynopsisLines(Command& cmd) {
  std::vector<std::string> lines;
  if (cmd.Runnable()) lines.push_back(cmd.UseLine());
  if (cmd.HasAvailableSubCommands()) lines.push_back(cmd.CommandPath() + " [command]");
  return lines;
}

std::string Description(const Command& cmd, const CommandDoc& doc) {
  if (!doc.description.empty()) return doc.description;
  return cmd.long_help.empty() ? cmd.short_help : cmd.long_help;
}

// The see-also list: parent, subcommands, then the entry's own, without repeats.
std::vector<Command*> SeeAlso(Command& cmd, const CommandDoc& doc, const std::map<std::string, Command*>& by_path) {
  std::vector<Command*> out;
  std::set<Command*> seen{&cmd};
  auto add = [&](Command* c) {
    if (c != nullptr && seen.insert(c).second) out.push_back(c);
  };
  add(cmd.Parent());
  for (Command* c : Subcommands(cmd)) add(c);
  for (const std::string& p : doc.see_also) add(by_path.at(p));
  return out;
}

const DocItem& Lookup(const std::vector<DocItem>& items, const std::string& term) {
  return *std::find_if(items.begin(), items.end(), [&](const DocItem& i) { return i.term == term; });
}

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// ---- man ----

std::string RoffBlocks(const std::string& markup) {
  std::string out;
  for (const Block& b : Blocks(markup)) {
    switch (b.kind) {
      case Block::kText: out += ".PP\n" + RoffLine(Roff(b.text)) + "\n"; break;
      case Block::kItem: out += ".IP \\(bu 2\n" + RoffLine(Roff(b.text)) + "\n"; break;
      case Block::kHeading: out += ".SS " + RoffChars(b.text) + "\n"; break;
      case Block::kCode:
        out += ".PP\n.RS 4\n.nf\n";
        for (const std::string& line : text::Split(b.text, "\n")) out += RoffLine(RoffChars(line)) + "\n";
        out += ".fi\n.RE\n";
        break;
    }
  }
  return out;
}

std::string ManPage(Command& cmd, const CommandDoc& doc, const std::map<std::string, Command*>& by_path) {
  const std::string name = PageName(cmd);
  std::string m;
  m += ".TH \"" + RoffChars(Upper(name)) + "\" \"1\" \"\" \"nuv\" \"nuv manual\"\n";
  m += ".SH NAME\n" + RoffChars(name) + " \\- " + RoffChars(cmd.short_help) + "\n";

  m += ".SH SYNOPSIS\n";
  for (const std::string& line : SynopsisLines(cmd)) {
    const std::string path = cmd.CommandPath();
    m += ".PP\n" + Bold(path) + RoffChars(line.substr(path.size())) + "\n";
  }

  m += ".SH DESCRIPTION\n" + RoffBlocks(Description(cmd, doc));

  std::vector<Command*> subs = Subcommands(cmd);
  if (!subs.empty()) {
    m += ".SH COMMANDS\n";
    for (Command* c : subs) {
      m += ".TP\n" + Bold(c->Name()) + "\n" + RoffChars(c->short_help) + "\nSee \\fB" + RoffChars(PageName(*c)) +
           "\\fR(1).\n";
    }
  }

  m += ".SH OPTIONS\n";
  for (const Flag* f : SortedFlags(cmd)) {
    std::string head = f->shorthand ? Bold(std::string("-") + f->shorthand) + ", " : "";
    head += Bold("--" + f->name);
    if (!f->IsBool()) head += " \\fIstring\\fR";
    m += ".TP\n" + head + "\n" + RoffLine(RoffChars(f->usage)) + "\n.br\nDefault: " + Bold(DefaultOf(*f)) + ".\n";
  }

  m += ".SH EXIT STATUS\n";
  for (const DocItem& e : doc.exit_status) m += ".TP\n" + Bold(e.term) + "\n" + RoffLine(Roff(e.text)) + "\n";

  if (!doc.files.empty()) {
    m += ".SH FILES\n";
    for (const std::string& f : doc.files) {
      m += ".TP\n\\fI" + RoffChars(f) + "\\fR\n" + RoffLine(Roff(Lookup(DocFiles(), f).text)) + "\n";
    }
  }
  if (!doc.environment.empty()) {
    m += ".SH ENVIRONMENT\n";
    for (const std::string& v : doc.environment) {
      m += ".TP\n" + Bold(v) + "\n" + RoffLine(Roff(Lookup(DocEnvironment(), v).text)) + "\n";
    }
  }

  std::vector<Command*> see = SeeAlso(cmd, doc, by_path);
  if (!see.empty()) {
    m += ".SH SEE ALSO\n";
    for (size_t i = 0; i < see.size(); ++i) {
      m += ".BR " + RoffChars(PageName(*see[i])) + " (1)" + (i + 1 < see.size() ? "," : "") + "\n";
    }
  }
  return m;
}

// ---- Markdown ----

// Escapes '<', '>' and '|' outside `code` spans, so paths such as <repo>
// are not taken for HTML and table cells stay whole.
std::string MdText(const std::string& s) {
  std::string out;
  bool code = false;
  for (char c : s) {
    if (c == '`') code = !code;
    if (!code && (c == '<' || c == '>' || c == '|')) out += '\\';
    out += c;
  }
  return out;
}

std::string MdBlocks(const std::string& markup) {
  std::string out;
  Block::Kind prev = Block::kText;
  bool first = true;
  for (const Block& b : Blocks(markup)) {
    if (!first && !(b.kind == Block::kItem && prev == Block::kItem)) out += "\n";
    first = false;
    prev = b.kind;
    switch (b.kind) {
      case Block::kText: out += MdText(b.text) + "\n"; break;
      case Block::kItem: out += "- " + MdText(b.text) + "\n"; break;
      case Block::kHeading: out += "#### " + MdText(b.text) + "\n"; break;
      case Block::kCode: out += "```sh\n" + b.text + "\n```\n"; break;
    }
  }
  return out;
}

std::string MdLink(const Command& c) { return "[`" + c.CommandPath() + "`](" + PageName(c) + ".md)"; }

std::string MarkdownPage(Command& cmd, const CommandDoc& doc, const std::map<std::string, Command*>& by_path) {
  std::string m = "# " + cmd.CommandPath() + "\n\n" + MdText(cmd.short_help) + "\n\n";
  m += "## Synopsis\n\n```\n";
  for (const std::string& line : SynopsisLines(cmd)) m += line + "\n";
  m += "```\n\n## Description\n\n" + MdBlocks(Description(cmd, doc));

  std::vector<Command*> subs = Subcommands(cmd);
  if (!subs.empty()) {
    m += "\n## Commands\n\n| Command | Description |\n|---|---|\n";
    for (Command* c : subs) m += "| " + MdLink(*c) + " | " + MdText(c->short_help) + " |\n";
  }

  m += "\n## Flags\n\n| Flag | Type | Default | Description |\n|---|---|---|---|\n";
  for (const Flag* f : SortedFlags(cmd)) {
    std::string head = f->shorthand ? "`-" + std::string(1, f->shorthand) + "`, " : "";
    head += "`--" + f->name + "`";
    m += "| " + head + " | " + (f->IsBool() ? "bool" : "string") + " | `" + DefaultOf(*f) + "` | " + MdText(f->usage) +
         " |\n";
  }

  m += "\n## Exit status\n\n| Status | Meaning |\n|---|---|\n";
  for (const DocItem& e : doc.exit_status) m += "| " + e.term + " | " + MdText(e.text) + " |\n";

  if (!doc.files.empty()) {
    m += "\n## Files\n\n";
    for (const std::string& f : doc.files) m += "- `" + f + "`: " + MdText(Lookup(DocFiles(), f).text) + "\n";
  }
  if (!doc.environment.empty()) {
    m += "\n## Environment\n\n";
    for (const std::string& v : doc.environment) {
      m += "- `" + v + "`: " + MdText(Lookup(DocEnvironment(), v).text) + "\n";
    }
  }

  std::vector<Command*> see = SeeAlso(cmd, doc, by_path);
  if (!see.empty()) {
    m += "\n## See also\n\n";
    for (Command* c : see) m += "- " + MdLink(*c) + ": " + MdText(c->short_help) + "\n";
  }
  return m;
}

void Walk(Command& cmd, std::vector<Command*>* out) {
  if (!cmd.IsAvailable()) return;
  cmd.InitDefaultHelpFlag();
  cmd.InitDefaultVersionFlag();
  out->push_back(&cmd);
  for (Command* c : cmd.Sorted()) Walk(*c, out);
}

bool Known(const std::vector<DocItem>& items, const std::string& term) {
  return std::any_of(items.begin(), items.end(), [&](const DocItem& i) { return i.term == term; });
}

}  // namespace

std::string PageName(const Command& cmd) {
  std::string name = cmd.CommandPath();
  std::replace(name.begin(), name.end(), ' ', '-');
  return name;
}

std::string Roff(const std::string& s) {
  std::string out;
  std::vector<std::string> parts = text::Split(s, "`");
  for (size_t i = 0; i < parts.size(); ++i) out += i % 2 == 1 ? Bold(parts[i]) : RoffChars(parts[i]);
  return out;
}

Result<std::vector<Page>> Pages(Command& root) {
  if (root.help_command == nullptr) cli::AddHelpCommand(root);
  bool have_completion = false;
  for (const auto& c : root.Children()) have_completion |= c->Name() == "completion";
  if (!have_completion) cli::AddCompletionCommand(root);

  std::vector<Command*> commands;
  Walk(root, &commands);
  std::map<std::string, Command*> by_path;
  for (Command* c : commands) by_path[c->CommandPath()] = c;

  std::map<std::string, const CommandDoc*> docs;
  for (const CommandDoc& d : CommandDocs()) {
    if (by_path.count(d.path) == 0) return Error::New("reference entry for unknown command " + text::Quote(d.path));
    if (!docs.emplace(d.path, &d).second) return Error::New("two reference entries for " + text::Quote(d.path));
    if (d.exit_status.empty()) return Error::New(d.path + ": no exit status");
    for (const std::string& f : d.files) {
      if (!Known(DocFiles(), f)) return Error::New(d.path + ": unknown file " + text::Quote(f));
    }
    for (const std::string& v : d.environment) {
      if (!Known(DocEnvironment(), v)) return Error::New(d.path + ": unknown variable " + text::Quote(v));
    }
    for (const std::string& p : d.see_also) {
      if (by_path.count(p) == 0) return Error::New(d.path + ": see-also names unknown command " + text::Quote(p));
    }
  }

  std::vector<Page> man;
  std::vector<Page> md;
  for (const auto& [path, cmd] : by_path) {
    auto it = docs.find(path);
    if (it == docs.end())
      return Error::New("no reference entry for " + text::Quote(path) + " in docgen/command_docs.cpp");
    man.push_back({"man/" + PageName(*cmd) + ".1", ManPage(*cmd, *it->second, by_path)});
    md.push_back({"docs/reference/" + PageName(*cmd) + ".md", MarkdownPage(*cmd, *it->second, by_path)});
  }
  man.insert(man.end(), md.begin(), md.end());
  return man;
}

}  // namespace nuv::docgen
