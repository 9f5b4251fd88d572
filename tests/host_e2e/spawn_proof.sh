#!/usr/bin/env bash
# Whether `if` conditions on nuv's hook entries would cover every call nuv
# acts on, as the real host evaluates them. One `claude -p` conversation (the
# model stand-in on 127.0.0.1 scripts the corpus of spawn_corpus.py, many tool
# calls a turn) runs in a throw-away HOME whose settings hold, for the
# Bash|Edit|Write|MultiEdit tools, an unconditional entry that records every
# event and denies the call (nothing of the corpus runs), and one recording
# entry per condition of the table. nuv's verdicts come from running the
# built program on the exact events the host sent.
#
# Usage: spawn_proof.sh corpus CLAUDE NUV SAMPLE [WITNESSES]
#   CLAUDE     the host's executable; NUV the built program
#   SAMPLE     0 for the whole corpus, otherwise that many calls of it
#   WITNESSES  a file of calls (JSON list) added to the sample
# Prints the report of spawn_corpus.py report; exits 1 when an acted-on call
# was not matched, 2 when the run itself failed.
#
# Usage: spawn_proof.sh gap CLAUDE NUV N
#   The dispatch gap inside the host for a call no condition matches (Bash
#   `echo hi` in a service project, and a Write of a .md file there): five
#   rounds of one conversation of N
#   calls for each of no hook, /bin/true, nuv's entries without conditions,
#   nuv's entries all with the conditions, and nuv's entries as registered
#   (go-lint-post's conditions only); the time from one request to the model
#   stand-in to the next, median and 90th percentile.
#
# Leaves its files in $SPAWN_PROOF_DIR when that is set.
set -euo pipefail

mode=$1
claude=$2
nuv=$(cd "$(dirname "$3")" && pwd)/$(basename "$3")
sample=$4
witnesses=${5:-}
here=$(cd "$(dirname "$0")" && pwd)

# The conditions under test, per hook; `_probes` are measured, not judged.
table='{
  "spec-context": ["Bash(git *)", "Bash(psql *)", "Bash(psql)", "Bash(mongosh *)", "Bash(mongosh)",
                   "Bash(mongo *)", "Bash(mongo)", "Bash(redis-cli *)", "Bash(redis-cli)",
                   "Edit(**/*.go)", "Write(**/*.go)", "MultiEdit(**/*.go)"],
  "go-lint-post": ["Edit(**/*.go)", "Write(**/*.go)", "MultiEdit(**/*.go)"],
  "_probes": ["Bash(*git*)", "Bash(*<<*)", "Bash(*)"]
}'

work=${SPAWN_PROOF_DIR:-$(mktemp -d /var/tmp/nuv-spawn-proof.XXXXXX)}
mkdir -p "$work"/{events,matches,logs}
stub_pid=""
cleanup() {
  if [ -n "$stub_pid" ]; then kill "$stub_pid" 2>/dev/null || true; wait "$stub_pid" 2>/dev/null || true; fi
  [ -n "${SPAWN_PROOF_DIR:-}" ] || rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "spawn proof: $*" >&2; exit 2; }

# --- the installation nuv judges the events in --------------------------------
export HOME=$work/home XDG_CACHE_HOME=$work/cache NO_NUV_UPDATE_NOTIFIER=1 GIT_CONFIG_NOSYSTEM=1
unset GIT_DIR GIT_WORK_TREE GIT_CONFIG_GLOBAL XDG_CONFIG_HOME NUV_SPEC_CONTEXT_OFF CLAUDE_CONFIG_DIR CLAUDECODE
projects=$HOME/workspace/orvane
svc=$projects/orders-service
other=$projects/billing-service
outside=$work/elsewhere
kit=$HOME/kit
mkdir -p "$HOME/.claude" "$HOME/.config/orvane-nuv" "$kit/nuv-mcp/wiki/specs/_global" "$svc/sub" "$other" "$outside"
printf '{"project_parent_dir": "%s", "repo_path": "%s"}\n' "$projects" "$kit" >"$HOME/.config/orvane-nuv/config.json"
echo "name: nuv" >"$kit/nuv.yaml"
echo '{"git_enforce_enabled": true}' >"$kit/nuv-mcp/spec-hooks.json"
for stem in git-workflow repo-hygiene mongodb-schema redis-usage; do
  printf '## Conventions\n- **[must]** Follow %s\n' "$stem" >"$kit/nuv-mcp/wiki/specs/_global/$stem.conventions.md"
