#!/usr/bin/env bash
# nuv inside the real host, end to end: a supported Claude Code release (the
# oldest or the newest; installed with npm into a cache directory, reused
# when present) runs `claude -p` sessions
# offline against model_stub.py, a scripted stand-in for the Messages API on
# 127.0.0.1, in a throw-away HOME set up with `nuv init --yes --link-skills`
# and `nuv register-mcp` against the demo kit (scripts/lib/kit-home.sh). Each
# scenario checks what happened on disk and what Claude Code sent to the model.
#
# A check that needs a newer release than the one under test is reported as
# skipped, with the release it needs.
#
# Usage: run.sh SOURCE_DIR BUILD_DIR NUV_BINARY [oldest|newest]
# Exits 77 (skipped) when Claude Code is not cached and npm cannot reach its registry.
set -euo pipefail
args=("$@")

src=$(cd "$1" && pwd)
build=$(cd "$2" && pwd)
nuv=$(cd "$(dirname "$3")" && pwd)/$(basename "$3")
here=$src/tests/host_e2e
# The supported range (README.md, "Supported Claude Code releases").
oldest=2.1.69
newest=2.1.358
case ${4:-newest} in
  oldest) version=$oldest ;;
  newest) version=$newest ;;
  *) echo "usage: run.sh SOURCE_DIR BUILD_DIR NUV_BINARY [oldest|newest]" >&2; exit 2 ;;
esac
started=$SECONDS

passed=0
failed=0
ok() { passed=$((passed + 1)); echo "ok: $1"; }
bad() { failed=$((failed + 1)); echo "FAIL: $1" >&2; }
check_has() {  # description text part
  if [[ $2 == *"$3"* ]]; then ok "$1"; else bad "$1"$'\n'"  want: $3"$'\n'"  in:   ${2:0:3000}"; fi
}
check_lacks() {  # description text part
  if [[ $2 != *"$3"* ]]; then ok "$1"; else bad "$1"$'\n'"  unwanted: $3"$'\n'"  in:   ${2:0:3000}"; fi
}
check_no_line() {  # description pattern file...: no line of the files matches the pattern
  local found
  found=$(cat "${@:3}" 2>/dev/null | grep -e "$2" | head -5 || true)
  if [ -z "$found" ]; then ok "$1"; else bad "$1"$'\n'"$found"; fi
}
check() {  # description command...
  local d=$1
  shift
  if "$@"; then ok "$d"; else bad "$d"; fi
}
fatal() { echo "FATAL: $*" >&2; echo "$passed passed, $((failed + 1)) failed"; exit 1; }
skipped=0
at_least() {  # at_least VERSION: the release under test is VERSION or newer (compared as numbers)
  [ "$(printf '%s\n%s\n' "$1" "$version" | sort -t. -k1,1n -k2,2n -k3,3n | head -1)" = "$1" ]
}
needs() {  # needs VERSION WHAT: true when the release under test has WHAT, else reports it skipped
  if at_least "$1"; then return 0; fi
  skipped=$((skipped + 1))
  echo "skipped: $2 (needs Claude Code $1)"
  return 1
}

# --- the pinned Claude Code, from the cache or installed there with npm -----
cache=${NUV_HOST_E2E_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/nuv-host-e2e}/claude-$version
claude=$cache/node_modules/.bin/claude
installed() { [[ $("$claude" --version 2>/dev/null) == "$version "* ]]; }
if ! installed; then
  command -v npm >/dev/null || { echo "SKIPPED: npm is not installed, so Claude Code $version cannot be installed"; exit 77; }
  mkdir -p "$(dirname "$cache")"
  npm_quick="--fetch-retries=1 --fetch-retry-mintimeout=2000 --fetch-retry-maxtimeout=5000"  # offline fails fast
  staging=$(mktemp -d "$cache.XXXXXX")
  if ! npm install --prefix "$staging" --no-audit --no-fund --loglevel=error $npm_quick \
      "@anthropic-ai/claude-code@$version" >"$staging.log" 2>&1; then
    if ! npm view $npm_quick "@anthropic-ai/claude-code@$version" version >/dev/null 2>&1; then
      rm -rf "$staging" "$staging.log"
      echo "SKIPPED: npm cannot reach its registry to install @anthropic-ai/claude-code@$version"
      exit 77
    fi
    cat "$staging.log" >&2
    rm -rf "$staging" "$staging.log"
    fatal "npm install @anthropic-ai/claude-code@$version failed"
  fi
  rm -f "$staging.log"
  # Another run may have filled the cache meanwhile: then its copy stays.
  mv -T "$staging" "$cache" 2>/dev/null || rm -rf "$staging"
  installed || fatal "$claude does not report version $version"
