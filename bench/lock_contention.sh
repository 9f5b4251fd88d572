#!/usr/bin/env bash
# Lock contention on a slow disk: N concurrent `nuv register-go-lint` runs
# against one settings file, every fsync delayed (strace fault injection) to
# stand in for a slow disk. Prints how many runs waited out the 3-second lock.
#
#   bench/lock_contention.sh [nuv binary] [processes] [fsync delay in microseconds] [rounds]
set -euo pipefail

nuv=$(realpath "${1:-build/nuv}")
procs=${2:-32}
delay=${3:-30000}
rounds=${4:-3}
command -v strace >/dev/null || { echo "strace is needed" >&2; exit 2; }

# nuv refuses to register an executable kept in a temporary directory.
bin_dir=$(mktemp -d /var/tmp/nuv-bench-bin.XXXXXX)
cp "$nuv" "$bin_dir/nuv"
work=$(mktemp -d /var/tmp/nuv-bench.XXXXXX)
trap 'rm -rf "$work" "$bin_dir"' EXIT

total_timeouts=0
total_runs=0
for round in $(seq "$rounds"); do
  home="$work/home-$round"
  mkdir -p "$home/.claude"
  printf '{\n  "model": "opus",\n  "permissions": {\n    "allow": [\n      "Bash(ls:*)"\n    ]\n  }\n}\n' \
    >"$home/.claude/settings.json"
  pids=()
  for i in $(seq "$procs"); do
    HOME="$home" NO_NUV_UPDATE_NOTIFIER=1 strace -f -qq -o /dev/null -e trace=fsync \
      -e "inject=fsync:delay_exit=$delay" "$bin_dir/nuv" register-go-lint \
      >"$home/out-$i" 2>"$home/err-$i" &
    pids+=($!)
  done
  for p in "${pids[@]}"; do wait "$p" || true; done
  timeouts=$(cat "$home"/err-* | grep -c 'holding the install lock' || true)
  total_timeouts=$((total_timeouts + timeouts))
  total_runs=$((total_runs + procs))
  echo "round $round: $timeouts of $procs runs waited out the lock"
done
echo "total: $total_timeouts of $total_runs runs waited out the lock (fsync delayed ${delay}us)"
