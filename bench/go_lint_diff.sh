#!/bin/sh
# Whole-process times of `nuv go-lint --diff` over one large change: a
# repository whose second commit edits every one of N Go files (100,000 by
# default, 1,000 per directory; one file in a hundred gains a panic, the
# rest a harmless line), in both forms:
#
#   A..B    the contents come from commit B, read through git
#   A       the contents come from the working tree (B checked out)
#
# The commits are written with git fast-import, so setting up costs seconds,
# not one process per file.
#
# Usage: bench/go_lint_diff.sh [path/to/nuv] [N] [extra hyperfine options]
set -eu
. "$(dirname "$0")/lib.sh"

nuv=${1:-build/nuv}
[ $# -gt 0 ] && shift
n=${1:-100000}
[ $# -gt 0 ] && shift
bench_setup "$nuv"
export HOME="$work/home"
unset XDG_CACHE_HOME NUV_GOLINT_DISABLE
mkdir -p "$HOME"
export GIT_CONFIG_NOSYSTEM=1
repo="$work/repo"
git init -q -b main "$repo"

awk -v n="$n" '
function blob(path, text) {
  printf "M 100644 inline %s\ndata %d\n%s\n", path, length(text), text
}
function commit(msg, when) {
  printf "commit refs/heads/main\ncommitter bench <bench@example.com> %d +0000\ndata %d\n%s\n", when, length(msg), msg
}
BEGIN {
  commit("A", 1)
  for (i = 0; i < n; i++) blob(sprintf("p%d/f%d.go", int(i / 1000), i), sprintf("package p\n\nfunc f%d() {\n}\n", i))
  commit("B", 2)
  for (i = 0; i < n; i++) {
    body = (i % 100 == 0) ? "\tpanic(1)\n" : "\t_ = 1\n"
    blob(sprintf("p%d/f%d.go", int(i / 1000), i), sprintf("package p\n\nfunc f%d() {\n%s}\n", i, body))
  }
}' | git -C "$repo" fast-import --quiet
git -C "$repo" checkout -q -f main

cd "$repo"
echo "change: $n files; findings (A..B): $("$nuv" go-lint --diff main~1..main | grep -c '/block\]')"

hyperfine --warmup 1 --runs 5 -i "$@" \
  -n "go-lint --diff A..B" "'$nuv' go-lint --diff main~1..main" \
  -n "go-lint --diff A (working tree)" "'$nuv' go-lint --diff main~1"