fi
echo "Claude Code $version: $claude"

# The host never reaches the network: older releases look names up even with
# their non-essential traffic switched off, so the sessions run in a network
# namespace of their own that holds only loopback, where the model stand-in
# listens (as root; elsewhere the environment variables below have to do).
if [ -z "${NUV_HOST_E2E_NETNS:-}" ] && [ "$(id -u)" = 0 ] && unshare --net true 2>/dev/null; then
  echo "in a network namespace with loopback only"
  exec env NUV_HOST_E2E_NETNS=1 unshare --net -- sh -c 'ip link set lo up && exec "$@"' sh bash "$0" "${args[@]}"
fi

# --- the throw-away HOME: the kit served, nuv installed and registered -------
# Below /var/tmp, not the temporary directory: nuv refuses to register an
# executable that a temp-dir cleanup would remove.
work=$(mktemp -d /var/tmp/nuv-host-e2e.XXXXXX)
stub_pid=""
cleanup() {
  if [ -n "$stub_pid" ]; then kill "$stub_pid" 2>/dev/null || true; wait "$stub_pid" 2>/dev/null || true; fi
  if [ "$failed" -eq 0 ] || [ -z "${NUV_HOST_E2E_KEEP:-}" ]; then rm -rf "$work"; else echo "kept: $work" >&2; fi
}
trap cleanup EXIT
mkdir -p "$work/tmp" "$work/bin" "$work/logs"
export TMPDIR=$work/tmp
unset http_proxy HTTP_PROXY https_proxy HTTPS_PROXY all_proxy ALL_PROXY NUV_SPEC_CONTEXT_OFF NUV_INSTALL_NO_LOCK
unset CLAUDE_CONFIG_DIR CLAUDECODE CLAUDE_CODE_ENTRYPOINT
# shellcheck source=../../scripts/lib/kit-home.sh
. "$src/scripts/lib/kit-home.sh"
kit_home "$work"
host=$(sed -n 's/.*kGitHost = "\(.*\)";/\1/p' "$build/generated/build_info.h")
[ -n "$host" ] || fatal "no Git host in $build/generated/build_info.h"
kit_serve "$src" "$work" "$host"
kit_service "$src"
# A copy on PATH (`nuv hook guard` as the docs register it): a build below the
# temporary directory (a checkout under /tmp) is refused as a hook executable.
cp "$nuv" "$work/bin/nuv"
nuv=$work/bin/nuv
export PATH=$work/bin:$PATH
(cd "$HOME" && "$nuv" init --yes --link-skills >"$work/logs/init.out" 2>&1) || { cat "$work/logs/init.out"; fatal "nuv init failed"; }
kit_unserve "$work"
(cd "$HOME" && "$nuv" register-mcp >"$work/logs/register-mcp.out" 2>&1) || { cat "$work/logs/register-mcp.out"; fatal "nuv register-mcp failed"; }
repo=$HOME/.claude/nuv
[ -d "$repo/nuv-mcp/wiki" ] || fatal "nuv init did not clone the kit to $repo"
check "no lock file is left beside ~/.claude.json after nuv ran" test ! -f "$HOME/.claude.json.lock"

