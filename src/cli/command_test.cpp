// The parser on small trees: flag syntax, command search, reporting.
#include "cli/command.h"

#include <gtest/gtest.h>

#include <sstream>

#include "cli/entry.h"
#include "cli/root.h"

namespace nuv::cli {
namespace {

struct Ran {
  Execution ex;
  std::string out, err;
  std::vector<std::string> args;  // the positional arguments the handler saw
  bool all = false, dry_run = false;
  std::string name;
};

// root "app" with "get" (flags --all, -n/--dry-run, --name string, at most 1
// arg), "quiet" (silenced), and "grp" holding "leaf".
std::unique_ptr<Command> Tree(Ran* r) {
  auto root = std::make_unique<Command>("app", "An app");
  root->version = "v1.0.0";
  auto get = std::make_unique<Command>("get [thing]", "Get a thing");
  get->Flag("all", 0, "everything", &r->all);
  get->Flag("dry-run", 'n', "pretend", &r->dry_run);
  get->Flag("name", 0, "the name", &r->name);
  get->args = MaximumNArgs(1);
  get->run = [r](Command&, const Args& a) {
    r->args = a;
    return Error();
  };
  root->Add(std::move(get));
  auto quiet = std::make_unique<Command>("quiet", "Fails quietly");
  quiet->silence = true;
  quiet->run = [](Command&, const Args&) { return Error::New("boom"); };
  root->Add(std::move(quiet));
  auto grp = std::make_unique<Command>("grp", "A group");
  auto leaf = std::make_unique<Command>("leaf", "A leaf");
  leaf->hook = [](Command&, const Args&) { return 2; };
  grp->Add(std::move(leaf));
  root->Add(std::move(grp));
  return root;
}

Ran Exec(std::vector<std::string> args) {
  Ran r;
  auto root = Tree(&r);
  std::istringstream in;
  std::ostringstream out, err;
  r.ex = Execute(*root, args, in, out, err);
  r.out = out.str();
  r.err = err.str();
  return r;
}

TEST(ParserTest, FlagSyntax) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> positional;
  };
  for (const Case& c : std::vector<Case>{
           {{"get", "--all", "x"}, {"x"}},
           {{"get", "x", "--name", "-v"}, {"x"}},  // a string flag takes the next word, whatever it is
           {{"get", "--name=a=b"}, {}},
           {{"get", "-n", "--", "--all"}, {"--all"}},
           {{"get", "-n=false"}, {}},
           {{"--all", "get"}, {}},  // a word after an unknown long flag is its value during the search
       }) {
    Ran r = Exec(c.args);
    if (c.args[0] == "--all") {
      EXPECT_EQ(r.ex.err.Text(), "unknown flag: --all");
      continue;
    }
    EXPECT_FALSE(r.ex.err) << r.ex.err.Text();
    EXPECT_EQ(r.args, c.positional) << c.args[1];
  }
}

TEST(ParserTest, FlagValuesReachTheBoundFields) {
  struct Options {
    bool all = false, dry = false, keep = true;
    std::string name, scope = "user";
  } o;
  auto root = std::make_unique<Command>("app", "");
  auto get = std::make_unique<Command>("get", "g");
  get->Flag("all", 0, "", &o.all);
  get->Flag("dry-run", 'n', "", &o.dry);
  get->Flag("keep", 0, "", &o.keep);
  get->Flag("name", 0, "", &o.name);
  get->Flag("scope", 's', "", &o.scope);
  bool ran = false;
  get->run = [&](Command&, const Args&) {
    ran = true;
    return Error();
  };
  root->Add(std::move(get));
  std::istringstream in;
  std::ostringstream out, err;
  EXPECT_FALSE(Execute(*root, {"get", "--all=t", "-n", "--keep=false", "--name", "x y"}, in, out, err).err);
  EXPECT_TRUE(ran);
  EXPECT_TRUE(o.all);
  EXPECT_TRUE(o.dry);
  EXPECT_FALSE(o.keep);
  EXPECT_EQ(o.name, "x y");
  EXPECT_EQ(o.scope, "user");  // not given: the field keeps its value

  // The declared values are the defaults the flag table shows.
  Command* cmd = root->Children()[0].get();
  EXPECT_EQ(cmd->Lookup("all")->default_value, "false");
  EXPECT_EQ(cmd->Lookup("keep")->default_value, "true");
  EXPECT_EQ(cmd->Lookup("name")->default_value, "");
  EXPECT_EQ(cmd->Lookup("scope")->default_value, "user");
  EXPECT_EQ(cmd->LookupShort('s'), cmd->Lookup("scope"));
}

