#!/bin/sh
# Whole-process times of the Go linter, each in one hyperfine run:
#
#   corpus  `nuv go-lint` over every .go file of the Go 1.19 source tree
#           against `gofmt -l` over the same files (both parse every file
#           once; the goal is the linter faster than gofmt -l). Each is one
#           process started through the same `xargs`, so the argument list
#           costs both the same.
#   hook    `nuv hook go-lint-post` after a Write of a 1,000-line untracked Go
#           file in a service project against /bin/true: two git calls, one
#           lint with every line touched, and the fix signal (the file holds
#           one panic; the marker store is emptied before each run so every
#           run signals), plus the same file without the panic (no signal),
#           and a committed copy whose last line the edit changed to the
#           panic (the index, the blob at HEAD, the line diff, one signal).
#
# Usage: bench/go_lint.sh [path/to/nuv] [extra hyperfine options]
set -eu
. "$(dirname "$0")/lib.sh"

nuv=${1:-build/nuv}
[ $# -gt 0 ] && shift
corpus=${GO_CORPUS:-/usr/share/go-1.19/src}
bench_setup "$nuv"
command -v gofmt >/dev/null || { echo "gofmt is not installed (golang-go)" >&2; exit 1; }
[ -d "$corpus" ] || { echo "no Go source tree at $corpus (golang-1.19-src)" >&2; exit 1; }
export HOME="$work/home"
unset XDG_CACHE_HOME NUV_GOLINT_DISABLE
mkdir -p "$HOME"

# ---- corpus ---------------------------------------------------------------
find "$corpus" -name '*.go' -type f -print0 | sort -z > "$work/files"
count=$(tr -cd '\0' < "$work/files" | wc -c)
echo "corpus: $count files under $corpus"
xargs -0 -s 1900000 "$nuv" go-lint --json < "$work/files" > "$work/lint.json"
echo "go-lint: $(grep -o '"rule":' "$work/lint.json" | wc -l) findings," \
     "$(grep -o '"reason":"parse-error"' "$work/lint.json" | wc -l) parse errors," \
     "$(grep -o '"reason":"generated"' "$work/lint.json" | wc -l) generated"

hyperfine --warmup 2 --min-runs 10 -i "$@" \
  -n "nuv go-lint" "xargs -0 -s 1900000 '$nuv' go-lint < '$work/files'" \
  -n "gofmt -l" "xargs -0 -s 1900000 gofmt -l < '$work/files'"

# ---- hook -----------------------------------------------------------------
projects="$HOME/projects"
svc="$projects/svc"
kit="$HOME/kit"
mkdir -p "$HOME/.config/orvane-nuv" "$kit/nuv-mcp" "$svc/internal/app/core/service"
cat > "$HOME/.config/orvane-nuv/config.json" <<JSON
{"project_parent_dir": "$projects", "repo_path": "$kit"}
JSON
echo '{}' > "$kit/nuv-mcp/golint-rules.json"
git -C "$svc" init -q

# 1,000 lines: a struct with tagged fields, then small functions.
gen() {  # name with-panic
  {
    echo "package service"
    echo
    echo "type Item struct {"
    i=0
    while [ $i -lt 100 ]; do echo "	Field$i string \`json:\"field$i\" bson:\"field$i\"\`"; i=$((i + 1)); done
    echo "}"
    echo
    i=0
    while [ $i -lt 149 ]; do
      printf 'func f%d(x int) int {\n\tif x > %d {\n\t\treturn x - %d\n\t}\n\treturn g(x)\n' $i $i $i
      echo "}"
      i=$((i + 1))
    done
    if [ "$2" = yes ]; then echo 'func g(x int) int { panic(x) }'; else echo 'func g(x int) int { return x }'; fi
  } > "$svc/internal/app/core/service/$1"
}
gen signal.go yes
gen clean.go no
# A committed file whose last line the edit changed to the panic.
gen tracked.go no
git -C "$svc" add internal/app/core/service/tracked.go
git -C "$svc" -c user.name=b -c user.email=b@example.com commit -q -m tracked
gen tracked.go yes
echo "hook file: $(wc -l < "$svc/internal/app/core/service/signal.go") lines"
for f in signal clean tracked; do
  printf '{"tool_name":"Write","tool_input":{"file_path":"%s"},"session_id":"bench","cwd":"%s"}' \
    "$svc/internal/app/core/service/$f.go" "$svc" > "$work/$f.json"
done

# The two paths must do what they are named for.
status=0; "$nuv" hook go-lint-post < "$work/signal.json" 2> /dev/null || status=$?
[ $status -eq 2 ] || { echo "signal event exited $status, not 2" >&2; exit 1; }
status=0; "$nuv" hook go-lint-post < "$work/clean.json" || status=$?
[ $status -eq 0 ] || { echo "clean event exited $status, not 0" >&2; exit 1; }
status=0; "$nuv" hook go-lint-post < "$work/tracked.json" 2> "$work/tracked.err" || status=$?
[ $status -eq 2 ] && [ "$(grep -c '\[R3/block\]' "$work/tracked.err")" -eq 1 ] ||
  { echo "tracked event exited $status, or signalled other lines than the changed one" >&2; exit 1; }

hyperfine --warmup 20 --min-runs 200 -i "$@" \
  --prepare ':' --prepare "rm -rf '$HOME/.cache/nuv-hooks'" --prepare ':' --prepare "rm -rf '$HOME/.cache/nuv-hooks'" \
  -n /bin/true "/bin/true < '$work/signal.json'" \
  -n "go-lint-post signal" "'$nuv' hook go-lint-post < '$work/signal.json'" \
  -n "go-lint-post clean" "'$nuv' hook go-lint-post < '$work/clean.json'" \
  -n "go-lint-post tracked" "'$nuv' hook go-lint-post < '$work/tracked.json'"
