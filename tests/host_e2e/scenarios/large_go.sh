# Sourced by run.sh. A Go file over go-lint-post's 4 MiB limit is not linted
# inside the tool call: the hook's PostToolUse answer tells the model once,
# in one line, to lint it with `nuv go-lint`, and no fix signal is sent.

large=$svc/internal/app/core/service/large.go
python3 - "$scenarios" "$large" <<'PY'
import json, sys
path, large = sys.argv[1], sys.argv[2]
merged = json.load(open(path))
line = "func f() { panic(1) }\n"
content = "package service\n\n" + line * ((4 << 20) // len(line) + 1)
merged["large-go"] = [{"tool": "Write", "input": {"file_path": large, "content": content}}, {"text": "Done."}]
json.dump(merged, open(path + ".tmp", "w"))
PY
mv "$scenarios.tmp" "$scenarios"

session large-go "$svc"
sessions_ran large-go
noticed=$(tail_of large-go 1)
check "large-go: the file was written" test "$(wc -c <"$large" 2>/dev/null || echo 0)" -gt $((4 << 20))
check_has "large-go: the notice reaches the model" "$noticed" "large.go was not linted: it has"
check_has "large-go: naming the command that lints it" "$noticed" "run \`nuv go-lint $large\` to lint it."
check_lacks "large-go: no fix signal" "$noticed" "[R3/block]"
rm -f "$large"