# A project guarded by the edit guard, registered as the docs tell a user to:
# a PreToolUse hook for Edit|Write running `nuv hook guard`.
guarded=$HOME/workspace/orvane/guarded
mkdir -p "$guarded/.claude"
git -C "$guarded" init -q
cat >"$guarded/.claude/settings.json" <<'EOF'
{
  "hooks": {
    "PreToolUse": [
      {"matcher": "Edit|Write", "hooks": [{"type": "command", "command": "nuv hook guard"}]}
    ]
  }
}
EOF

# --- the model stand-in -----------------------------------------------------
scenarios=$work/scenarios.json
log=$work/requests.jsonl
SVC=$svc GUARDED=$guarded python3 - "$scenarios" <<'EOF'
import json, os, sys
svc, guarded = os.environ["SVC"], os.environ["GUARDED"]
bash = lambda c: {"tool": "Bash", "input": {"command": c, "description": "run"}}
wip = bash('git commit --allow-empty -m "wip"')
done = {"text": "Done."}
json.dump({
    "deny": [wip, done],
    "conform": [bash('git commit --allow-empty -m "VYR-1234: add order lookup"'), done],
    "deny-after-unregister": [wip, done],
    "write-go": [{"tool": "Write", "input": {
        "file_path": svc + "/internal/app/core/service/refunds.go",
        "content": 'package service\n\nfunc Refund(id string) {\n\tif id == "" {\n\t\tpanic("empty id")\n\t}\n}\n'}}, done],
    # order.go:8 already carries a binding: tag; the edit adds one on line 9.
    # Read first: older hosts refuse to edit a file not read in the session.
    "edit-go": [{"tool": "Read", "input": {"file_path": svc + "/internal/app/core/model/order.go"}},
                {"tool": "Edit", "input": {
        "file_path": svc + "/internal/app/core/model/order.go",
        "old_string": '`json:"total" bson:"total" validate:"gte=0"`',
        "new_string": '`json:"total" bson:"total" binding:"min=0"`'}}, done],
    "guard-block": [{"tool": "Write", "input": {"file_path": guarded + "/main.go", "content": "package main\n"}}, done],
    "guard-allow": [{"tool": "Write", "input": {"file_path": guarded + "/docs/notes.md", "content": "# Notes\n"}}, done],
    "workflow": [{"tool": "Workflow", "input": {"name": "ship-feature", "args": "VYR-4321 add refund lookup"}}, done],
    "mcp-tool": [{"tool": "mcp__nuv__search_wiki", "input": {"query": "ttl key"}}, done],
    "lock": [bash("sleep 0.3"), bash("sleep 0.3"), bash("sleep 0.3"), done],
}, open(sys.argv[1], "w"), indent=1)
EOF
python3 "$here/model_stub.py" "$scenarios" "$log" "$work/port" 2>"$work/logs/stub.err" &
stub_pid=$!
for _ in $(seq 50); do [ -s "$work/port" ] && break; sleep 0.1; done
[ -s "$work/port" ] || fatal "the model stand-in did not start: $(cat "$work/logs/stub.err")"

export ANTHROPIC_BASE_URL=http://127.0.0.1:$(cat "$work/port")
export ANTHROPIC_API_KEY=sk-ant-nuv-e2e-not-a-key
export CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC=1 DISABLE_AUTOUPDATER=1 DISABLE_TELEMETRY=1 DISABLE_ERROR_REPORTING=1