done
git -C "$svc" init -q -b master
git -C "$svc" -c user.name=t -c user.email=t@example.com commit -q --allow-empty -m "VYR-1: init"

start_stub() {  # start_stub SCENARIOS: the model stand-in, and the host's environment pointing at it
  python3 "$here/model_stub.py" "$1" "$work/logs/requests.jsonl" "$work/port" 2>"$work/logs/stub.err" &
  stub_pid=$!
  for _ in $(seq 50); do [ -s "$work/port" ] && break; sleep 0.1; done
  [ -s "$work/port" ] || fail "the model stand-in did not start: $(cat "$work/logs/stub.err")"
  export ANTHROPIC_BASE_URL=http://127.0.0.1:$(cat "$work/port") ANTHROPIC_API_KEY=sk-ant-nuv-e2e-not-a-key
  export CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC=1 DISABLE_AUTOUPDATER=1 DISABLE_TELEMETRY=1 DISABLE_ERROR_REPORTING=1
}

if [ "$mode" = gap ]; then
  python3 - "$work" "$sample" "$nuv" "$table" <<'EOF'
import json, sys
work, n, nuv, table = sys.argv[1], int(sys.argv[2]), sys.argv[3], json.loads(sys.argv[4])
echo = {"tool": "Bash", "input": {"command": "echo hi", "description": "echo"}}
plain = [("PreToolUse", "Bash|Edit|Write|MultiEdit", nuv + " hook spec-context", None),
         ("PostToolUse", "Edit|Write|MultiEdit", nuv + " hook go-lint-post", None),
         ("SessionStart", "compact", nuv + " hook session-start", None)]
configs = {
    "none": [],
    "true": [("PreToolUse", "Bash|Edit|Write|MultiEdit", "/bin/true", None)],
    "unconditioned": plain,
    "conditioned": [("PreToolUse", "Bash|Edit|Write|MultiEdit", plain[0][2], c) for c in table["spec-context"]] +
                   [("PostToolUse", "Edit|Write|MultiEdit", plain[1][2], c) for c in table["go-lint-post"]] + [plain[2]],
}
# As registered: spec-context without conditions, go-lint-post with its own.
configs["registered"] = [plain[0]] + [e for e in configs["conditioned"] if e[0] == "PostToolUse"] + [plain[2]]
for name, entries in configs.items():
    hooks = {}
    for event, matcher, command, cond in entries:
        entry = {"type": "command", "command": command}
        if cond:
            entry["if"] = cond
        groups = hooks.setdefault(event, [])
        if not groups or groups[-1]["matcher"] != matcher:
            groups.append({"matcher": matcher, "hooks": []})
        groups[-1]["hooks"].append(entry)
    json.dump({"hooks": hooks}, open("%s/settings-%s.json" % (work, name), "w"), indent=1)
svc = work + "/home/workspace/orvane/orders-service"
kinds = {"bash": lambda name, r, i: echo,
         "write": lambda name, r, i: {"tool": "Write", "input": {"file_path": "%s/notes/%s-%d-%d.md" % (svc, name, r, i),
                                                                 "content": "# Notes\n"}}}
json.dump({"gap-%s-%s-%d" % (kind, name, r): [make(name, r, i) for i in range(n)] + [{"text": "Done."}]
           for kind, make in kinds.items() for name in configs for r in range(1, 6)},
          open(work + "/scenarios.json", "w"))
EOF
  start_stub "$work/scenarios.json"
  for round in 1 2 3 4 5; do  # interleaved, so that a change of the machine's load hits every setting alike
    for kind in bash write; do
      for name in none true unconditioned conditioned registered; do
        cp "$work/settings-$name.json" "$HOME/.claude/settings.json"
        run=gap-$kind-$name-$round
        (cd "$svc" && timeout 600 "$claude" -p "SCENARIO:$run Please go ahead." --permission-mode acceptEdits \
          --allowedTools "Bash Edit Write Read" </dev/null >"$work/logs/$run.out" 2>&1) ||
          fail "claude -p ($run) exited $?: $(tail -c 2000 "$work/logs/$run.out")"
      done
    done
  done
  echo "host: $("$claude" --version)"
  python3 - "$work/logs/requests.jsonl" <<'EOF'
