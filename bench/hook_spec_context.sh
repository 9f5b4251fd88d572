#!/bin/sh
# Whole-process time of `nuv hook spec-context` against /bin/true, in one
# hyperfine run, for two events:
#   gate-out  a Bash call outside the service projects (one record read, a few
#             path resolutions, no spec file);
#   deny      `git commit -m wip` inside a service project: counter increment,
#             rule quote from the git-workflow spec, one JSON line. The
#             conversation's counter file is removed before every run
#             (hyperfine --prepare, untimed), so every run is a first denial.
# Every command runs as `sh -c '<cmd> < event.json'`; hyperfine subtracts the
# shell's own start-up, the same for all three. Wall-clock figures are noisy
# on a busy machine, so when perf is usable the script also prints the CPU
# time (task-clock) of each, the shell's own subtracted.
#
# Then one interleaved run of the same three and of `nuv hook session-start`
# on a compaction event (bench/interleaved.py: every round runs each once, in
# turn, spawned directly without a shell) with the median wall time, CPU time
# and page faults of each.
#
# The binary is measured as it ships: a stripped copy (scripts/release strips
# it), since the debug sections of build/nuv cost page-cache reads. With
# BASELINE set to another build (the one before a change), its gate-out and
# deny are measured in the same runs, as gate-out-base and deny-base.
#
# Usage: [RUNS=n] [BASELINE=path/to/nuv] bench/hook_spec_context.sh [path/to/nuv] [extra hyperfine options]
set -eu
. "$(dirname "$0")/lib.sh"

nuv=${1:-build/nuv}
[ $# -gt 0 ] && shift
bench_setup "$nuv"
strip -o "$work/nuv" "$nuv"
nuv=$work/nuv
base=
if [ -n "${BASELINE:-}" ]; then
  strip -o "$work/nuv-base" "$BASELINE"
  base=$work/nuv-base
fi
export HOME="$work/home"
unset XDG_CACHE_HOME NUV_SPEC_CONTEXT_OFF
projects="$HOME/projects"
repo="$HOME/nuv"
svc="$projects/svc"
global="$repo/nuv-mcp/wiki/specs/_global"

mkdir -p "$HOME/.config/orvane-nuv" "$global" "$svc" "$HOME/elsewhere"
cat > "$HOME/.config/orvane-nuv/config.json" <<JSON
{
  "project_parent_dir": "$projects",
  "repo_path": "$repo",
  "installed_at": "2025-03-04T05:06:07Z"
}
JSON
echo '{"git_enforce_enabled": true}' > "$repo/nuv-mcp/spec-hooks.json"
printf '## Conventions\n- **[must]** Use one branch per ticket — *(why: small reviews)*\n' \
  > "$global/git-workflow.conventions.md"
printf '## Conventions\n- **[must]** Keep generated files out of the repository\n' \
  > "$global/repo-hygiene.conventions.md"
git -C "$svc" init -q -b master

event() {  # cwd command
  printf '{"session_id":"bench","cwd":"%s","tool_name":"Bash","tool_input":{"command":"%s"}}' "$1" "$2"
}
event "$HOME/elsewhere" 'git commit -m wip' > "$work/gateout.json"
event "$svc" 'git commit -m wip' > "$work/deny.json"
printf '{"session_id":"bench","cwd":"%s","hook_event_name":"SessionStart","source":"compact"}' "$svc" \
  > "$work/compact.json"
mkdir -p "$HOME/.cache/nuv-hooks"
key=$(printf '%s' 'spec-context-deny|bench|git-commit-msg' | sha256sum | cut -d' ' -f1)
counter="$HOME/.cache/nuv-hooks/$key"

# The two paths must do what they are named for.
for n in "$nuv" $base; do
  out=$("$n" hook spec-context < "$work/gateout.json")
  [ -z "$out" ] || { echo "gate-out event produced output: $out" >&2; exit 1; }
  rm -f "$counter"
  out=$("$n" hook spec-context < "$work/deny.json")
  case $out in
    *'"permissionDecision":"deny"'*) ;;
    *) echo "deny event produced no denial: $out" >&2; exit 1 ;;
  esac
done

set -- "$@" -n /bin/true "/bin/true < '$work/gateout.json'" \
  -n gate-out "'$nuv' hook spec-context < '$work/gateout.json'" \
  -n deny "'$nuv' hook spec-context < '$work/deny.json'"
[ -z "$base" ] || set -- "$@" -n gate-out-base "'$base' hook spec-context < '$work/gateout.json'" \
  -n deny-base "'$base' hook spec-context < '$work/deny.json'"
hyperfine --warmup 20 --min-runs "${RUNS:-300}" --prepare "rm -f '$counter'" "$@"

if command -v perf >/dev/null && perf stat -e task-clock true >/dev/null 2>&1; then
  cpu() {  # mean task-clock in ms of sh -c "$1"
    perf stat -x, -r "${RUNS:-300}" -e task-clock sh -c "$1" 2>&1 >/dev/null |
      awk -F, '/task-clock/ { print $1 }'
  }
  shell=$(cpu ": < '$work/gateout.json'")
  t=$(cpu "/bin/true < '$work/gateout.json'")
  # The deny run removes the counter first; its baseline does the same.
  rs=$(cpu "rm -f '$counter'; : < '$work/gateout.json'")
  echo "CPU time per run (task-clock, shell $shell ms subtracted):"
  awk -v s="$shell" -v t="$t" 'BEGIN { printf "  /bin/true      %.2f ms\n", t - s }'
  for n in "$nuv" $base; do
    suffix=; [ "$n" = "$nuv" ] || suffix=-base
    g=$(cpu "'$n' hook spec-context < '$work/gateout.json'")
    d=$(cpu "rm -f '$counter'; '$n' hook spec-context < '$work/deny.json'")
    awk -v s="$shell" -v t="$t" -v g="$g" -v d="$d" -v rs="$rs" -v x="$suffix" 'BEGIN {
      d = d - rs + s
      printf "  %-14s %.2f ms (%.2fx)\n  %-14s %.2f ms (%.2fx)\n",
        "gate-out" x, g - s, (g - s) / (t - s), "deny" x, d - s, (d - s) / (t - s)
    }'
  done
fi

set -- "gate-out=$work/gateout.json=$nuv hook spec-context" \
  "deny=$work/deny.json:$counter=$nuv hook spec-context"
[ -z "$base" ] || set -- "$@" "gate-out-base=$work/gateout.json=$base hook spec-context" \
  "deny-base=$work/deny.json:$counter=$base hook spec-context"

python3 "$(dirname "$0")/interleaved.py" --runs "${RUNS:-300}" \
  "/bin/true=$work/gateout.json=/bin/true" "$@" \
  "session-start=$work/compact.json=$nuv hook session-start"
