# Sourced by run.sh. `if` conditions (spawn a hook only when nuv can answer):
# go-lint-post's entries carry them, the spec-context entry does not, since
# the host does not match every call it acts on. A sample of the corpus
# (spawn_proof.sh; the whole corpus and its figures are in
# docs/measurements.md) runs through the host, with the recorded
# counter-examples among it: every acted-on call spec-context's conditions
# miss is a line of a quoted here-document, which nuv reads as a command and
# the host as data, and a call that names git and a database shell matches
# two conditions, so the host would run the hook twice. When a host changes
# either, this scenario fails and the record is to be revisited.
cat >"$work/spawn-witnesses.json" <<'EOF'
[{"tool": "Bash", "input": {"command": "cat > run.sh <<'EOF'\ngit commit -m \"wip\"\nEOF", "description": "witness"}},
 {"tool": "Bash", "input": {"command": "cat > run.sh <<'EOF'\npsql -f migrations/001_init.sql\nEOF", "description": "witness"}},
 {"tool": "Bash", "input": {"command": "git pull && psql -f migrations/001_init.sql", "description": "witness"}}]
EOF
# Conditions first took effect in Claude Code 2.1.85; an earlier host ignores
# them and runs every entry (a shared command once): nothing is missed there.
host_version=$("$claude" --version | cut -d' ' -f1)
if [ "$(printf '%s\n' 2.1.85 "$host_version" | sort -V | head -1)" = 2.1.85 ]; then honours_if=true; else honours_if=false; fi
spawn_rc=0
SPAWN_PROOF_DIR=$work/spawn-proof bash "$here/spawn_proof.sh" corpus "$claude" "$nuv" "$($honours_if && echo 150 || echo 60)" \
  "$work/spawn-witnesses.json" >"$work/logs/spawn-proof.out" 2>&1 || spawn_rc=$?
spawn=$(cat "$work/logs/spawn-proof.out")
if $honours_if; then
  check "spawn conditions: the host ran the corpus sample (exit 1: counter-examples, not 2: a failed run)" test "$spawn_rc" = 1
  check_has "spawn conditions: a quoted here-document's git line is not matched" "$spawn" \
    "NOT MATCHED: Bash 'cat > run.sh <<\\'EOF\\'\\ngit commit -m \"wip\"\\nEOF'"
  check_has "spawn conditions: nor its database shell line" "$spawn" \
    "NOT MATCHED: Bash \"cat > run.sh <<'EOF'\\npsql -f migrations/001_init.sql\\nEOF\""
  check "spawn conditions: every other acted-on call is matched" \
    bash -c "! grep 'NOT MATCHED' '$work/logs/spawn-proof.out' | grep -qv 'cat > run.sh <<'"
  check_has "spawn conditions: git with a database shell matches two conditions" "$spawn" \
    "MATCHED 2 TIMES: Bash 'git pull && psql -f migrations/001_init.sql'"
else
  check "spawn conditions: a host before conditions runs every entry, so every acted-on call is matched" \
    test "$spawn_rc" = 0
fi
check "spawn conditions: go-lint-post's conditions match every Go edit" \
  grep -q "^go-lint-post: acts on .* 0 acted-on calls not matched$" "$work/logs/spawn-proof.out"
# go-lint-post's entries carry exactly the conditions proven here, one entry each.
check "spawn conditions: go-lint-post is registered with the proven conditions" python3 -c '
import json, sys
table = json.load(open(sys.argv[2]))["go-lint-post"]
groups = json.load(open(sys.argv[1]))["hooks"]["PostToolUse"]
conds = [h.get("if") for g in groups for h in g["hooks"] if h["command"].endswith(" hook go-lint-post")]
sys.exit(conds != table)
' "$HOME/.claude/settings.json" "$work/spawn-proof/table.json"
