#include "cli/root.h"

#include "build_info.h"
#include "cli/handlers.h"
#include "hooks/table.h"

namespace nuv::cli {

namespace {

const char kJSONHelp[] = "machine-readable output";
const char kYesHelp[] = "skip interactive prompts";

IO StreamsOf(Command& c) { return IO{c.In(), c.Out(), c.Err()}; }

Command* Sub(Command& parent, const std::string& use, const std::string& short_help, bool silenced = false) {
  auto c = std::make_unique<Command>(use, short_help);
  c->silence = silenced;
  return parent.Add(std::move(c));
}

void AddInit(Command& root) {
  Command* c = Sub(root, "init [path]", "Set up nuv: clone repo, optionally symlink skills and register MCP");
  c->args = MaximumNArgs(1);
  c->BoolFlag("yes", 0, kYesHelp);
  c->StringFlag("project-parent", "Orvane project parent directory");
  c->BoolFlag("link-skills", 0, "symlink NUV skills and workflows to ~/.claude/");
  c->BoolFlag("register-mcp", 0, "register MCP server in ~/.claude.json");
  c->BoolFlag("json", 0, kJSONHelp);
  c->run = [](Command& cmd, const Args& args) {
    InitFlags f;
    f.path = args.empty() ? "" : args[0];
    f.project_parent = cmd.GetString("project-parent");
    f.yes = cmd.GetBool("yes");
    f.link_skills = cmd.GetBool("link-skills");
    f.register_mcp = cmd.GetBool("register-mcp");
    f.json = cmd.GetBool("json");
    return RunInit(StreamsOf(cmd), f);
  };
}

void AddDoctor(Command& root) {
  Command* c = Sub(root, "doctor", "Diagnose installation health");
  c->BoolFlag("fix", 0, "repair hook entries, skill and rules links and the MCP entry offline, then check");
  c->BoolFlag("json", 0, kJSONHelp);
  c->run = [](Command& cmd, const Args&) { return RunDoctor(StreamsOf(cmd), cmd.GetBool("json"), cmd.GetBool("fix")); };
}

void AddUpdate(Command& root) {
  Command* c = Sub(root, "update", "Update the nuv CLI, pull latest NUV content, and refresh links", true);
  c->BoolFlag("yes", 'y', kYesHelp);
  c->BoolFlag("check", 0, "check for updates without installing or pulling");
  c->BoolFlag("json", 0, kJSONHelp);
  c->run = [](Command& cmd, const Args&) {
    return RunUpdate(StreamsOf(cmd),
                     {.yes = cmd.GetBool("yes"), .check = cmd.GetBool("check"), .json = cmd.GetBool("json")});
  };
}

void AddUpgrade(Command& root) {
  Command* c = Sub(root, "upgrade", "Replace the running nuv binary with the latest release");
  c->BoolFlag("check-only", 0, "report whether a newer release exists");
  c->BoolFlag("json", 0, kJSONHelp);
  c->run = [](Command& cmd, const Args&) {
    return RunUpgrade(StreamsOf(cmd), {.check_only = cmd.GetBool("check-only"), .json = cmd.GetBool("json")});
  };
}

void AddVersion(Command& root) {
  Command* c = Sub(root, "version", "Print binary, kit, and Go versions");
  c->BoolFlag("json", 0, kJSONHelp);
  c->run = [](Command& cmd, const Args&) { return RunVersions(StreamsOf(cmd), cmd.GetBool("json")); };
}

void AddHook(Command& root) {
  Command* hook = Sub(root, "hook", "Built-in Claude Code hook handlers");
  for (const hooks::Hook& h : hooks::kHooks) {
    Sub(*hook, h.name, h.help)->hook = [run = h.run](Command& cmd, const Args&) {
      return run({.in = &cmd.In(), .out = &cmd.Out(), .err = &cmd.Err()});
    };
  }
}

void AddLinkSkills(Command& root) {
  Command* c = Sub(root, "link-skills", "Select and symlink NUV skill groups and workflows to ~/.claude/");
  c->BoolFlag("json", 0, kJSONHelp);
  c->StringFlag("groups", "comma-separated skill group IDs to link (or \"all\"); skips the interactive prompt");
  c->run = [](Command& cmd, const Args&) {
    return RunLinkSkills(StreamsOf(cmd), cmd.GetBool("json"), cmd.GetString("groups"));
  };
  Command* u = Sub(root, "unlink-skills", "Remove NUV skill and workflow symlinks from ~/.claude/");
  u->BoolFlag("json", 0, kJSONHelp);
  u->run = [](Command& cmd, const Args&) { return RunUnlinkSkills(StreamsOf(cmd), cmd.GetBool("json")); };
}

void AddRegisterMCP(Command& root) {
  Command* c = Sub(root, "register-mcp", "Re-register the nuv MCP server in ~/.claude.json (POSIX only)", true);
  c->BoolFlag("json", 0, kJSONHelp);
  c->BoolFlag("force", 0, "bypass detector; unconditionally re-register");
  c->run = [](Command& cmd, const Args&) {
    return RunRegisterMCP(StreamsOf(cmd), cmd.GetBool("json"), cmd.GetBool("force"));
  };
}

void AddGoLint(Command& root) {
  Command* r =
      Sub(root, "register-go-lint",
          "Register the Orvane Go lint PostToolUse fix-signal hook in ~/.claude/settings.json (POSIX only)", true);
  r->BoolFlag("json", 0, kJSONHelp);
  r->run = [](Command& cmd, const Args&) { return RunRegisterGoLint(StreamsOf(cmd), cmd.GetBool("json")); };

  Command* c =
      Sub(root, "go-lint [files...]", "Lint Go files against Orvane coding conventions (deterministic subset)", true);
  c->BoolFlag("json", 0, kJSONHelp);
  c->StringFlag("format", "output format: text (the default), json, sarif, github, checkstyle or codeclimate");
  c->StringFlag("diff", "lint .go files changed in a git range (touched lines from -U0 hunks)");
  c->BoolFlag("exit-code", 0, "exit 1 when block-tier findings exist (CI gating)");
  c->run = [](Command& cmd, const Args& args) {
    return RunGoLint(StreamsOf(cmd), cmd.GetBool("json"), cmd.GetString("format"), cmd.GetString("diff"),
                     cmd.GetBool("exit-code"), args);
  };
}

void AddRules(Command& root) {
  Command* rules = Sub(root, "rules", "Manage the Orvane Go judgment-rules file link for Claude Code");
  Command* install =
      Sub(*rules, "install", "Symlink the judgment-rules doc into .claude/rules/ (user or project scope)", true);
  install->StringFlag("scope", "link scope: user (~/.claude/rules) or project (<git-root>/.claude/rules)");
  install->run = [](Command& cmd, const Args&) { return RunRulesInstall(StreamsOf(cmd), cmd.GetString("scope")); };
  Sub(*rules, "remove", "Remove the judgment-rules symlink (user and current project scope)", true)->run =
      [](Command& cmd, const Args&) { return RunRulesRemove(StreamsOf(cmd)); };
}

void AddOrvaneTest(Command& root) {
  Command* group = Sub(root, "orvane-test", "Enable or disable the opt-in orvane-test MCP server (darwin/arm64)");
  Command* install =
      Sub(*group, "install", "Register orvane-test in ~/.claude/.mcp.json and scaffold test.yaml to edit", true);
  install->StringFlag("from-file",
                      "seed test.yaml from this path (QE's shared file) instead of scaffolding the template");
  install->run = [](Command& cmd, const Args&) {
    return RunOrvaneTestInstall(StreamsOf(cmd), cmd.GetString("from-file"));
  };
  Command* uninstall = Sub(*group, "uninstall", "Remove orvane-test and shred test.yaml (--keep retains it)", true);
  uninstall->BoolFlag("keep", 0, "retain api-test/env/test.yaml instead of shredding it");
  uninstall->run = [](Command& cmd, const Args&) {
    return RunOrvaneTestUninstall(StreamsOf(cmd), cmd.GetBool("keep"));
  };
}

void AddKit(Command& root) {
  Command* kit = Sub(root, "kit", "Check a nuv kit (the repo nuv installs) before publishing it");
  Command* check = Sub(*kit, "check [dir]",
                       "Check a kit as nuv reads it: markers, skill groups, skills, specs and settings files", true);
  check->args = MaximumNArgs(1);
  check->BoolFlag("json", 0, kJSONHelp);
  check->run = [](Command& cmd, const Args& args) {
    return RunKitCheck(StreamsOf(cmd), cmd.GetBool("json"), args.empty() ? "" : args[0]);
  };
}

void AddSpecContext(Command& root) {
  Command* r = Sub(root, "register-spec-context",
                   "Register the Orvane spec-context PreToolUse hook in ~/.claude/settings.json (POSIX only)", true);
  r->BoolFlag("json", 0, kJSONHelp);
  r->run = [](Command& cmd, const Args&) { return RunRegisterSpecContext(StreamsOf(cmd), cmd.GetBool("json")); };
  Command* u = Sub(root, "unregister-spec-context",
                   "Remove the Orvane spec-context PreToolUse hook from ~/.claude/settings.json", true);
  u->BoolFlag("json", 0, kJSONHelp);
  u->run = [](Command& cmd, const Args&) { return RunUnregisterSpecContext(StreamsOf(cmd), cmd.GetBool("json")); };
}

}  // namespace

std::unique_ptr<Command> NewRootCommand() {
  auto root = std::make_unique<Command>("nuv", "Orvane NUV CLI — install and manage the NUV toolkit");
  root->version = build::kVersion;
  // Subcommands in the order they are added; help lists them by name.
  AddInit(*root);
  AddDoctor(*root);
  AddUpdate(*root);
  AddUpgrade(*root);
  AddVersion(*root);
  AddHook(*root);
  AddLinkSkills(*root);  // link-skills, unlink-skills
  AddRegisterMCP(*root);
  AddGoLint(*root);  // register-go-lint, go-lint
  AddRules(*root);
  AddOrvaneTest(*root);
  AddSpecContext(*root);  // register-spec-context, unregister-spec-context
  AddKit(*root);
  return root;
}

}  // namespace nuv::cli
