# Sourced by run.sh once its rounds are done: the host's view of the settings
# files, next to what `nuv doctor` says of them.
#  - entry shapes: for each settings document of entry_shapes.py, a session
#    in a HOME of its own tells whether the host loaded the file's hooks;
#    doctor's host-settings line must fail exactly for those it refuses;
#  - a user's malformed entry beside nuv's in the installed HOME: doctor names
#    it, `doctor --fix` leaves it and fails, the host drops nuv's hooks with it;
#  - managed settings that switch user hooks off, in a private mount namespace;
#  - `nuv doctor` on the installed HOME with this release on PATH.
# Uses run.sh's helpers and state ($work, $claude, $nuv, $svc, $scenarios...).

# The release under test is the `claude` doctor finds on PATH.
ln -sf "$claude" "$work/bin/claude"

add_scenarios() {  # add_scenarios PYTHON_DICT: more scenarios for the stand-in (read per request)
  SVC=$svc python3 - "$scenarios" "$1" <<'EOF'
import json, os, sys
svc = os.environ["SVC"]
bash = lambda c: {"tool": "Bash", "input": {"command": c, "description": "run"}}
done = {"text": "Done."}
path = sys.argv[1]
scenarios = json.load(open(path))
scenarios.update(eval(sys.argv[2]))
json.dump(scenarios, open(path + ".tmp", "w"), indent=1)
os.rename(path + ".tmp", path)
EOF
}
doctor_check() {  # doctor_check NAME [DIR]: "<ok> <message>" of one check of `nuv doctor --json`
  (cd "${2:-$HOME}" && "$nuv" doctor --json 2>/dev/null) | python3 -c '
import json, sys
for c in json.load(sys.stdin)["checks"]:
    if c["name"] == sys.argv[1]:
        print("ok" if c["ok"] else "fail", c.get("message", ""))' "$1" || true
}

# --- entry shapes: doctor flags exactly what the host refuses -----------------
add_scenarios '{"shape-probe": [bash("true"), done]}'
shapes=$work/shapes
mkdir -p "$shapes/docs" "$shapes/canary"
python3 "$here/entry_shapes.py" "$shapes/docs" "$shapes/canary" >"$shapes/table"
probe_shape() {  # probe_shape NAME: one session in the shape's own HOME
  local h=$shapes/home-$1
  mkdir -p "$h/.claude" "$h/p"
  cp "$shapes/docs/$1.json" "$h/.claude/settings.json"
  (cd "$h/p" && HOME=$h timeout 120 "$claude" -p "SCENARIO:shape-probe Please go ahead." \
    --permission-mode acceptEdits --allowedTools "Bash" --debug-file "$h/debug.log" >"$h/out" 2>&1) || true
}
export -f probe_shape
export shapes claude
cut -d' ' -f1 "$shapes/table" | xargs -P 6 -I{} bash -c 'probe_shape {}'
while read -r name newest_verdict oldest_verdict; do
  h=$shapes/home-$name
  host=loaded
  if [ ! -e "$shapes/canary/$name.pre" ] || [ ! -e "$shapes/canary/$name.post" ] ||
    grep "nvalid setting" "$h/debug.log" 2>/dev/null | grep -qF "$h/.claude/settings.json"; then
    host=refused
  fi
  want=$newest_verdict
  [ "$version" = "$newest" ] || want=$oldest_verdict
  doctor=$(HOME=$h doctor_check host-settings "$h/p")
  flagged=loaded
  [[ $doctor == fail* ]] && flagged=refused
  if [ "$host" = "$want" ]; then ok "entry shape $name: Claude Code $version: $host"; else
    bad "entry shape $name: Claude Code $version: $host, the table says $want"$'\n'"$(cat "$h/.claude/settings.json")"
  fi
  if [ "$flagged" = "$newest_verdict" ]; then ok "entry shape $name: doctor: $flagged"; else
    bad "entry shape $name: doctor: $flagged, $newest says $newest_verdict: ${doctor:-no answer}"
  fi
  if [ "$flagged" = refused ]; then
    check_has "entry shape $name: doctor names the file" "$doctor" "$h/.claude/settings.json"
  fi
done <"$shapes/table"

# --- a user's malformed entry beside nuv's ------------------------------------
(cd "$HOME" && "$nuv" register-spec-context >"$work/logs/register-again.out" 2>&1) ||
  bad "nuv register-spec-context: $(cat "$work/logs/register-again.out")"
settings=$HOME/.claude/settings.json
python3 - "$settings" <<'EOF'
import json, sys
s = json.load(open(sys.argv[1]))
s["hooks"]["PreToolUse"].append({"matcher": "Bash", "hooks": [{"type": "command", "command": "echo user-lint", "timeout": "5"}]})
json.dump(s, open(sys.argv[1], "w"), indent=2)
EOF
where=$(python3 -c 'import json,sys; print("hooks.PreToolUse.%d.hooks.0" % (len(json.load(open(sys.argv[1]))["hooks"]["PreToolUse"]) - 1))' "$settings")
named="$settings $where (\"echo user-lint\"): timeout is not a number (Claude Code loads none of this file's hooks)"
rc=0
(cd "$HOME" && "$nuv" doctor >"$work/logs/doctor-refused.out" 2>&1) || rc=$?
check "malformed entry: nuv doctor fails" test "$rc" -eq 1
check_has "malformed entry: doctor names the file and the entry" "$(cat "$work/logs/doctor-refused.out")" \
  "[FAIL] host-settings                  $named"
