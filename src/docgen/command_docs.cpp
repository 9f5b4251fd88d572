#include "docgen/command_docs.h"

namespace nuv::docgen {

namespace {

// Files, by the term the commands use for them.
const char kConfig[] = "~/.config/orvane-nuv/config.json";
const char kUpdateLock[] = "~/.config/orvane-nuv/update.lock";
const char kReleaseCache[] = "~/.cache/orvane-nuv/release-check.json";
const char kMarkers[] = "~/.cache/nuv-hooks/";
const char kRepo[] = "~/.claude/nuv/";
const char kClaudeJSON[] = "~/.claude.json";
const char kSettings[] = "~/.claude/settings.json";
const char kMCPJSON[] = "~/.claude/.mcp.json";
const char kSkills[] = "~/.claude/skills/";
const char kWorkflows[] = "~/.claude/workflows/";
const char kUserRules[] = "~/.claude/rules/orvane-go.md";
const char kProjectRules[] = "<git-root>/.claude/rules/orvane-go.md";
const char kExclude[] = "<git-root>/.git/info/exclude";
const char kGroups[] = "<repo>/.claude/skill-groups.json";
const char kSpecHooks[] = "<repo>/nuv-mcp/spec-hooks.json";
const char kGolintRules[] = "<repo>/nuv-mcp/golint-rules.json";
const char kAllowlist[] = "<repo>/edit-guard-allowlist.json";
const char kSpecs[] = "<repo>/nuv-mcp/wiki/specs/_global/";
const char kRulesDoc[] = "<repo>/docs/orvane-go-judgment-rules.md";
const char kTestYAML[] = "<repo>/api-test/env/test.yaml";
const char kProjectSettings[] = ".claude/settings.json";
const char kManaged[] = "/etc/claude-code/managed-settings.json";

// Environment variables.
const char kNoNotifier[] = "NO_NUV_UPDATE_NOTIFIER";
const char kRegistryURL[] = "NUV_REGISTRY_URL";
const char kNoLock[] = "NUV_INSTALL_NO_LOCK";
const char kTmpdir[] = "TMPDIR";
const char kGolintDisable[] = "NUV_GOLINT_DISABLE";
const char kSpecOff[] = "NUV_SPEC_CONTEXT_OFF";
const char kHome[] = "HOME";
const char kPath[] = "PATH";
const char kXDGCache[] = "XDG_CACHE_HOME";
const char kHTTPSProxy[] = "HTTPS_PROXY";
const char kHTTPProxy[] = "HTTP_PROXY";
const char kNoProxy[] = "NO_PROXY";
const char kCertFile[] = "SSL_CERT_FILE";
const char kCertDir[] = "SSL_CERT_DIR";

const char kFailStatus[] =
    "The command failed. The parser prints `Error:` and the error, then the usage text, and the "
    "error is printed once more as a plain line, all on standard error.";
const char kSilencedFailStatus[] = "The command failed; the error is printed once on standard error.";

std::vector<DocItem> Ordinary(const std::string& ok) { return {{"0", ok}, {"1", kFailStatus}}; }

std::vector<DocItem> Silenced(const std::string& ok) { return {{"0", ok}, {"1", kSilencedFailStatus}}; }

std::vector<DocItem> Group() {
  return {{"0", "Help was printed, also when the word after the group names no subcommand."},
          {"1", "An unknown flag was given; the parser reports it on standard error."}};
}

std::vector<DocItem> Registration(const std::string& ok) {
  return {{"0", ok},
          {"1",
           "The registration failed. The failure is reported on standard output like a success: one line "
           "of text, or with `--json` one JSON line whose `status` is `error`."}};
}

// Every command except the hooks, go-lint and kit runs the release notifier first.
std::vector<std::string> NotifierEnv(std::vector<std::string> more = {}) {
  std::vector<std::string> env = {kHome,      kNoNotifier, kRegistryURL, kHTTPSProxy,
                                  kHTTPProxy, kNoProxy,    kCertFile,    kCertDir};
  env.insert(env.end(), more.begin(), more.end());
  return env;
}

std::vector<CommandDoc> Build() {
  std::vector<CommandDoc> d;
  d.push_back({"nuv",
               "`nuv` installs and maintains the Orvane NUV toolkit (the nuv repo: skills, workflows, convention "
               "specs, the Go rules document and an MCP server) on a developer's machine, wires it into Claude "
               "Code's configuration files, and is itself the hook handler Claude Code runs before and after "
               "tool calls.\n\n"
               "Before every command except `nuv hook ...`, `nuv go-lint` and `nuv kit ...`, nuv asks the npm registry "
               "(at most "
               "once every seven days, within half a second) whether a newer release exists and says so on "
               "standard error. Set `NO_NUV_UPDATE_NOTIFIER=1` to turn that off.\n\n"
               "Every command takes `-h`/`--help`; `nuv help <command>` prints the same text. Flags are local to "
               "their command. Boolean flags accept `--flag`, `--flag=true` and `--flag=false`; string flags "
               "accept `--flag value` and `--flag=value`; `--` ends the flags.\n\n"
               "A first install is `nuv init`; `nuv doctor` diagnoses an installation; `nuv update` keeps it "
               "current.",
               {{"0", "Help or the version was printed."},
                {"1", "An unknown command or flag was given; the parser reports it on standard error."}},
               {kConfig, kReleaseCache},
               NotifierEnv(),
               {}});
  d.push_back({"nuv init",
               "Installs the toolkit in one run: checks that `git` is available, asks for the install path "
               "(default `~/.claude/nuv`, or the `path` argument) and the directory under which your Orvane "
               "projects live, clones the nuv repo from the organisation's Git server (SSH first, then HTTPS), "
               "migrates an older (v1) install (the skill directories it replaces by links are kept in "
               "`~/.claude/skills.nuv-v1-backup-<time>/`), and checks the repo's layout (`nuv.yaml` and "
               "`nuv-mcp/wiki/`).\n\n"
               "It then optionally links the repo's skills and workflows into `~/.claude/` (`--link-skills`, or "
               "when asked), optionally registers the nuv MCP server in `~/.claude.json` (`--register-mcp`, or "
               "when asked), registers the go-lint-post and spec-context hooks in `~/.claude/settings.json`, links "
               "the Go rules document into `~/.claude/rules/`, saves the installation record and prints a "
               "summary.\n\n"
               "Questions are asked only when standard input is a terminal and `--yes` was not given; an empty "
               "answer takes the default shown in brackets. `--json` is accepted and ignored: the output is "
               "always text.",
               Ordinary("nuv is installed."),
               {kRepo, kConfig, kClaudeJSON, kSettings, kSkills, kWorkflows, kUserRules, kGroups},
               NotifierEnv({kNoLock, kTmpdir}),
               {"nuv doctor", "nuv update", "nuv link-skills", "nuv register-mcp"}});
  d.push_back({"nuv doctor",
               "Diagnoses the whole installation and changes nothing. It runs eleven checks in this order, then "
               "three of Claude Code's view of it, and prints one line per check, or with `--json` one indented JSON "
               "document (`checks`, each with "
               "`name`, `ok` and `message`, and an overall `ok`):\n\n"
               "- `repo-exists`: the nuv repo is a git clone.\n"
               "- `repo-remote`: the repo's `origin` points at the organisation's Git server.\n"
               "- `skill-symlinks`: the links in `~/.claude/skills` and `~/.claude/workflows`.\n"
               "- `mcp-registration`: `mcpServers.nuv` in `~/.claude.json`.\n"
               "- `config`: the installation record.\n"
               "- `edit-guard`: which edit-guard allowlist is in effect.\n"
               "- `stale-go-hooks`: retired PreToolUse entries in `~/.claude/settings.json`.\n"
               "- `go-lint-post-hook`: the go-lint-post entry and the fix-signal switch of `golint-rules.json`.\n"
               "- `spec-context-hook`: the spec-context entry, the session-start entry that comes with it and "
               "the switches of `spec-hooks.json`.\n"
               "- `go-rules-file`: the rules document links.\n"
               "- `orvane-test-mcp`: the optional test-runner MCP server.\n"
               "- `host-settings`: every hook entry of `~/.claude/settings.json` and of the current directory's "
               "`.claude/settings.json` and `.claude/settings.local.json`, nuv's and the user's, against the entry "
               "shape Claude Code enforces, and `disableAllHooks`; a failure names the file, the entry and the "
               "reason.\n"
               "- `managed-settings`: managed settings (`/etc/claude-code`, on macOS `/Library/Application "
               "Support/ClaudeCode`: `managed-settings.json` and `managed-settings.d/*.json`) that switch user "
               "hooks off (`allowManagedHooksOnly`, `disableAllHooks`, `strictPluginOnlyCustomization`).\n"
               "- `host-version`: `claude --version` from `PATH` (at most 5 seconds) against the releases nuv "
               "needs; below one the line fails and names what is lost. No `claude` on `PATH` passes.\n\n"
               "Several checks pass with an advisory message when an optional feature is simply not installed; "
               "only states that break something fail. `--fix` never edits an entry that is not nuv's: it names "
               "each one Claude Code refuses, and fails while it stands.",
               {{"0", "Every check passed."},
                {"1",
                 "One or more checks failed (`doctor: one or more checks failed`, reported as any failing "
                 "command is), or the report could not be written."}},
               {kConfig, kRepo, kClaudeJSON, kSettings, kProjectSettings, kManaged, kSkills, kWorkflows, kUserRules,
                kProjectRules, kSpecHooks, kGolintRules, kAllowlist},
               NotifierEnv({kPath}),
               {"nuv init", "nuv update"}});
  d.push_back({"nuv update",
               "Brings an installation up to date: offers to upgrade the CLI through npm when a newer release "
               "exists, pulls the nuv repo fast-forward (`git pull --ff-only`), re-applies the saved skill "
               "selection (new skills appear, links to deleted ones go), prints the repo's new commits, "
               "re-registers the hooks, prunes old hook markers and repairs the rules link.\n\n"
               "With `--check` it only reports whether a CLI release or new repo commits exist and changes "
               "nothing. With `--json` it prints one JSON line instead of prose. Only one update runs at a time "
               "per user: a second one fails at once, naming the lock file to delete if it is stale; a lock left "
               "by a run that is provably gone is taken over with a warning.",
               {{"0", "The installation is up to date."},
                {"1",
                 "The update failed. Without `--json` the error is printed once on standard error; with "
                 "`--json` it is the `error` member of the JSON line on standard output."}},
               {kRepo, kConfig, kUpdateLock, kSettings, kSkills, kWorkflows, kUserRules, kMarkers},
               NotifierEnv({kNoLock, kTmpdir}),
               {"nuv upgrade", "nuv doctor"}});
  d.push_back({"nuv upgrade",
               "Installs the newest release of the CLI with `npm install -g vyr-nuv-cli@latest` when the npm "
               "registry has a newer version than the running one, then points the hook entries and the rules "
               "link at the new executable. With `--check-only` it only reports whether a newer release "
               "exists. `--json` prints one JSON line.",
               Ordinary("The CLI is current, was upgraded, or the check was reported."),
               {kUserRules, kSettings},
               NotifierEnv(),
               {"nuv update", "nuv version"}});
  d.push_back({"nuv version",
               "Prints the binary version, the source revision it was built from, the C++ toolchain, the "
               "platform and the nuv repo's latest tag (`unknown` when there is none). `--json` prints one "
               "indented JSON document with the same values.",
               Ordinary("The versions were printed."),
               {kConfig, kRepo},
               NotifierEnv(),
               {"nuv upgrade"}});
  d.push_back({"nuv hook",
               "The hook handlers Claude Code runs. `nuv init` and `nuv update` register `go-lint-post`, "
               "`spec-context` and, with it, `session-start` in `~/.claude/settings.json`; `guard` is provided "
               "but never registered by nuv.\n\n"
               "Claude Code starts one hook process per tool call and writes one JSON event to its standard "
               "input. No hook ever fails a tool call through its own errors: unreadable input, missing "
               "configuration and failing child processes all end with status 0 and nothing on standard "
               "output. Hooks never run the release notifier.",
               Group(),
               {},
               {},
               {"nuv register-go-lint", "nuv register-spec-context"}});
  d.push_back({"nuv hook guard",
               "A PreToolUse edit guard for the Edit and Write tools. It reads the event on standard input and "
               "blocks the edit (status 2, explanation on standard error) when the file lies outside the git "
               "work tree of the current directory, or inside it but outside the allowlist. The allowlist is "
               "`edit-guard-allowlist.json` at the nuv repo's top or in its `.claude/` directory, or seven "
               "built-in patterns when neither exists.\n\n"
               "Outside any git work tree the guard allows everything and says so on standard error. A malformed "
               "allowlist file is reported with a warning and the built-in patterns apply. Nothing is written to "
               "standard output.",
               {{"0", "The edit is allowed, or the guard could not judge it."},
                {"2", "The edit is blocked; the reason is on standard error."}},
               {kConfig, kAllowlist},
               {kHome},
               {"nuv doctor"}});
  d.push_back({"nuv hook go-lint-post",
               "A PostToolUse handler for the Edit, Write and MultiEdit tools. When the written file is a `.go` "
               "file below the project parent directory of the installation record, it lints the file on disk "
               "and keeps the tier \"block\" only for findings on the lines just touched (every line of a file "
               "git does not track; otherwise the lines that differ from the current commit). If a block-tier "
               "finding remains, it prints the violations with their convention excerpts on standard error and "
               "exits 2, which Claude Code shows to the agent as an instruction to fix the file.\n\n"
               "The signal is on only when the nuv repo's `nuv-mcp/golint-rules.json` exists and does not set "
               "`post_fix_enabled` to false. The same violations in the same file are signalled at most three "
               "times per conversation.\n\n"
               "A file larger than 4 MiB is not linted inside the tool call: once per conversation and file, "
               "the hook answers on standard output with a PostToolUse `additionalContext` line telling the agent "
               "to run `nuv go-lint` on it, and exits 0.",
               {{"0", "Nothing to signal (or the notice for a file over 4 MiB)."},
                {"2", "Block-tier findings on touched lines; fix instructions are on standard error."}},
               {kConfig, kGolintRules, kMarkers},
               {kHome, kXDGCache, kGolintDisable},
               {"nuv go-lint", "nuv register-go-lint"}});
  d.push_back({"nuv hook spec-context",
               "A PreToolUse handler for the Bash, Edit, Write and MultiEdit tools in your service projects "
               "(below the project parent directory, outside the nuv repo and outside `<project parent>/nuv-cli`). "
               "Its functions are switched by the nuv repo's `nuv-mcp/spec-hooks.json`; without a readable, "
               "well-formed file that admits this version every function is off.\n\n"
               "For Bash commands it denies git branch names, commit messages and pushes that break the "
               "organisation's git convention, quoting the rule (at most three denials per conversation and "
               "rule). Otherwise it injects the \"must\" conventions of the matching organisation-wide spec into "
               "the agent's context, once per conversation, agent and topic.\n\n"
               "It always exits 0 and speaks through at most one JSON line on standard output: a "
               "`permissionDecision` of `deny`, or an `additionalContext` injection. It never writes to standard "
               "error. `NUV_SPEC_CONTEXT_OFF=1` switches it off.",
               {{"0", "Always, whatever the decision."}},
               {kConfig, kSpecHooks, kSpecs, kMarkers},
               {kHome, kXDGCache, kSpecOff},
               {"nuv register-spec-context", "nuv unregister-spec-context"}});
  d.push_back({"nuv hook session-start",
               "A SessionStart handler, registered with the spec-context hook for the source `compact`. When "
               "Claude Code compacts a conversation, the conventions the spec-context hook injected are "
               "summarised away; this handler makes that conversation's injection markers (of every agent and "
               "topic) count as absent, so each topic is injected again at its next matching tool call. Denial "
               "counters and other conversations are left as they are.\n\n"
               "Events of other sources, and input it cannot read, change nothing. It always exits 0 and writes "
               "nothing on standard output or standard error.",
               {{"0", "Always."}},
               {kMarkers},
               {kHome, kXDGCache},
               {"nuv hook spec-context", "nuv register-spec-context"}});
  d.push_back({"nuv link-skills",
               "Chooses which skill groups of the nuv repo (from `.claude/skill-groups.json`) are linked into "
               "`~/.claude/skills` and `~/.claude/workflows`, makes the links match that choice and saves it in "
               "the installation record. On a terminal it shows a paged picker; `--groups` gives the choice "
               "directly (comma-separated group IDs, or `all`); `--json` forbids the picker. A repo without a "
               "manifest links every skill and workflow.\n\n"
               "Only links that point into the kit are replaced or removed; anything else at a chosen name (your "
               "own link, a real directory) stays and is reported as `skipped <name>: not a link into the kit`. "
               "When the record cannot be saved the links are put back as they were.",
               Ordinary("The links match the selection."),
               {kConfig, kGroups, kSkills, kWorkflows},
               NotifierEnv(),
               {"nuv unlink-skills"}});
  d.push_back({"nuv unlink-skills",
               "Removes every link in `~/.claude/skills` and `~/.claude/workflows` that points into the nuv repo "
               "and records that skills are no longer linked. Other entries stay.",
               Ordinary("The links were removed."),
               {kConfig, kSkills, kWorkflows},
               NotifierEnv(),
               {"nuv link-skills"}});
  d.push_back({"nuv register-mcp",
               "Writes the `nuv` member of `mcpServers` in `~/.claude.json`, which makes Claude Code start the "
               "repo's MCP server through a small POSIX shell wrapper. Entries written by nuv (including older "
               "shapes) are recognised and rewritten; an entry somebody else wrote is refused unless `--force` "
               "is given. The file is changed under an advisory lock, after a timestamped backup (three kept), "
               "and replaced atomically. Refused on Windows.\n\n"
               "The result is one line on standard output: the message, or with `--json` a JSON object with "
               "`status` (`registered`, `migrated`, `forced`, `already-new`, `already-new-stale-path`, `refused`, "
               "`error` or `windows`) and `message`.",
               Registration("The entry was written or is already current."),
               {kConfig, kClaudeJSON},
               NotifierEnv({kNoLock}),
               {"nuv init", "nuv doctor"}});
  d.push_back({"nuv register-go-lint",
               "Registers `nuv hook go-lint-post` as a PostToolUse hook for Edit, Write and MultiEdit in "
               "`~/.claude/settings.json`, with the absolute path of the running executable (when npm installed "
               "it, of its per-user copy `~/.local/share/orvane-nuv/bin/nuv`, refreshed here), and removes stale "
               "entries of earlier releases. The group holds one entry per tool, each with an `if` condition "
               "(`Edit(**/*.go)`, `Write(**/*.go)`, `MultiEdit(**/*.go)`), so Claude Code starts the hook only "
               "after an edit of a Go file; releases that predate conditions run it once per edit. An executable "
               "in a temporary directory or a test binary is refused. Refused on Windows.",
               Registration("The hook is registered."),
               {kSettings},
               NotifierEnv({kNoLock, kTmpdir}),
               {"nuv hook go-lint-post", "nuv register-spec-context"}});
  d.push_back({"nuv go-lint",
               "Lints Go files against the house rules R1, R2a, R2b, R3, R4 and R5. Files named as arguments are "
               "linted whole; a directory, or `DIR/...` (`./...` for the current one), stands for every `.go` "
               "file below it, leaving out `vendor/`, `testdata/` and names starting with `.` or `_` as the Go "
               "tool does. `--diff RANGE` lints the `.go` files a git range changed and keeps the tier "
               "\"block\" only for the lines it touched (`A..B` reads files at B; a single revision or `A..` "
               "reads the working tree). Generated files and files that do not parse are skipped.\n\n"
               "The human form prints `file:line:col [rule/tier] message (convention)` per finding, or "
               "`nuv go-lint: clean`; when there are no findings but something asked for could not be linted, "
               "a line naming what was not linted instead. `--json` (or `--format json`) prints one JSON line "
               "with `version`, `findings` and `skipped`. `--format sarif` prints a SARIF 2.1.0 log for "
               "code-scanning services, `--format github` GitHub Actions workflow commands (`::error` for "
               "block, `::warning` for warn), `--format checkstyle` checkstyle XML and `--format codeclimate` "
               "a Code Climate report for GitLab's Code Quality; their paths are relative to the top of the "
               "work tree. `--json` with a different `--format` is refused. When git cannot diff the range its "
               "own reason is shown, and a shallow clone is named as the likely cause. `docs/ci.md` has CI "
               "recipes.\n\n"
               "Block-tier findings of rules listed in the repo's `golint-rules.json` `disabled_rules`, or in "
               "`NUV_GOLINT_DISABLE`, are reported as \"warn\". Problems with the range or with a file are "
               "printed on standard error; they change the exit status only with `--exit-code`. The release "
               "notifier never runs for this command, so a CI run never touches the network.",
               {{"0", "The files were linted (also when findings were printed without `--exit-code`)."},
                {"1",
                 "With `--exit-code`: at least one block-tier finding, or something to lint was not linted (a "
                 "file argument that cannot be read, a `--diff` range that is invalid, outside a work tree "
                 "or that `git diff` rejects, a changed `.go` file git shows no text for), whatever the format. Also "
                 "for an unknown `--format`, or "
                 "`--json` with a different `--format` (the error is printed on standard error)."}},
               {kConfig, kGolintRules},
               {kHome, kGolintDisable},
               {"nuv hook go-lint-post"}});
  d.push_back({"nuv kit",
               "Tools for the maintainers of a kit, the nuv repo that `nuv init` clones to every developer's "
               "machine.",
               Group(),
               {},
               {},
               {}});
  d.push_back({"nuv kit check",
               "Checks a kit the way nuv reads it, before developers' `nuv update` pulls it: the two markers "
               "(`nuv.yaml`, and `nuv-mcp/wiki/` holding a file git keeps), the skill-group manifest (JSON "
               "errors, groups naming skills that do not exist, ids and defaults), every `SKILL.md` front matter "
               "(read as YAML) and workflow summary, `spec-hooks.json`, `golint-rules.json`, the edit-guard "
               "allowlist, the convention specs (both files of each topic, the `## Conventions` section, must "
               "bullets, the prompt-injection screen, CRLF line ends, the 4096-byte cap), the rules document and "
               "the MCP entry points (present, and executable in the files and in git's index). `DIR` defaults "
               "to the installed kit.\n\n"
               "Each finding is one line, `path:line:col: severity: message` (a finding about a whole file has no "
               "line and column), then a summary line. The paths start with `DIR` as given. `--json` prints one "
               "indented JSON document with `kit`, `findings` (`path`, `line`, `col`, `severity`, `message`; "
               "`line` and `col` are 0 for a whole file), `errors`, `warnings` and `ok`. Warnings do not fail the "
               "check. The release notifier never runs "
               "for this command, so a CI run never touches the network. docs/configuration.md shows how to run "
               "it in the kit repository's CI.",
               {{"0", "No error was found (warnings may have been printed)."},
                {"1", "At least one error was found, or the command could not run."}},
               {kConfig, kGroups, kSpecHooks, kGolintRules, kAllowlist, kSpecs, kRulesDoc},
               {kHome},
               {"nuv doctor", "nuv update"}});
  d.push_back({"nuv rules",
               "Manages the link that makes the nuv repo's Go judgment-rules document "
               "(`docs/orvane-go-judgment-rules.md`) visible to Claude Code as `.claude/rules/orvane-go.md`. The "
               "link is never a copy: `nuv update` refreshes the document.",
               Group(),
               {},
               {},
               {}});
  d.push_back(
      {"nuv rules install",
       "Links the rules document as `orvane-go.md` into `~/.claude/rules/` (`--scope user`) or into "
       "`.claude/rules/` at the top of the current git work tree (`--scope project`). Without `--scope` "
       "it asks on a terminal and otherwise takes the user scope. An existing link is replaced; any "
       "other file there is left alone and reported. For the project scope the link is also added to the repository's "
       "`.git/info/exclude`, so it stays out of `git status`.",
       Silenced("The link is in place."),
       {kConfig, kRulesDoc, kUserRules, kProjectRules, kExclude},
       NotifierEnv(),
       {"nuv doctor"}});
  d.push_back({"nuv rules remove",
               "Removes the `orvane-go.md` link from `~/.claude/rules/` and from `.claude/rules/` of the current "
               "git work tree. A missing link is fine; a file there that is not a symbolic link is refused.",
               Silenced("Nothing is left to remove."),
               {kUserRules, kProjectRules, kExclude},
               NotifierEnv(),
               {}});
  d.push_back({"nuv orvane-test",
               "Switches the optional `orvane-test` MCP server (an API test runner shipped in the nuv repo) on "
               "and off. It runs only on macOS on 64-bit Arm.",
               Group(),
               {},
               {},
               {}});
  d.push_back({"nuv orvane-test install",
               "Checks the platform and the repo's `orvane-test-mcp/orvane-test-mcp` executable, creates "
               "`api-test/env/test.yaml` in the nuv repo from its template (or from `--from-file`, a file QE "
               "shares) with mode 0600, registers the server as `mcpServers.orvane-test` in `~/.claude.json` "
               "(removing it from the older `~/.claude/.mcp.json`) and tells you what to fill in.",
               Silenced("The server is registered."),
               {kConfig, kTestYAML, kClaudeJSON, kMCPJSON},
               NotifierEnv({kNoLock}),
               {"nuv doctor"}});
  d.push_back({"nuv orvane-test uninstall",
               "Removes the `orvane-test` entry from `~/.claude.json` and `~/.claude/.mcp.json` and shreds "
               "`api-test/env/test.yaml`, unless `--keep` is given.",
               Silenced("The server is unregistered."),
               {kConfig, kTestYAML, kClaudeJSON, kMCPJSON},
               NotifierEnv({kNoLock}),
               {}});
  d.push_back({"nuv register-spec-context",
               "Registers `nuv hook spec-context` as a PreToolUse hook for Bash, Edit, Write and MultiEdit in "
               "`~/.claude/settings.json`, and with it `nuv hook session-start` as a SessionStart hook for "
               "compactions, with the absolute path of the running executable (when npm installed "
               "it, of its per-user copy `~/.local/share/orvane-nuv/bin/nuv`, refreshed here). An executable in a "
               "temporary directory or a test binary is refused. Refused on Windows.",
               Registration("The hook is registered."),
               {kSettings},
               NotifierEnv({kNoLock, kTmpdir}),
               {"nuv hook spec-context", "nuv unregister-spec-context"}});
  d.push_back({"nuv unregister-spec-context",
               "Removes the spec-context PreToolUse entry and the session-start SessionStart entry from "
               "`~/.claude/settings.json`; other hooks stay.",
               Registration("The hook entry is gone."),
               {kSettings},
               NotifierEnv({kNoLock}),
               {"nuv register-spec-context"}});
  d.push_back({"nuv completion", "", Group(), {}, NotifierEnv(), {}});
  for (const char* shell : {"bash", "zsh", "fish"}) {
    d.push_back({std::string("nuv completion ") + shell,
                 "",
                 {{"0", "The script was printed on standard output."},
                  {"1", "An argument was given; the parser reports it on standard error."}},
                 {},
                 NotifierEnv(),
                 {}});
  }
  return d;
}

}  // namespace

const std::vector<CommandDoc>& CommandDocs() {
  static const std::vector<CommandDoc> kDocs = Build();
  return kDocs;
}

const std::vector<DocItem>& DocFiles() {
  static const std::vector<DocItem> kFiles = {
      {kConfig,
       "The installation record: project parent directory, repo path, install time, clone method and the "
       "skill selection. Written by `init`, `link-skills`, `unlink-skills` and `register-mcp`; read by every "
       "other command and by the hooks."},
      {kUpdateLock,
       "Exists while `nuv update` runs, holding the run's process and boot IDs; a second update fails while "
       "it is there. Removed when the run ends, also on SIGINT, SIGTERM and SIGHUP."},
      {kReleaseCache, "When the release notifier last asked the registry and what it learnt."},
      {kMarkers,
       "Hook state: per-conversation counters and markers of the hooks, one small file each (mode 0600, "
       "directory 0700). On Linux under `$XDG_CACHE_HOME` when set, on macOS under `~/Library/Caches`. "
       "`nuv update` prunes old entries."},
      {kRepo, "The default location of the nuv repo clone (`<repo>` below); the record's `repo_path` overrides it."},
      {kClaudeJSON, "Claude Code's user file: nuv writes `mcpServers.nuv` and `mcpServers.orvane-test` there."},
      {kSettings, "Claude Code's settings: nuv writes its two hook entries under `hooks`."},
      {kMCPJSON, "An older location of the `orvane-test` entry, from which nuv removes it."},
      {kSkills, "Links to the repo's skill directories."},
      {kWorkflows, "Links to the repo's workflow `.js` files."},
      {kUserRules, "Link to the repo's Go judgment-rules document, for the user scope."},
      {kProjectRules, "Link to the Go judgment-rules document, for one project."},
      {kExclude, "Keeps the project-scope rules link out of `git status`."},
      {kGroups, "The skill-group manifest. See docs/configuration.md."},
      {kSpecHooks, "Switches of the spec-context hook. See docs/configuration.md."},
      {kGolintRules, "The Go lint fix-signal switch and disabled rules. See docs/configuration.md."},
      {kAllowlist,
       "The edit guard's allowlist (also read from `<repo>/.claude/edit-guard-allowlist.json`). See "
       "docs/configuration.md."},
      {kSpecs, "The organisation-wide convention specs the spec-context hook quotes and injects."},
      {kRulesDoc, "The Go judgment-rules document that `nuv rules install` links."},
      {kTestYAML, "Settings of the orvane-test MCP server (a QE login and API keys), mode 0600."},
      {kProjectSettings, "Claude Code's settings of the project in the current directory (and `settings.local.json`)."},
      {kManaged,
       "Claude Code's managed settings, with the drop-ins of `managed-settings.d/` (on macOS under "
       "`/Library/Application Support/ClaudeCode/`); only read."},
  };
  return kFiles;
}

const std::vector<DocItem>& DocEnvironment() {
  static const std::vector<DocItem> kEnv = {
      {kHome, "The user's home directory: every `~` above."},
      {kNoNotifier, "`1` turns the release notifier off (any other value leaves it on)."},
      {kRegistryURL,
       "When not empty, the complete URL the release check fetches instead of the npm registry's "
       "`/vyr-nuv-cli/latest` document."},
      {kNoLock,
       "`1` skips the advisory lock around changes to Claude Code's files (a warning is printed at every "
       "change); concurrent installs may then corrupt them."},
      {kTmpdir, "An executable below this directory (or below `/tmp`) is not registered as a hook command."},
      {kGolintDisable,
       "Comma-separated rule IDs (case-insensitive) whose block-tier findings are reported as \"warn\", in "
       "addition to `disabled_rules` of `golint-rules.json`."},
      {kSpecOff, "`1` switches `nuv hook spec-context` off: it exits 0 without reading its input."},
      {kXDGCache, "On Linux, the cache directory that holds the hook state (`nuv-hooks/`) when set."},
      {kHTTPSProxy,
       "The HTTP proxy (`host:port` or `http://host:port`) for the registry request over HTTPS; `https_proxy` "
       "when unset or empty."},
      {kHTTPProxy,
       "The proxy for an `http://` `NUV_REGISTRY_URL`; `http_proxy` when unset or empty (only `http_proxy` when "
       "`REQUEST_METHOD` is set)."},
      {kNoProxy,
       "Comma-separated hosts, domains, IP addresses or CIDR ranges the registry request reaches without the "
       "proxy (`*` for all); `no_proxy` when unset or empty."},
      {kCertFile, "A PEM bundle of trusted CA certificates for the registry request, instead of the system's."},
      {kCertDir, "Colon-separated directories of trusted CA certificates for the registry request."},
      {kPath, "Where `nuv doctor` looks for `claude`, whose release it checks."},
  };
  return kEnv;
}

}  // namespace nuv::docgen