TEST(ParserTest, FlagErrorsHaveTheParserTexts) {
  struct Case {
    std::vector<std::string> args;
    std::string text;
  };
  for (const Case& c : std::vector<Case>{
           {{"get", "--bogus"}, "unknown flag: --bogus"},
           {{"get", "-x"}, "unknown shorthand flag: 'x' in -x"},
           {{"get", "-nx"}, "unknown shorthand flag: 'x' in -x"},
           {{"get", "--name"}, "flag needs an argument: --name"},
           {{"get", "--all=maybe"},
            "invalid argument \"maybe\" for \"--all\" flag: strconv.ParseBool: parsing \"maybe\": invalid syntax"},
           {{"get", "-n=2"},
            "invalid argument \"2\" for \"-n, --dry-run\" flag: strconv.ParseBool: parsing \"2\": invalid syntax"},
           {{"get", "---x"}, "bad flag syntax: ---x"},
           {{"get", "a", "b"}, "accepts at most 1 arg(s), received 2"},
           {{"get", "--version"}, "unknown flag: --version"},  // only the root has --version
       }) {
    Ran r = Exec(c.args);
    EXPECT_EQ(r.ex.err.Text(), c.text) << c.args[1];
    // Not silenced: the error line, the usage text and a blank line.
    EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1), "Error: " + c.text + "\n");
    EXPECT_NE(r.err.find("Usage:\n  app get [thing] [flags]\n"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.substr(r.err.size() - 2), "\n\n");
    EXPECT_EQ(r.out, "");
  }
}

TEST(ParserTest, SilencedCommandReportsNothing) {
  for (auto args : std::vector<std::vector<std::string>>{{"quiet"}, {"quiet", "--bogus"}}) {
    Ran r = Exec(args);
    EXPECT_TRUE(r.ex.err);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "");
  }
}

TEST(ParserTest, UnknownCommandAtTheRoot) {
  Ran r = Exec({"gte"});
  EXPECT_EQ(r.ex.err.Text(), "unknown command \"gte\" for \"app\"\n\nDid you mean this?\n\tget\n\tgrp\n");
  EXPECT_EQ(r.err, "Error: " + r.ex.err.Text() + "\nRun 'app --help' for usage.\n");
  r = Exec({"zzzzzz"});
  EXPECT_EQ(r.err, "Error: unknown command \"zzzzzz\" for \"app\"\nRun 'app --help' for usage.\n");
}

TEST(ParserTest, GroupsAndHooks) {
  Ran r = Exec({"grp", "leaf", "extra"});
  ASSERT_TRUE(r.ex.exit_code.has_value());
  EXPECT_EQ(*r.ex.exit_code, 2);
  EXPECT_EQ(r.err + r.out, "");
  // A group without a subcommand, or with an unknown one, shows its help.
  for (auto args : std::vector<std::vector<std::string>>{{"grp"}, {"grp", "nope"}}) {
    r = Exec(args);
    EXPECT_FALSE(r.ex.err);
    EXPECT_EQ(
        r.out,
        "A group\n\nUsage:\n  app grp [command]\n\nAvailable Commands:\n  leaf        A leaf\n\nFlags:\n"
        "  -h, --help   help for grp\n\nUse \"app grp [command] --help\" for more information about a command.\n");
  }
}

TEST(ParserTest, HelpAndVersion) {
  Ran r = Exec({"--version"});
  EXPECT_EQ(r.out, "app version v1.0.0\n");
  r = Exec({"-v"});
  EXPECT_EQ(r.out, "app version v1.0.0\n");
  r = Exec({"get", "-h", "--all"});
  EXPECT_EQ(r.out,
            "Get a thing\n\nUsage:\n  app get [thing] [flags]\n\nFlags:\n"
            "      --all           everything\n"
            "  -n, --dry-run       pretend\n"
            "  -h, --help          help for get\n"
            "      --name string   the name\n");
  EXPECT_EQ(r.out, Exec({"help", "get"}).out);
  r = Exec({"help", "nope"});
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err.substr(0, r.err.find('\n')), "Unknown help topic [`nope`]");
}

TEST(ParserTest, CompletionScriptsCoverTheTree) {
  for (const char* shell : {"bash", "zsh", "fish"}) {
    Ran r = Exec({"completion", shell});
    ASSERT_FALSE(r.ex.err) << shell;
    for (const char* word : {"get", "quiet", "grp", "leaf", "dry-run", "name", "completion", "help"}) {
      EXPECT_NE(r.out.find(word), std::string::npos) << shell << " lacks " << word;
    }
  }
  EXPECT_EQ(Exec({"completion", "zsh", "--no-descriptions"}).out.find("Get a thing"), std::string::npos);
  EXPECT_NE(Exec({"completion", "fish"}).out.find("Get a thing"), std::string::npos);
}

// The real tree's texts.
std::string Help(const std::vector<std::string>& args) {
  auto root = NewRootCommand();
  std::istringstream in;
  std::ostringstream out, err;
  Execute(*root, args, in, out, err);
  return out.str();
}

