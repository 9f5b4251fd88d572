#include "cli/root.h"

#include <memory>
#include <string>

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

// Each adapter below owns the record its command's flags are bound to; the
// run function holds it, so it lives as long as the command.

void AddInit(Command& root) {
  Command* c = Sub(root, "init [path]", "Set up nuv: clone repo, optionally symlink skills and register MCP");
  struct Flags {
    install::InitOptions opts;
    bool json = false;  // accepted and ignored: init prints text
  };
  auto f = std::make_shared<Flags>();
  c->args = MaximumNArgs(1);
  c->Flag("yes", 0, kYesHelp, &f->opts.yes);
  c->Flag("project-parent", 0, "Orvane project parent directory", &f->opts.project_parent);
  c->Flag("link-skills", 0, "symlink NUV skills and workflows to ~/.claude/", &f->opts.link_skills);
  c->Flag("register-mcp", 0, "register MCP server in ~/.claude.json", &f->opts.register_mcp);
  c->Flag("json", 0, kJSONHelp, &f->json);
  c->run = [f](Command& cmd, const Args& args) {
    f->opts.path = args.empty() ? "" : args[0];
    return RunInit(StreamsOf(cmd), f->opts);
  };
}

void AddDoctor(Command& root) {
  Command* c = Sub(root, "doctor", "Diagnose installation health");
  struct Flags {
    install::DoctorOptions opts;
    bool json = false;
  };
  auto f = std::make_shared<Flags>();
  c->Flag("fix", 0, "repair hook entries, skill and rules links and the MCP entry offline, then check", &f->opts.fix);
  c->Flag("json", 0, kJSONHelp, &f->json);
  c->run = [f](Command& cmd, const Args&) { return RunDoctor(StreamsOf(cmd), f->opts, f->json); };
}

void AddUpdate(Command& root) {
  Command* c = Sub(root, "update", "Update the nuv CLI, pull latest NUV content, and refresh links", true);
  auto opts = std::make_shared<install::UpdateOptions>();
  c->Flag("yes", 'y', kYesHelp, &opts->yes);
  c->Flag("check", 0, "check for updates without installing or pulling", &opts->check);
  c->Flag("json", 0, kJSONHelp, &opts->json);
  c->run = [opts](Command& cmd, const Args&) { return RunUpdate(StreamsOf(cmd), *opts); };
}

void AddUpgrade(Command& root) {
  Command* c = Sub(root, "upgrade", "Replace the running nuv binary with the latest release");
  auto opts = std::make_shared<install::UpgradeOptions>();
  c->Flag("check-only", 0, "report whether a newer release exists", &opts->check_only);
  c->Flag("json", 0, kJSONHelp, &opts->json);
  c->run = [opts](Command& cmd, const Args&) { return RunUpgrade(StreamsOf(cmd), *opts); };
}

void AddVersion(Command& root) {
  Command* c = Sub(root, "version", "Print binary, kit, and Go versions");
  auto json = std::make_shared<bool>(false);
  c->Flag("json", 0, kJSONHelp, json.get());
  c->run = [json](Command& cmd, const Args&) { return RunVersions(StreamsOf(cmd), *json); };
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
  auto opts = std::make_shared<install::LinkSkillsOptions>();
  c->Flag("json", 0, kJSONHelp, &opts->json);
  c->Flag("groups", 0, "comma-separated skill group IDs to link (or \"all\"); skips the interactive prompt",
          &opts->groups);
  c->run = [opts](Command& cmd, const Args&) { return RunLinkSkills(StreamsOf(cmd), *opts); };
  Command* u = Sub(root, "unlink-skills", "Remove NUV skill and workflow symlinks from ~/.claude/");
  auto json = std::make_shared<bool>(false);
  u->Flag("json", 0, kJSONHelp, json.get());
  u->run = [json](Command& cmd, const Args&) { return RunUnlinkSkills(StreamsOf(cmd), *json); };
}

void AddRegisterMCP(Command& root) {
  Command* c = Sub(root, "register-mcp", "Re-register the nuv MCP server in ~/.claude.json (POSIX only)", true);
  struct Flags {
    bool json = false;
    bool force = false;
  };
  auto f = std::make_shared<Flags>();
  c->Flag("json", 0, kJSONHelp, &f->json);
  c->Flag("force", 0, "bypass detector; unconditionally re-register", &f->force);
  c->run = [f](Command& cmd, const Args&) { return RunRegisterMCP(StreamsOf(cmd), f->json, f->force); };
}

