# Shared set-up of the benchmark scripts (sourced, POSIX sh).
#
# bench_setup PATH: sets nuv to PATH made absolute and work to a throw-away
# directory removed on exit; stops with a message when PATH is no executable
# or hyperfine is missing.
bench_setup() {
  nuv=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
  [ -x "$nuv" ] || { echo "no executable at $nuv — build it first" >&2; exit 1; }
  command -v hyperfine >/dev/null || { echo "hyperfine is not installed" >&2; exit 1; }
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT INT TERM
}
