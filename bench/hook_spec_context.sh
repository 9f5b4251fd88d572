#!/bin/sh
# Whole-process time of `nuv hook spec-context` against /bin/true, in one
# hyperfine run, for two events:
#   gate-out  a Bash call outside the service projects (one record read, a few
#             path resolutions, no spec file);
#   deny      `git commit -m wip` inside a service project: counter increment,
#             rule quote from the git-workflow spec, one JSON line. The marker
#             store is emptied before each run so every run is a first denial.
# Every command runs as `sh -c '<cmd> < event.json'`; hyperfine subtracts the
# shell's own start-up, the same for all three.
#
# Usage: bench/hook_spec_context.sh [path/to/nuv] [extra hyperfine options]
set -eu

nuv=${1:-build/nuv}
[ $# -gt 0 ] && shift
nuv=$(cd "$(dirname "$nuv")" && pwd)/$(basename "$nuv")
[ -x "$nuv" ] || { echo "no executable at $nuv — build it first" >&2; exit 1; }
command -v hyperfine >/dev/null || { echo "hyperfine is not installed" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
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

# The two paths must do what they are named for.
out=$("$nuv" hook spec-context < "$work/gateout.json")
[ -z "$out" ] || { echo "gate-out event produced output: $out" >&2; exit 1; }
out=$("$nuv" hook spec-context < "$work/deny.json")
case $out in
  *'"permissionDecision":"deny"'*) ;;
  *) echo "deny event produced no denial: $out" >&2; exit 1 ;;
esac

hyperfine --warmup 20 --min-runs 300 "$@" \
  --prepare ':' --prepare ':' --prepare "rm -rf '$HOME/.cache/nuv-hooks'" \
  -n /bin/true "/bin/true < '$work/gateout.json'" \
  -n gate-out "'$nuv' hook spec-context < '$work/gateout.json'" \
  -n deny "'$nuv' hook spec-context < '$work/deny.json'"