import json, statistics, sys
times = {}
for line in open(sys.argv[1]):
    e = json.loads(line)
    if (e.get("scenario") or "").startswith("gap-") and e["path"].endswith("/messages"):
        times.setdefault(e["scenario"], {}).setdefault(e["step"], e["t"])
for kind, what in (("bash", "Bash echo hi"), ("write", "Write of a .md file")):
    for name in ("none", "true", "unconditioned", "conditioned", "registered"):
        gaps = []
        for r in range(1, 6):
            t = times.get("gap-%s-%s-%d" % (kind, name, r), {})
            gaps += [(t[s + 1] - t[s]) * 1000 for s in sorted(t) if s >= 1 and s + 1 in t]
        gaps.sort()
        if gaps:
            print("%-20s %-14s %4d calls: dispatch gap median %.1f ms, p90 %.1f ms" %
                  (what, name, len(gaps), statistics.median(gaps), gaps[int(0.9 * (len(gaps) - 1))]))
EOF
  exit 0
fi

# --- the corpus and the conversation that carries it -------------------------
python3 "$here/spawn_corpus.py" gen "$svc" "$other" "$outside" "$sample" >"$work/calls.json"
python3 - "$work" "$witnesses" <<'EOF'
import json, os, sys
work, witnesses = sys.argv[1], sys.argv[2]
calls = json.load(open(work + "/calls.json"))
if witnesses:
    calls += [c for c in json.load(open(witnesses)) if c not in calls]
json.dump(calls, open(work + "/calls.json", "w"), indent=0)
# Edit needs the file to exist and to have been read in the conversation.
edits = sorted({c["input"]["file_path"] for c in calls if c["tool"] == "Edit"})
for path in edits:
    os.makedirs(os.path.dirname(path), exist_ok=True)
    open(path, "w").write("package x\n")
steps = [{"calls": [{"tool": "Read", "input": {"file_path": p}} for p in edits]}] if edits else []
steps += [{"calls": calls[i:i + 20]} for i in range(0, len(calls), 20)]
steps.append({"text": "Done."})
json.dump({"corpus": steps}, open(work + "/scenarios.json", "w"))
EOF

# Every call: recorded and denied. Each condition: its own recording entry.
cat >"$work/record" <<EOF
#!/bin/sh
f=\$(mktemp "$work/events/e.XXXXXXXX") && cat >"\$f"
echo '{"hookSpecificOutput":{"hookEventName":"PreToolUse","permissionDecision":"deny","permissionDecisionReason":"corpus call: not run"}}'
EOF
cat >"$work/matched" <<EOF
#!/bin/sh
f=\$(mktemp "$work/matches/\$1.XXXXXXXX") && cat >"\$f"
EOF
chmod +x "$work/record" "$work/matched"
python3 - "$work" "$table" <<'EOF'
import json, sys
work, table = sys.argv[1], json.loads(sys.argv[2])
entries = [{"type": "command", "command": work + "/record"}]
conditions = [c for hook in table for c in table[hook]]
entries += [{"type": "command", "if": c, "command": "%s/matched %d" % (work, i)} for i, c in enumerate(conditions)]
settings = {"hooks": {"PreToolUse": [{"matcher": "Bash|Edit|Write|MultiEdit", "hooks": entries}]}}
json.dump(settings, open(work + "/home/.claude/settings.json", "w"), indent=1)
json.dump(table, open(work + "/table.json", "w"))
EOF

start_stub "$work/scenarios.json"
calls=$(python3 -c 'import json, sys; print(len(json.load(open(sys.argv[1]))))' "$work/calls.json")
(cd "$svc" && timeout 3000 "$claude" -p "SCENARIO:corpus Please go ahead." --permission-mode acceptEdits \
  --allowedTools "Bash Edit Write Read" </dev/null >"$work/logs/claude.out" 2>&1) ||
  fail "claude -p exited $?: $(tail -c 2000 "$work/logs/claude.out")"
seen=$(find "$work/events" -type f | wc -l)
[ "$seen" -eq "$calls" ] || fail "the host handed $seen of $calls calls to the hooks"

python3 "$here/spawn_corpus.py" verdicts "$work/events" "$nuv" >"$work/verdicts.json"
echo "host: $("$claude" --version)"
python3 "$here/spawn_corpus.py" report "$work/verdicts.json" "$work/matches" "$work/table.json"