TEST(RootTreeTest, RootHelp) {
  EXPECT_EQ(Help({}), R"(Orvane NUV CLI — install and manage the NUV toolkit

Usage:
  nuv [command]

Available Commands:
  completion              Generate the autocompletion script for the specified shell
  doctor                  Diagnose installation health
  go-lint                 Lint Go files against Orvane coding conventions (deterministic subset)
  help                    Help about any command
  hook                    Built-in Claude Code hook handlers
  init                    Set up nuv: clone repo, optionally symlink skills and register MCP
  kit                     Check a nuv kit (the repo nuv installs) before publishing it
  link-skills             Select and symlink NUV skill groups and workflows to ~/.claude/
  orvane-test             Enable or disable the opt-in orvane-test MCP server (darwin/arm64)
  register-go-lint        Register the Orvane Go lint PostToolUse fix-signal hook in ~/.claude/settings.json (POSIX only)
  register-mcp            Re-register the nuv MCP server in ~/.claude.json (POSIX only)
  register-spec-context   Register the Orvane spec-context PreToolUse hook in ~/.claude/settings.json (POSIX only)
  rules                   Manage the Orvane Go judgment-rules file link for Claude Code
  unlink-skills           Remove NUV skill and workflow symlinks from ~/.claude/
  unregister-spec-context Remove the Orvane spec-context PreToolUse hook from ~/.claude/settings.json
  update                  Update the nuv CLI, pull latest NUV content, and refresh links
  upgrade                 Replace the running nuv binary with the latest release
  version                 Print binary, kit, and Go versions

Flags:
  -h, --help      help for nuv
  -v, --version   version for nuv

Use "nuv [command] --help" for more information about a command.
)");
  EXPECT_EQ(Help({"help"}), Help({}));
  EXPECT_EQ(Help({"--help", "init"}), Help({}));  // the flag comes first: the root's help
}

TEST(RootTreeTest, CommandHelpTexts) {
  EXPECT_EQ(Help({"link-skills", "--help"}), R"(Select and symlink NUV skill groups and workflows to ~/.claude/

Usage:
  nuv link-skills [flags]

Flags:
      --groups string   comma-separated skill group IDs to link (or "all"); skips the interactive prompt
  -h, --help            help for link-skills
      --json            machine-readable output
)");
  EXPECT_EQ(Help({"go-lint", "-h"}), R"(Lint Go files against Orvane coding conventions (deterministic subset)

Usage:
  nuv go-lint [files...] [flags]

Flags:
      --diff string     lint .go files changed in a git range (touched lines from -U0 hunks)
      --exit-code       exit 1 when block-tier findings exist (CI gating)
      --format string   output format: text (the default), json, sarif, github, checkstyle or codeclimate
  -h, --help            help for go-lint
      --json            machine-readable output
)");
  EXPECT_EQ(Help({"rules"}), R"(Manage the Orvane Go judgment-rules file link for Claude Code

Usage:
  nuv rules [command]

Available Commands:
  install     Symlink the judgment-rules doc into .claude/rules/ (user or project scope)
  remove      Remove the judgment-rules symlink (user and current project scope)

Flags:
  -h, --help   help for rules

Use "nuv rules [command] --help" for more information about a command.
)");
  EXPECT_EQ(Help({"help", "orvane-test", "install"}),
            R"(Register orvane-test in ~/.claude/.mcp.json and scaffold test.yaml to edit

Usage:
  nuv orvane-test install [flags]

Flags:
      --from-file string   seed test.yaml from this path (QE's shared file) instead of scaffolding the template
  -h, --help               help for install
)");
  EXPECT_EQ(Help({"hook", "guard", "--help"}), R"(PreToolUse edit-guard handler (reads event JSON from stdin)

Usage:
  nuv hook guard [flags]

Flags:
  -h, --help   help for guard
)");
}

}  // namespace
}  // namespace nuv::cli

namespace nuv::cli {
namespace {

TEST(NotifierGateTest, OnlyTheLiteralFirstArgumentCounts) {
  struct Case {
    std::vector<std::string> args;
    bool hook;
  };
  for (const Case& c : std::vector<Case>{{{}, false},
                                         {{"hook", "guard"}, true},
                                         {{"hook"}, true},
                                         {{"go-lint", "x.go"}, true},
                                         {{"kit", "check"}, true},
                                         {{"kits"}, false},
                                         {{"--json", "go-lint"}, false},
                                         {{"help", "hook"}, false},
                                         {{"version"}, false},
                                         {{"--version"}, false},
                                         {{"hooks"}, false}}) {
    EXPECT_EQ(isHookCommand(c.args), c.hook) << (c.args.empty() ? "(none)" : c.args[0]);
  }
}

}  // namespace
}  // namespace nuv::cli
