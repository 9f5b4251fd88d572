# Sourced by run.sh. A real compaction in the host: the conventions injected
# before it are summarised away, so the next git command of the same
# conversation receives them again; without a compaction a resumed
# conversation does not.

commit_step() { printf '{"tool": "Bash", "input": {"command": "git commit --allow-empty -m \\"%s\\"", "description": "commit"}}' "$1"; }
add_scenarios "{
  \"compact-before\": [$(commit_step "VYR-2001: before compaction"), {\"text\": \"Done.\"}],
  \"compact-resumed\": [$(commit_step "VYR-2002: resumed without compaction"), {\"text\": \"Done.\"}],
  \"compact-after\": [$(commit_step "VYR-2003: after compaction"), {\"text\": \"Done.\"}]
}"

# `nuv unregister-spec-context` ran above: registering again writes both entries.
(cd "$HOME" && "$nuv" register-spec-context >"$work/logs/register-again.out" 2>&1) || bad "nuv register-spec-context: $(cat "$work/logs/register-again.out")"
check "compaction: the session-start entry is registered for compactions" python3 -c '
import json, sys
groups = json.load(open(sys.argv[1]))["hooks"]["SessionStart"]
sys.exit(not any(g.get("matcher") == "compact" and any(h["command"].endswith(" hook session-start") for h in g["hooks"]) for g in groups))
' "$HOME/.claude/settings.json"

conventions="## File: git-workflow.conventions.md"
turn compact-before "$svc" "SCENARIO:compact-before Please go ahead."
sid=$(session_of compact-before)
turn compact-resumed "$svc" "SCENARIO:compact-resumed Please go ahead." --resume "$sid"
turn compact-now "$svc" "/compact" --resume "$sid"
turn compact-after "$svc" "SCENARIO:compact-after Please go ahead." --resume "$sid"
for name in compact-before compact-resumed compact-now compact-after; do
  if [ "$(cat "$work/logs/$name.rc")" = 0 ]; then ok "claude -p ($name) ran"; else
    bad "claude -p ($name) exited $(cat "$work/logs/$name.rc"): $(cat "$work/logs/$name.out")"
  fi
done
check "compaction: one conversation throughout" test -n "$sid" -a "$(session_of compact-resumed)" = "$sid" -a \
  "$(session_of compact-after)" = "$sid"
check_has "compaction: the first git command of the conversation gets the conventions" "$(tail_of compact-before 1)" "$conventions"
check_lacks "compaction: a resumed conversation does not get them again" "$(tail_of compact-resumed 1)" "$conventions"
check "compaction: the host asked the model stand-in for a summary" grep -q "create a detailed summary of the conversation" "$log"
marker=${XDG_CACHE_HOME:-$HOME/.cache}/nuv-hooks/$(printf '%s' "spec-context-compact|$sid" | sha256sum | cut -d' ' -f1)
check "compaction: nuv hook session-start counted the compaction" test "$(cat "$marker" 2>/dev/null)" = 1
check_has "compaction: the next git command gets the conventions again" "$(tail_of compact-after 1)" "$conventions"
check_has "compaction: the commits ran" "$(subjects)" "VYR-2003: after compaction"
