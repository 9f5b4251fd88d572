#!/bin/sh
# Differential test of goparse against the Go toolchain's parser.
#
#   differential.sh GO DUMP WORKDIR CORPUS...
#
# Builds the reference program goref (standard library only, caches inside
# WORKDIR, no network), then compares, for every .go file under the CORPUS
# directories, the verdict and the positions of package name, imports, calls,
# struct tags and comments printed by goref and by DUMP (goparse_dump). The
# probe tables in probes/ are compared snippet by snippet the same way
# (error messages of rejected snippets are not compared).
set -eu
go=$1 dump=$2 work=$3
shift 3
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$work"
export GOCACHE="$work/gocache" GOPATH="$work/gopath" GOFLAGS= GOPROXY=off GO111MODULE=on
"$go" build -o "$work/goref" "$here/goref/main.go"

status=0
find "$@" -name '*.go' | LC_ALL=C sort > "$work/files.txt"
"$work/goref" < "$work/files.txt" > "$work/ref.txt"
"$dump" < "$work/files.txt" > "$work/mine.txt"
files=$(wc -l < "$work/files.txt")
rejected=$(grep -c '^reject$' "$work/ref.txt" || true)
if cmp -s "$work/ref.txt" "$work/mine.txt"; then
  echo "corpus: $files files ($rejected rejected): verdicts and positions agree"
else
  echo "corpus: $files files: outputs differ (first differences; full outputs in $work):"
  diff "$work/ref.txt" "$work/mine.txt" | head -40
  status=1
fi

normalize() { sed 's/^\([0-9]*\) reject .*/\1 reject/' "$1"; }
for probe in "$here"/probes/*.txt; do
  name=$(basename "$probe" .txt)
  "$work/goref" -probe "$probe" > "$work/probe-$name.ref"
  "$dump" -probe "$probe" > "$work/probe-$name.mine"
  normalize "$work/probe-$name.ref" > "$work/probe-$name.ref.n"
  normalize "$work/probe-$name.mine" > "$work/probe-$name.mine.n"
  n=$(wc -l < "$work/probe-$name.ref.n")
  if cmp -s "$work/probe-$name.ref.n" "$work/probe-$name.mine.n"; then
    echo "probes/$name: $n snippets agree"
  else
    echo "probes/$name: snippets differ:"
    diff "$work/probe-$name.ref.n" "$work/probe-$name.mine.n" | head -20
    status=1
  fi
done
exit $status
