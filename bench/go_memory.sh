#!/bin/sh
# Peak memory per byte of Go source: `nuv go-lint FILE` and the go-lint-post
# hook on one large file of each shape below, beside the Go toolchain's
# go/parser (bench/go/goparse_ref, one round) on the same file. Peak resident
# set sizes from /usr/bin/time; each figure is one run.
#
#   dense   a real file's declarations repeated (cmd/compile's rewriteAMD64.go,
#           header dropped so it is not taken for generated code)
#   stmts   `x=y` statements, one per line, in one function
#   calls   `f(a,b)` statements
#   ints    one slice literal of small integers
#   strs    one slice literal of short strings
#
# One more hook figure: the stmts file committed, then every line rewritten,
# so that the hook diffs the whole file against the commit.
#
# The hook lints a file of at most 4 MiB (the shapes are cut to that size
# for its rows); a larger one gets the one-line notice instead.
#
# Usage: bench/go_memory.sh [path/to/nuv] [MB per file, default 50]
set -eu
. "$(dirname "$0")/lib.sh"

nuv=${1:-build/nuv}
mb=${2:-50}
ref=$(dirname "$nuv")/bench/go/goparse_ref
bench_setup "$nuv"
[ -x "$ref" ] || { echo "no go/parser reference at $ref — build the bench_goparse target with Go installed" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time is not installed (package time)" >&2; exit 1; }
corpus=${GO_CORPUS:-/usr/share/go-1.19/src}

python3 - "$work" "$mb" "$corpus" <<'PY'
import sys
work, mb, corpus = sys.argv[1], int(sys.argv[2]), sys.argv[3]
n = mb * 1000 * 1000
dense = open(corpus + "/cmd/compile/internal/ssa/rewriteAMD64.go").read()
head, body = dense[: dense.index("\nfunc ")], dense[dense.index("\nfunc "):]
head = head[head.index("\npackage ") + 1:]
shapes = {
    "dense": head + body * (n // len(body) + 1),
    "stmts": "package p\nfunc f() {\n" + "x=y\n" * (n // 4) + "}\n",
    "calls": "package p\nfunc f() {\n" + "f(a,b)\n" * (n // 7) + "}\n",
    "ints": "package p\nvar a = []int{" + "1," * (n // 2) + "}\n",
    "strs": "package p\nvar a = []string{" + '"ab",' * (n // 5) + "}\n",
}
for name, src in shapes.items():
    open(f"{work}/{name}.go", "w").write(src)
    # The hook's file: the same shape within 4 MiB, cut where it can be closed.
    cut = src[: (4 << 20) - 64]
    if name == "dense":
        cut = cut[: cut.rindex("\nfunc ") + 1]
    elif name in ("ints", "strs"):
        cut = cut[: cut.rindex(",") + 1] + "}\n"
    else:
        cut = cut[: cut.rindex("\n") + 1] + "}\n"
    open(f"{work}/{name}-4m.go", "w").write(cut)
PY

export HOME="$work/home"
unset XDG_CACHE_HOME NUV_GOLINT_DISABLE
mkdir -p "$HOME/.config/orvane-nuv" "$HOME/kit/nuv-mcp" "$work/svc"
echo '{"post_fix_enabled": true}' > "$HOME/kit/nuv-mcp/golint-rules.json"
printf '{"repo_path": "%s", "project_parent_dir": "%s"}\n' "$HOME/kit" "$work" > "$HOME/.config/orvane-nuv/config.json"
git -C "$work/svc" init -q

peak() { # command...: peak resident set in KiB
  /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1
}
hook_peak() { # file
  printf '{"session_id":"b","cwd":"%s","tool_name":"Write","tool_input":{"file_path":"%s"}}' "$work/svc" "$1" \
    > "$work/event.json"
  /usr/bin/time -f %M "$nuv" hook go-lint-post <"$work/event.json" 2>&1 >/dev/null | tail -1
}

printf '%-6s %10s %14s %14s %12s %14s %14s %16s\n' shape "MB" "go/parser B/B" "go-lint B/B" "hook MB" \
  "go/parser B/B" "hook B/B" "rewritten B/B"
for shape in dense stmts calls ints strs; do
  f=$work/$shape.go
  size=$(wc -c <"$f")
  go_kb=$(echo "$f" | peak "$ref" -rounds 1)
  lint_kb=$(peak "$nuv" go-lint "$f" </dev/null)
  cp "$work/$shape-4m.go" "$work/svc/$shape.go"
  small=$(wc -c <"$work/svc/$shape.go")
  go4_kb=$(echo "$work/svc/$shape.go" | peak "$ref" -rounds 1)
  hook_kb=$(hook_peak "$work/svc/$shape.go")
  rewrite_kb=-
  if [ "$shape" = stmts ]; then
    # Tracked, then every line rewritten: the hook diffs the whole file against the commit.
    git -C "$work/svc" add "$shape.go" && git -C "$work/svc" -c user.name=b -c user.email=b@b commit -q -m "$shape"
    sed -i 's/^x=y$/y=x/' "$work/svc/$shape.go"
    rewrite_kb=$(hook_peak "$work/svc/$shape.go")
    git -C "$work/svc" rm -q -f "$shape.go"
  fi
  rm -f "$work/svc/$shape.go" "$HOME"/.cache/nuv-hooks/* 2>/dev/null || true
  awk -v s="$shape" -v size="$size" -v g="$go_kb" -v l="$lint_kb" -v small="$small" -v g4="$go4_kb" -v h="$hook_kb" \
    -v r="$rewrite_kb" 'BEGIN { printf "%-6s %10.1f %14.1f %14.1f %12.1f %14.1f %14.1f %16s\n", s, size/1e6,
      g*1024/size, l*1024/size, small/1e6, g4*1024/small, h*1024/small, r == "-" ? "-" : sprintf("%.1f", r*1024/small) }'
done