session() {  # session NAME DIR [ALLOWED_TOOLS]: one `claude -p` run of scenario NAME in DIR
  local rc=0
  (cd "$2" && timeout 120 "$claude" -p "SCENARIO:$1 Please go ahead." \
    --permission-mode acceptEdits --allowedTools "${3:-Bash Edit Write Read}" \
    --debug-file "$work/logs/$1.debug" >"$work/logs/$1.out" 2>&1) || rc=$?
  echo "$rc" >"$work/logs/$1.rc"
}
host_command() {  # host_command NAME DIR ARGS...: `claude ARGS...` in DIR, its output in logs/NAME.out
  (cd "$2" && timeout 60 "$claude" "${@:3}" </dev/null >"$work/logs/$1.out" 2>&1) || true
}
sessions_ran() {  # sessions_ran NAME...: each session exited 0
  for name; do
    if [ "$(cat "$work/logs/$name.rc")" = 0 ]; then ok "claude -p ($name) ran"; else
      bad "claude -p ($name) exited $(cat "$work/logs/$name.rc"): $(cat "$work/logs/$name.out")"
    fi
  done
}
tail_of() { python3 "$here/requests.py" tail "$log" "$1" "$2" || true; }
all_of() { python3 "$here/requests.py" all "$log" "$1" "$2" || true; }
subjects() { git -C "$svc" log --format=%s; }

# --- first round: sessions that share the installed state, in parallel -------
pids=()
spawn() { "$@" & pids+=($!); }
spawn session deny "$svc"
spawn session conform "$svc"
spawn session write-go "$svc"
spawn session edit-go "$svc"
spawn session guard-block "$guarded"
spawn session guard-allow "$guarded"
workflows=""
needs 2.1.154 "workflows in ~/.claude/workflows" && workflows=yes
# The skills are listed in every session; the workflow session also launches one.
spawn session workflow "$svc" "Bash Edit Write Read${workflows:+ Workflow}"
spawn session mcp-tool "$svc" "mcp__nuv__search_wiki"
spawn host_command mcp-list "$HOME" mcp list
spawn host_command mcp-get "$HOME" mcp get nuv
claude_doctor=""
needs 2.1.205 "claude doctor without a terminal" && { claude_doctor=yes; spawn host_command doctor "$svc" doctor; }
wait "${pids[@]}" || true
sessions_ran deny conform write-go edit-go guard-block guard-allow workflow mcp-tool

# A non-conforming commit is denied, does not run, and the reason reaches the model.
check_has "deny: the reason reaches the model" "$(tail_of deny 1)" "Commit message is missing the JIRA ticket prefix"
check "deny: the commit did not run" bash -c "! git -C '$svc' log --format=%s | grep -qx wip"
# A conforming one runs and the conventions are injected.
check_has "conform: the commit ran" "$(subjects)" "VYR-1234: add order lookup"
conform=$(tail_of conform 1)
check_has "conform: the git conventions reach the model" "$conform" "## File: git-workflow.conventions.md"
check_has "conform: with the rule text" "$conform" "Prefix every commit message with the JIRA ID"

# go-lint-post: the findings of the touched lines and the fix instruction.
written=$(tail_of write-go 1)
check_has "write-go: the block finding reaches the model" "$written" "refunds.go:5 [R3/block] panic outside bootstrap"
check_has "write-go: with the fix instruction" "$written" "Fix the violations on the lines above now"
edited=$(tail_of edit-go 2)
check_has "edit-go: the finding of the edited line reaches the model" "$edited" "order.go:9 [R1/block] struct tag uses \`binding:\`"
check_has "edit-go: with the fix instruction" "$edited" "Fix the violations on the lines above now"
check_lacks "edit-go: the untouched violating line is not signalled" "$edited" "order.go:8 "
# The rules document reaches the context once a Go file is touched, not before.
check_lacks "rules: not in the context before a Go file is touched" "$(all_of write-go 0)" "# Orvane Go judgment rules"
if needs 2.1.288 "rules documents loaded when a Go file is written"; then
  check_has "rules: in the context after a Go file is touched" "$written" "# Orvane Go judgment rules"
fi

# The edit guard.
check_has "guard: a Write outside the allowlist is blocked" "$(tail_of guard-block 1)" "NUV GUARD: edit blocked"
check "guard: the blocked file was not written" test ! -e "$guarded/main.go"
check "guard: an allowed Write goes through" test -f "$guarded/docs/notes.md"