before=$(cat "$settings")
rc=0
(cd "$HOME" && "$nuv" doctor --fix >"$work/logs/doctor-fix-refused.out" 2>&1) || rc=$?
check "malformed entry: nuv doctor --fix fails while it stands" test "$rc" -eq 1
check_has "malformed entry: doctor --fix names it" "$(cat "$work/logs/doctor-fix-refused.out")" \
  "could not fix host-settings: not nuv's: $named — fix or remove it by hand"
check "malformed entry: doctor --fix leaves the file as it is" test "$(cat "$settings")" = "$before"
add_scenarios '{"refused": [bash("git commit --allow-empty -m \"wip refused\""), done],
                "mended": [bash("git commit --allow-empty -m \"wip mended\""), done]}'
session refused "$svc"
sessions_ran refused
check "malformed entry: the host ran none of nuv's hooks, so the commit ran" \
  bash -c "git -C '$svc' log --format=%s | grep -qx 'wip refused'"
if needs 2.1.205 "claude doctor naming the refused entry"; then
  host_command doctor-refused "$svc" doctor
  check_has "malformed entry: claude doctor refuses it too" "$(cat "$work/logs/doctor-refused.out")" \
    "$settings › $where: Invalid command hook (timeout: Invalid input: expected number, received string)"
fi
sed -i 's/"timeout": "5"/"timeout": 5/' "$settings"
check_has "mended entry: doctor's host-settings passes" "$(doctor_check host-settings)" "ok every hook entry loads"
session mended "$svc"
sessions_ran mended
check "mended entry: nuv's hook runs again and denies the commit" \
  bash -c "! git -C '$svc' log --format=%s | grep -qx 'wip mended'"
check_has "mended entry: the denial reaches the model" "$(tail_of mended 1)" "JIRA ticket prefix"

# --- managed settings ---------------------------------------------------------
in_managed() {  # in_managed DIR CMD...: CMD with /etc/claude-code = DIR, in a private mount namespace
  local t
  t=$(mktemp -d "$work/etc.XXXXXX")
  mkdir -p "$t/upper" "$t/work"
  unshare -m --propagation private sh -c '
    mount -t overlay overlay -o lowerdir=/etc,upperdir="$1/upper",workdir="$1/work" /etc &&
      mkdir -p /etc/claude-code && mount --bind "$2" /etc/claude-code && shift 2 && exec "$@"' sh "$t" "$@"
}
managed=$work/managed
mkdir -p "$managed"
if [ "$(id -u)" -ne 0 ] || ! in_managed "$managed" true 2>/dev/null; then
  skipped=$((skipped + 1))
  echo "skipped: managed settings (needs root for a private mount namespace)"
else
  echo '{"allowManagedHooksOnly": true}' >"$managed/managed-settings.json"
  managed_line=$(in_managed "$managed" bash -c "nuv='$nuv'; $(declare -f doctor_check); doctor_check managed-settings")
  check_has "managed settings: doctor names the file and the key" "$managed_line" \
    "fail /etc/claude-code/managed-settings.json: allowManagedHooksOnly is true, so Claude Code runs managed hooks only, none of nuv's"
  add_scenarios '{"managed": [bash("git commit --allow-empty -m \"wip managed\""), done]}'
  in_managed "$managed" bash -c "$(declare -f session); work='$work' claude='$claude' session managed '$svc'"
  sessions_ran managed
  check "managed settings: the host ran none of nuv's hooks, so the commit ran" \
    bash -c "git -C '$svc' log --format=%s | grep -qx 'wip managed'"
  check "managed settings: the machine's /etc is untouched" test ! -e /etc/claude-code/managed-settings.json
fi

# --- nuv doctor on the installed HOME -----------------------------------------
rc=0
(cd "$HOME" && "$nuv" doctor >"$work/logs/doctor-clean.out" 2>&1) || rc=$?
clean=$(cat "$work/logs/doctor-clean.out")
check_has "doctor: host-settings" "$clean" "[OK ] host-settings                  every hook entry loads ($settings)"
check_has "doctor: managed-settings" "$clean" "[OK ] managed-settings               none in /etc/claude-code"
if [ "$version" = "$newest" ]; then
  check "doctor: passes on a clean install" test "$rc" -eq 0
  check_has "doctor: host-version" "$clean" "[OK ] host-version                   Claude Code $version ($work/bin/claude)"
else
  check_has "doctor: host-version names what this release loses" "$clean" \
    "[FAIL] host-version                   Claude Code $version ($work/bin/claude): below 2.1.154: workflows in ~/.claude/workflows do not load"
  check "doctor: every other check passes" \
    bash -c "! grep '^\[FAIL\]' '$work/logs/doctor-clean.out' | grep -v '^\[FAIL\] host-version '"
fi
