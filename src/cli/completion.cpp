// The built-in `completion` command: bash, zsh and fish scripts generated
// from the command tree. The scripts are static: they know every command
// path, its subcommands and its flags, and never call the program back.
#include <algorithm>
#include <functional>
#include <sstream>

#include "cli/command.h"

namespace nuv::cli {

namespace {

struct Node {
  std::string path;                // "nuv hook"
  std::vector<Command*> subs;      // available subcommands (and help), by name
  std::vector<const Flag*> flags;  // by name
};

std::vector<Node> Collect(Command& root) {
  std::vector<Node> nodes;
  std::function<void(Command&)> walk = [&](Command& c) {
    c.InitDefaultHelpFlag();
    c.InitDefaultVersionFlag();
    Node n;
    n.path = c.CommandPath();
    for (Command* s : c.Sorted()) {
      if (s->IsAvailable() || s->Name() == "help") n.subs.push_back(s);
    }
    for (const Flag& f : c.Flags()) n.flags.push_back(&f);
    std::sort(n.flags.begin(), n.flags.end(), [](const Flag* a, const Flag* b) { return a->name < b->name; });
    nodes.push_back(n);
    for (Command* s : n.subs) walk(*s);
  };
  walk(root);
  return nodes;
}

// A word for a single-quoted shell string.
std::string SingleQuoted(const std::string& s) {
  std::string out = "'";
  for (char ch : s) out += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
  return out + "'";
}

std::string Fn(const std::string& root) {
  std::string f = "_" + root;
  for (char& ch : f) {
    if (ch == '-') ch = '_';
  }
  return f;
}

// The shell loop shared by bash and zsh: walk the words typed so far and
// keep the longest known command path; words that are flags, or values of
// string flags, are skipped.
std::string PathCases(const std::vector<Node>& nodes) {
  std::string out;
  for (size_t i = 1; i < nodes.size(); ++i) out += (i > 1 ? "|" : "") + std::string("\"") + nodes[i].path + "\"";
  return out;
}

std::string StringFlagWords(const std::vector<Node>& nodes) {
  std::string out;
  for (const Node& n : nodes) {
    for (const Flag* f : n.flags) {
      if (!f->IsBool() && out.find("--" + f->name + "|") == std::string::npos) out += "--" + f->name + "|";
    }
  }
  if (!out.empty()) out.pop_back();
  return out;
}

std::string Bash(Command& root, const std::vector<Node>& nodes) {
  std::string name = root.Name(), fn = Fn(name);
  std::ostringstream o;
  o << "# bash completion for " << name << "                                  -*- shell-script -*-\n\n"
    << fn << "()\n{\n"
    << "    local cur prev path i w words\n"
    << "    cur=\"${COMP_WORDS[COMP_CWORD]}\"\n"
    << "    prev=\"\"\n"
    << "    [[ ${COMP_CWORD} -gt 0 ]] && prev=\"${COMP_WORDS[COMP_CWORD-1]}\"\n"
    << "    path=\"" << name << "\"\n"
    << "    for ((i = 1; i < COMP_CWORD; i++)); do\n"
    << "        w=\"${COMP_WORDS[i]}\"\n"
    << "        case \"$w\" in\n"
    << "            -*) continue ;;\n"
    << "        esac\n"
    << "        case \"${path} ${w}\" in\n"
    << "            " << PathCases(nodes) << ") path=\"${path} ${w}\" ;;\n"
    << "        esac\n"
    << "    done\n";
  std::string sflags = StringFlagWords(nodes);
  if (!sflags.empty()) {
    o << "    case \"$prev\" in\n"
      << "        " << sflags << ") COMPREPLY=(); return 0 ;;\n"
      << "    esac\n";
  }
  o << "    case \"$path\" in\n";
  for (const Node& n : nodes) {
    std::string words;
    for (Command* s : n.subs) words += s->Name() + " ";
    for (const Flag* f : n.flags) {
      words += "--" + f->name + " ";
      if (f->shorthand) words += std::string("-") + f->shorthand + " ";
    }
    if (!words.empty()) words.pop_back();
    o << "        \"" << n.path << "\") words=\"" << words << "\" ;;\n";
  }
  o << "        *) words=\"\" ;;\n"
    << "    esac\n"
    << "    COMPREPLY=($(compgen -W \"${words}\" -- \"${cur}\"))\n"
    << "    return 0\n"
    << "}\n\n"
    << "complete -o default -F " << fn << " " << name << "\n";
  return o.str();
}

std::string ZshEntry(const std::string& word, const std::string& desc, bool descriptions) {
  std::string w;
  for (char ch : word) {
    if (ch == ':') w += '\\';
    w += ch;
  }
  return SingleQuoted(descriptions ? w + ":" + desc : w);
}

std::string Zsh(Command& root, const std::vector<Node>& nodes, bool descriptions) {
  std::string name = root.Name(), fn = Fn(name);
  std::ostringstream o;
  o << "#compdef " << name << "\n"
    << "compdef " << fn << " " << name << "\n\n"
    << "# zsh completion for " << name << "                                  -*- shell-script -*-\n\n"
    << fn << "()\n{\n"
    << "    local path=\"" << name << "\" w i\n"
    << "    local -a cmds flags\n"
    << "    for ((i = 2; i < CURRENT; i++)); do\n"
    << "        w=\"${words[i]}\"\n"
    << "        case \"$w\" in\n"
    << "            -*) continue ;;\n"
    << "        esac\n"
    << "        case \"${path} ${w}\" in\n"
    << "            " << PathCases(nodes) << ") path=\"${path} ${w}\" ;;\n"
    << "        esac\n"
    << "    done\n";
  std::string sflags = StringFlagWords(nodes);
  if (!sflags.empty()) {
    o << "    case \"${words[CURRENT-1]}\" in\n"
      << "        " << sflags << ") _files; return ;;\n"
      << "    esac\n";
  }
  o << "    case \"$path\" in\n";
  for (const Node& n : nodes) {
    o << "        \"" << n.path << "\")\n            cmds=(";
    for (Command* s : n.subs) o << " " << ZshEntry(s->Name(), s->short_help, descriptions);
    o << " )\n            flags=(";
    for (const Flag* f : n.flags) {
      o << " " << ZshEntry("--" + f->name, f->usage, descriptions);
      if (f->shorthand) o << " " << ZshEntry(std::string("-") + f->shorthand, f->usage, descriptions);
    }
    o << " )\n            ;;\n";
  }
  o << "    esac\n"
    << "    if [[ \"${words[CURRENT]}\" == -* ]]; then\n"
    << "        _describe -t flags 'flags' flags\n"
    << "    elif (( ${#cmds} > 0 )); then\n"
    << "        _describe -t commands 'commands' cmds\n"
    << "    else\n"
    << "        _files\n"
    << "    fi\n"
    << "}\n\n"
    << "if [ \"$funcstack[1]\" = \"" << fn << "\" ]; then\n"
    << "    " << fn << " \"$@\"\n"
    << "fi\n";
  return o.str();
}

std::string Fish(Command& root, const std::vector<Node>& nodes, bool descriptions) {
  std::string name = root.Name(), fn = "_" + Fn(name) + "_path";
  std::ostringstream o;
  o << "# fish completion for " << name << "                                  -*- shell-script -*-\n\n"
    << "set -g " << fn << "s";
  for (size_t i = 1; i < nodes.size(); ++i) o << " " << SingleQuoted(nodes[i].path);
  o << "\n\n"
    << "function " << fn << "\n"
    << "    set -l tokens (commandline -opc)\n"
    << "    set -l path " << name << "\n"
    << "    for t in $tokens[2..-1]\n"
    << "        if string match -q -- '-*' $t\n"
    << "            continue\n"
    << "        end\n"
    << "        if contains -- \"$path $t\" $" << fn << "s\n"
    << "            set path \"$path $t\"\n"
    << "        end\n"
    << "    end\n"
    << "    echo $path\n"
    << "end\n\n";
  for (const Node& n : nodes) {
    std::string cond = SingleQuoted("test (" + fn + ") = \"" + n.path + "\"");
    for (Command* s : n.subs) {
      o << "complete -c " << name << " -f -n " << cond << " -a " << SingleQuoted(s->Name());
      if (descriptions) o << " -d " << SingleQuoted(s->short_help);
      o << "\n";
    }
    for (const Flag* f : n.flags) {
      o << "complete -c " << name << " -n " << cond;
      if (f->shorthand) o << " -s " << f->shorthand;
      o << " -l " << f->name;
      if (!f->IsBool()) o << " -r";
      if (descriptions) o << " -d " << SingleQuoted(f->usage);
      o << "\n";
    }
  }
  return o.str();
}

std::unique_ptr<Command> ShellCommand(const std::string& shell, const std::string& long_help) {
  auto c = std::make_unique<Command>(shell, "Generate the autocompletion script for " + shell);
  c->long_help = long_help;
  c->args = NoArgs();
  auto no_descriptions = std::make_shared<bool>(false);
  c->Flag("no-descriptions", 0, "disable completion descriptions", no_descriptions.get());
  c->run = [shell, no_descriptions](Command& cmd, const Args&) {
    Command& root = cmd.Root();
    std::vector<Node> nodes = Collect(root);
    bool descriptions = !*no_descriptions;
    if (shell == "bash") cmd.Out() << Bash(root, nodes);
    if (shell == "zsh") cmd.Out() << Zsh(root, nodes, descriptions);
    if (shell == "fish") cmd.Out() << Fish(root, nodes, descriptions);
    return Error();
  };
  return c;
}

}  // namespace

void AddCompletionCommand(Command& root) {
  const std::string n = root.Name();
  auto completion =
      std::make_unique<Command>("completion", "Generate the autocompletion script for the specified shell");
  completion->long_help = "Generate the autocompletion script for " + n +
                          " for the specified shell.\n"
                          "See each sub-command's help for details on how to use the generated script.\n";
  completion->args = NoArgs();

  auto bash = ShellCommand("bash",
                           "Generate the autocompletion script for the bash shell.\n\n"
                           "This script depends on the 'bash-completion' package.\n"
                           "If it is not installed already, you can install it via your OS's package manager.\n\n"
                           "To load completions in your current shell session:\n\n"
                           "\tsource <(" +
                               n +
                               " completion bash)\n\n"
                               "To load completions for every new session, execute once:\n\n"
                               "#### Linux:\n\n"
                               "\t" +
                               n + " completion bash > /etc/bash_completion.d/" + n +
                               "\n\n"
                               "#### macOS:\n\n"
                               "\t" +
                               n + " completion bash > $(brew --prefix)/etc/bash_completion.d/" + n +
                               "\n\n"
                               "You will need to start a new shell for this setup to take effect.\n");
  bash->disable_flags_in_use_line = true;
  auto zsh = ShellCommand("zsh",
                          "Generate the autocompletion script for the zsh shell.\n\n"
                          "If shell completion is not already enabled in your environment you will need\n"
                          "to enable it.  You can execute the following once:\n\n"
                          "\techo \"autoload -U compinit; compinit\" >> ~/.zshrc\n\n"
                          "To load completions in your current shell session:\n\n"
                          "\tsource <(" +
                              n +
                              " completion zsh)\n\n"
                              "To load completions for every new session, execute once:\n\n"
                              "#### Linux:\n\n"
                              "\t" +
                              n + " completion zsh > \"${fpath[1]}/_" + n +
                              "\"\n\n"
                              "#### macOS:\n\n"
                              "\t" +
                              n + " completion zsh > $(brew --prefix)/share/zsh/site-functions/_" + n +
                              "\n\n"
                              "You will need to start a new shell for this setup to take effect.\n");
  auto fish = ShellCommand("fish",
                           "Generate the autocompletion script for the fish shell.\n\n"
                           "To load completions in your current shell session:\n\n"
                           "\t" +
                               n +
                               " completion fish | source\n\n"
                               "To load completions for every new session, execute once:\n\n"
                               "\t" +
                               n + " completion fish > ~/.config/fish/completions/" + n +
                               ".fish\n\n"
                               "You will need to start a new shell for this setup to take effect.\n");
  completion->Add(std::move(bash));
  completion->Add(std::move(zsh));
  completion->Add(std::move(fish));
  root.Add(std::move(completion));
}

}  // namespace nuv::cli
