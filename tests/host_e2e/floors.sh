#!/usr/bin/env bash
# What a Claude Code release does of what nuv relies on, observed offline:
# the release (installed with npm into the host_e2e cache) runs one `claude -p`
# session against model_stub.py in a throw-away HOME holding a rules document
# for Go files and a workflow, with a PreToolUse hook that records its events
# and answers with additionalContext; the model writes, then reads a Go file,
# runs a Bash command and starts a subagent that runs one too.
#
#   floors.sh probe VERSION                  prints VERSION and the features seen
#   floors.sh bisect FEATURE WITHOUT WITH    the first release with FEATURE, between a release
#                                            without it and one with it (npm's release list)
# Features: additional-context agent-id rules-after-read rules-after-write workflows
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/../.." && pwd)
cache=${NUV_HOST_E2E_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/nuv-host-e2e}

install() {  # install VERSION: the release's claude, from the cache or installed there
  local dir=$cache/claude-$1
  if [ ! -x "$dir/node_modules/.bin/claude" ]; then
    local staging
    staging=$(mktemp -d "$dir.XXXXXX")
    npm install --prefix "$staging" --no-audit --no-fund --loglevel=error "@anthropic-ai/claude-code@$1" >&2
    mv -T "$staging" "$dir" 2>/dev/null || rm -rf "$staging"
  fi
  echo "$dir/node_modules/.bin/claude"
}

probe() {
  local v=$1 claude w h p
  claude=$(install "$v")
  w=$(mktemp -d /var/tmp/nuv-floors.XXXXXX)
  h=$w/home p=$h/proj
  mkdir -p "$h/.claude/rules" "$h/.claude/workflows" "$p"
  git -C "$p" init -q
  printf -- '---\npaths:\n  - "**/*.go"\n---\nRULEPROBE: the Go rules\n' >"$h/.claude/rules/probe.md"
  cp "$src/examples/kit/.claude/workflows/ship-feature.js" "$h/.claude/workflows/"
  local answer='{"hookSpecificOutput":{"hookEventName":"PreToolUse","additionalContext":"CTXPROBE"}}'
  python3 - "$h/.claude/settings.json" "cat >>'$w/events.jsonl'; echo >>'$w/events.jsonl'; echo '$answer'" <<'PY'
import json, sys
json.dump({"hooks": {"PreToolUse": [{"matcher": "Bash", "hooks": [{"type": "command", "command": sys.argv[2]}]}]}},
          open(sys.argv[1], "w"))
PY
  P=$p python3 - "$w/scenarios.json" <<'PY'
import json, os, sys
p = os.environ["P"]
bash = {"tool": "Bash", "input": {"command": "true", "description": "run"}}
sub = {"description": "probe", "prompt": "SCENARIO:sub go", "subagent_type": "general-purpose"}
json.dump({"feat": [{"tool": "Write", "input": {"file_path": p + "/main.go", "content": "package main\n"}},
                    {"tool": "Read", "input": {"file_path": p + "/main.go"}}, bash,
                    {"tool": "Task", "input": sub}, {"tool": "Agent", "input": sub}, {"text": "Done."}],
           "sub": [bash, {"text": "Done."}]}, open(sys.argv[1], "w"))
PY
  python3 "$here/model_stub.py" "$w/scenarios.json" "$w/requests.jsonl" "$w/port" 2>/dev/null &
  local stub=$!
  for _ in $(seq 50); do [ -s "$w/port" ] && break; sleep 0.1; done
  (cd "$p" && HOME=$h ANTHROPIC_BASE_URL=http://127.0.0.1:$(cat "$w/port") ANTHROPIC_API_KEY=sk-ant-floors \
    CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC=1 DISABLE_AUTOUPDATER=1 DISABLE_TELEMETRY=1 DISABLE_ERROR_REPORTING=1 \
    timeout 120 "$claude" -p "SCENARIO:feat go" --permission-mode acceptEdits \
    --allowedTools "Bash Edit Write Read Task Agent" >"$w/out" 2>&1) || true
  kill "$stub" 2>/dev/null || true
  wait "$stub" 2>/dev/null || true
  local seen=$v req=$here/requests.py log=$w/requests.jsonl
  python3 "$req" tail "$log" feat 3 2>/dev/null | grep -q CTXPROBE && seen+=" additional-context"
  grep -q '"agent_id"' "$w/events.jsonl" 2>/dev/null && seen+=" agent-id"
  python3 "$req" all "$log" feat 2 2>/dev/null | grep -q RULEPROBE && seen+=" rules-after-read"
  python3 "$req" all "$log" feat 1 2>/dev/null | grep -q RULEPROBE && seen+=" rules-after-write"
  python3 "$req" all "$log" feat 0 2>/dev/null | grep -q "ship-feature" && seen+=" workflows"
  rm -rf "$w"
  echo "$seen"
}

bisect() {
  local feature=$1 list
  list=$(npm view @anthropic-ai/claude-code versions --json | python3 -c '
import json, sys
key = lambda v: tuple(int(x) for x in v.split("."))
lo, hi = key(sys.argv[1]), key(sys.argv[2])
print(" ".join(v for v in sorted(json.load(sys.stdin), key=key) if lo <= key(v) <= hi))' "$2" "$3")
  read -r -a vs <<<"$list"
  local i=0 j=$((${#vs[@]} - 1))
  while [ $((j - i)) -gt 1 ]; do
    local m=$(((i + j) / 2)) got
    got=$(probe "${vs[$m]}")
    echo "$got" >&2
    if [[ " $got " == *" $feature "* ]]; then j=$m; else i=$m; fi
  done
  echo "$feature: first in ${vs[$j]} (not in ${vs[$i]})"
}

case ${1:-} in
  probe) probe "$2" ;;
  bisect) bisect "$2" "$3" "$4" ;;
  *) sed -n '2,13p' "$0" >&2; exit 2 ;;
esac