# The MCP entry: parsed by Claude Code, the server started in the kit and connected.
entry="cd '$repo' && exec '$repo/nuv-mcp/nuv-mcp' serve --config nuv.yaml"
connected() { sed 's/✓ Connected/✔ Connected/' "$work/logs/$1.out"; }  # older hosts draw another tick
check_has "mcp list: the entry, connected" "$(connected mcp-list)" "nuv: /bin/sh -c $entry - ✔ Connected"
mcp_get=$(connected mcp-get)
check_has "mcp get: connected" "$mcp_get" "Status: ✔ Connected"
if needs 2.1.285 "mcp get showing the command of an entry without a type"; then
  check_has "mcp get: the command" "$mcp_get" "Args: -c $entry"
fi
check_lacks "mcp: the server is not reported as still connecting" "$(tail_of mcp-tool 1)" "still connecting"
check_has "mcp: the wiki search answers" "$(tail_of mcp-tool 1)" \
  "nuv-mcp/wiki/specs/_global/redis-usage.conventions.md:9: - **[must]** Give every key a TTL"

# Every linked skill and workflow is listed to the model; a workflow launches.
listed=$(all_of workflow 0)
for link in "$HOME"/.claude/skills/* ${workflows:+"$HOME"/.claude/workflows/*.js}; do
  name=$(basename "$link" .js)
  check_has "listed to the model: $name" "$listed" "- $name: "
done
if [ -n "$workflows" ]; then
  launched=$(tail_of workflow 1)
  check_has "workflow: launched" "$launched" "Workflow launched in background"
  check_lacks "workflow: no syntax error" "$launched" "syntax error"
  check "workflow: its script ran an agent" grep -q "Work on VYR-4321 add refund lookup" "$log"
fi

# claude doctor finds nothing wrong with the files nuv wrote.
if [ -n "$claude_doctor" ]; then
  doctor=$(cat "$work/logs/doctor.out")
  check_has "claude doctor: no installation issues" "$doctor" "No installation issues found."
  check_lacks "claude doctor: no invalid settings" "$doctor" "Invalid settings"
  check_lacks "claude doctor: ~/.claude.json is not skipped" "$doctor" "invalid MCP server config"
fi

# --- second round: after the spec-context hook is unregistered ---------------
(cd "$HOME" && "$nuv" unregister-spec-context >"$work/logs/unregister.out" 2>&1) || bad "nuv unregister-spec-context: $(cat "$work/logs/unregister.out")"
session deny-after-unregister "$svc"
sessions_ran deny-after-unregister
check "unregistered: the same non-conforming commit runs" bash -c "git -C '$svc' log --format=%s | grep -qx wip"
check_lacks "unregistered: no denial reaches the model" "$(tail_of deny-after-unregister 1)" "JIRA ticket prefix"

# --- the lock on ~/.claude.json ----------------------------------------------
# nuv register-mcp runs again and again while Claude Code saves its
# configuration (a session starting and running tools, and `claude mcp add`):
# both sides' changes must survive, nuv must never trip over the host's lock
# directory, and the host must never fail to take its lock.
strip_nuv_entry() {
  python3 - "$HOME/.claude.json" <<'EOF'
import json, sys
config = json.load(open(sys.argv[1]))
del config["mcpServers"]["nuv"]
json.dump(config, open(sys.argv[1], "w"), indent=2)
EOF
}
# The empty lock file earlier nuv versions left: the next nuv command that
# locks ~/.claude.json removes it.
strip_nuv_entry
: >"$HOME/.claude.json.lock"
touch -d '1 hour ago' "$HOME/.claude.json.lock"
(cd "$HOME" && "$nuv" register-mcp >"$work/logs/register-0.out" 2>&1) || bad "nuv register-mcp: $(cat "$work/logs/register-0.out")"
check "lock: nuv removes the lock file earlier versions left" test ! -e "$HOME/.claude.json.lock"
strip_nuv_entry
mkdir -p "$HOME/workspace/orvane/locked"
session lock "$HOME/workspace/orvane/locked" &
lock_session=$!
host_command mcp-add "$HOME" --debug-file "$work/logs/mcp-add.debug" mcp add -s user e2e-extra -- /bin/true &
add=$!
register_failures=0
for i in $(seq 12); do
  (cd "$HOME" && "$nuv" register-mcp >"$work/logs/register-$i.out" 2>&1) || register_failures=$((register_failures + 1))
  sleep 0.1
done
wait "$add" "$lock_session"
check_has "lock: claude mcp add ran" "$(cat "$work/logs/mcp-add.out")" "Added stdio MCP server e2e-extra"
sessions_ran lock
check "lock: every nuv register-mcp succeeded" test "$register_failures" -eq 0
check_lacks "lock: nuv never met the host's lock directory" "$(cat "$work/logs"/register-*.out)" "is a directory"
servers=$(python3 -c 'import json,sys; print(" ".join(sorted(json.load(open(sys.argv[1]))["mcpServers"])))' "$HOME/.claude.json")
check_has "lock: nuv's entry is in ~/.claude.json" " $servers " " nuv "
check_has "lock: Claude Code's entry is in ~/.claude.json" " $servers " " e2e-extra "
# Releases shipped as JavaScript take the lock with proper-lockfile's lockSync,
# which never waits: any other holder at that instant, their own second
# process as much as nuv, makes them log "Lock file is already being held"
# and save without it (eight concurrent `claude mcp add` of 2.1.69 alone:
# four such lines). Only a host that waits for its lock can be held to none.
host_js=$cache/node_modules/@anthropic-ai/claude-code/cli.js
if [ -f "$host_js" ] && grep -q lockSync "$host_js"; then
  skipped=$((skipped + 1))
  echo "skipped: lock: Claude Code logged no lock error (Claude Code $version takes its lock without waiting)"
else
  check_no_line "lock: Claude Code logged no lock error" "with lock\|ock file is already being held" \
    "$work/logs/lock.debug" "$work/logs/mcp-add.debug"
fi
check "lock: no lock is left behind" test ! -e "$HOME/.claude.json.lock"

# --- the host's view of the settings, beside doctor's ------------------------
# shellcheck source=host_view.sh
. "$here/host_view.sh"

# --- the scenarios kept in files of their own (scenarios/*.sh), in name order -
add_scenarios() {  # add_scenarios JSON: merges scenarios into the stand-in's file (read again for each request)
  python3 - "$scenarios" "$1" <<'PY'
import json, sys
merged = json.load(open(sys.argv[1]))
merged.update(json.loads(sys.argv[2]))
json.dump(merged, open(sys.argv[1] + ".tmp", "w"), indent=1)
PY
  mv "$scenarios.tmp" "$scenarios"
}

turn() {  # turn NAME DIR PROMPT [ARGS...]: one `claude -p` turn; its JSON result in logs/NAME.out, rc in logs/NAME.rc
  local rc=0
  (cd "$2" && timeout 120 "$claude" -p "$3" "${@:4}" --permission-mode acceptEdits \
    --allowedTools "Bash Edit Write Read" --output-format json </dev/null >"$work/logs/$1.out" 2>&1) || rc=$?
  echo "$rc" >"$work/logs/$1.rc"
}

session_of() {  # session_of NAME: the session id of a turn's JSON result
  python3 -c 'import json, sys; print(json.load(open(sys.argv[1])).get("session_id", ""))' "$work/logs/$1.out" 2>/dev/null || true
}

for scenario_file in "$here"/scenarios/*.sh; do
  # shellcheck source=/dev/null
  . "$scenario_file"
done

echo "Claude Code $version: $passed passed, $failed failed, $skipped skipped ($((SECONDS - started)) s)"
[ "$failed" -eq 0 ]