void AddGoLint(Command& root) {
  Command* r =
      Sub(root, "register-go-lint",
          "Register the Orvane Go lint PostToolUse fix-signal hook in ~/.claude/settings.json (POSIX only)", true);
  auto json = std::make_shared<bool>(false);
  r->Flag("json", 0, kJSONHelp, json.get());
  r->run = [json](Command& cmd, const Args&) { return RunRegisterGoLint(StreamsOf(cmd), *json); };

  Command* c =
      Sub(root, "go-lint [files...]", "Lint Go files against Orvane coding conventions (deterministic subset)", true);
  auto f = std::make_shared<GoLintFlags>();
  c->Flag("json", 0, kJSONHelp, &f->json);
  c->Flag("format", 0, "output format: text (the default), json, sarif, github, checkstyle or codeclimate", &f->format);
  c->Flag("diff", 0, "lint .go files changed in a git range (touched lines from -U0 hunks)", &f->lint.diff);
  c->Flag("exit-code", 0, "exit 1 when block-tier findings exist (CI gating)", &f->exit_code);
  c->run = [f](Command& cmd, const Args& args) {
    f->lint.files = args;
    return RunGoLint(StreamsOf(cmd), *f);
  };
}

void AddRules(Command& root) {
  Command* rules = Sub(root, "rules", "Manage the Orvane Go judgment-rules file link for Claude Code");
  Command* install =
      Sub(*rules, "install", "Symlink the judgment-rules doc into .claude/rules/ (user or project scope)", true);
  auto scope = std::make_shared<std::string>();
  install->Flag("scope", 0, "link scope: user (~/.claude/rules) or project (<git-root>/.claude/rules)", scope.get());
  install->run = [scope](Command& cmd, const Args&) { return RunRulesInstall(StreamsOf(cmd), *scope); };
  Sub(*rules, "remove", "Remove the judgment-rules symlink (user and current project scope)", true)->run =
      [](Command& cmd, const Args&) { return RunRulesRemove(StreamsOf(cmd)); };
}

void AddOrvaneTest(Command& root) {
  Command* group = Sub(root, "orvane-test", "Enable or disable the opt-in orvane-test MCP server (darwin/arm64)");
  Command* install =
      Sub(*group, "install", "Register orvane-test in ~/.claude/.mcp.json and scaffold test.yaml to edit", true);
  auto from_file = std::make_shared<std::string>();
  install->Flag("from-file", 0, "seed test.yaml from this path (QE's shared file) instead of scaffolding the template",
                from_file.get());
  install->run = [from_file](Command& cmd, const Args&) { return RunOrvaneTestInstall(StreamsOf(cmd), *from_file); };
  Command* uninstall = Sub(*group, "uninstall", "Remove orvane-test and shred test.yaml (--keep retains it)", true);
  auto keep = std::make_shared<bool>(false);
  uninstall->Flag("keep", 0, "retain api-test/env/test.yaml instead of shredding it", keep.get());
  uninstall->run = [keep](Command& cmd, const Args&) { return RunOrvaneTestUninstall(StreamsOf(cmd), *keep); };
}

void AddKit(Command& root) {
  Command* kit = Sub(root, "kit", "Check a nuv kit (the repo nuv installs) before publishing it");
  Command* check = Sub(*kit, "check [dir]",
                       "Check a kit as nuv reads it: markers, skill groups, skills, specs and settings files", true);
  check->args = MaximumNArgs(1);
  auto json = std::make_shared<bool>(false);
  check->Flag("json", 0, kJSONHelp, json.get());
  check->run = [json](Command& cmd, const Args& args) {
    return RunKitCheck(StreamsOf(cmd), *json, args.empty() ? "" : args[0]);
  };
}

void AddSpecContext(Command& root) {
  Command* r = Sub(root, "register-spec-context",
                   "Register the Orvane spec-context PreToolUse hook in ~/.claude/settings.json (POSIX only)", true);
  auto json = std::make_shared<bool>(false);
  r->Flag("json", 0, kJSONHelp, json.get());
  r->run = [json](Command& cmd, const Args&) { return RunRegisterSpecContext(StreamsOf(cmd), *json); };
  Command* u = Sub(root, "unregister-spec-context",
                   "Remove the Orvane spec-context PreToolUse hook from ~/.claude/settings.json", true);
  auto unregister_json = std::make_shared<bool>(false);
  u->Flag("json", 0, kJSONHelp, unregister_json.get());
  u->run = [unregister_json](Command& cmd, const Args&) {
    return RunUnregisterSpecContext(StreamsOf(cmd), *unregister_json);
  };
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
