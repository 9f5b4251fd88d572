#!/usr/bin/env bash
# The release path end to end, as a user meets it: two versions are released
# with scripts/release and published to a private npm registry (verdaccio, no
# uplinks, on 127.0.0.1, started here), then installed, registered, upgraded
# and updated with the real npm client. nuv and npm reach the registry only
# through the environment: NUV_REGISTRY_URL and npm's own npm_config_* variables.
#
# Usage: run.sh SOURCE_DIR BUILD_DIR OLD_NUV NEW_NUV
#   OLD_NUV, NEW_NUV: linux-x64 builds of two versions, the older first.
# With the macOS cross toolchain (scripts/install-deps --darwin) the newer
# release also has its darwin-arm64 and darwin-x64 packages, built by
# scripts/release; npm installs them with --os=darwin and --cpu, and the main
# package's install step and launcher, told they run on a Mac, choose them.
set -euo pipefail

src=$(cd "$1" && pwd)
build=$(cd "$2" && pwd)
old_bin=$3
new_bin=$4
verdaccio=$src/tests/release_e2e/node_modules/.bin/verdaccio
[ -x "$verdaccio" ] || { echo "the registry server is not installed — run scripts/install-deps" >&2; exit 1; }
[ "$(uname -sm)" = "Linux x86_64" ] || { echo "the release test packs linux-x64 only" >&2; exit 1; }

passed=0
failed=0
ok() { passed=$((passed + 1)); echo "ok: $1"; }
bad() { failed=$((failed + 1)); echo "FAIL: $1" >&2; }
check_eq() {  # description got want
  if [ "$2" = "$3" ]; then ok "$1"; else bad "$1"$'\n'"  got:  $2"$'\n'"  want: $3"; fi
}
check_has() {  # description text part
  if [[ $2 == *"$3"* ]]; then ok "$1"; else bad "$1"$'\n'"  in:   $2"$'\n'"  want: $3"; fi
}
fatal() { echo "FATAL: $*" >&2; echo "$passed passed, $((failed + 1)) failed"; exit 1; }

version_of() { NO_NUV_UPDATE_NOTIFIER=1 "$1" --version | sed -n 's/^nuv version v//p'; }
old=$(version_of "$old_bin")
new=$(version_of "$new_bin")
[ -n "$old" ] && [ -n "$new" ] && [ "$old" != "$new" ] || fatal "need two builds of different versions ($old, $new)"

# Everything lives below /var/tmp, outside the temporary directory: nuv
# refuses to register an executable that a temp-dir cleanup would remove.
work=$(mktemp -d /var/tmp/nuv-release-e2e.XXXXXX)
server_pid=""
cleanup() {
  if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/tmp" "$work/home"
export TMPDIR=$work/tmp
export HOME=$work/home
export GIT_CONFIG_NOSYSTEM=1
unset GIT_DIR GIT_WORK_TREE GIT_COMMON_DIR GIT_INDEX_FILE GIT_CONFIG_GLOBAL XDG_CONFIG_HOME XDG_CACHE_HOME
unset NO_NUV_UPDATE_NOTIFIER NUV_SPEC_CONTEXT_OFF http_proxy HTTP_PROXY https_proxy HTTPS_PROXY all_proxy ALL_PROXY
# npm's own state stays in the work directory too.
for v in $(env | sed -n 's/^\(npm_config_[^=]*\)=.*/\1/p'); do unset "$v"; done
export npm_config_cache=$work/npm-cache
export npm_config_globalconfig=$work/npmrc-global
export npm_config_userconfig=$work/npmrc
export npm_config_update_notifier=false npm_config_audit=false npm_config_fund=false
export npm_config_loglevel=error
: > "$npm_config_globalconfig"

# --- the registry ---------------------------------------------------------
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
registry=http://127.0.0.1:$port/
mkdir -p "$work/registry"
cat > "$work/registry/config.yaml" <<EOF
storage: $work/registry/storage
auth:
  htpasswd:
    file: $work/registry/htpasswd
    max_users: 1
uplinks: {}
packages:
  '**':
    access: \$all
    publish: \$authenticated
web:
  enable: false
log: { type: stdout, format: pretty, level: warn }
EOF
"$verdaccio" --config "$work/registry/config.yaml" --listen "127.0.0.1:$port" > "$work/registry/log" 2>&1 &
server_pid=$!
for _ in $(seq 1 300); do
  node -e 'fetch(process.argv[1]).then((r) => process.exit(r.ok ? 0 : 1), () => process.exit(1))' \
    "${registry}-/ping" 2>/dev/null && break
  kill -0 "$server_pid" 2>/dev/null || { cat "$work/registry/log" >&2; fatal "the registry server exited"; }
  sleep 0.2
done
# A publisher account; its token goes into npm's user configuration file.
token=$(node -e '
  const [url] = process.argv.slice(1);
  fetch(url, { method: "PUT", headers: { "content-type": "application/json" },
               body: JSON.stringify({ name: "e2e", password: "e2e-release-test" }) })
    .then((r) => r.json()).then((j) => { if (!j.token) throw new Error(JSON.stringify(j)); console.log(j.token); })
    .catch((e) => { console.error(e.message); process.exit(1); });' "${registry}-/user/org.couchdb.user:e2e") ||
  fatal "cannot create the publisher account"
printf 'registry=%s\n//127.0.0.1:%s/:_authToken=%s\n' "$registry" "$port" "$token" > "$npm_config_userconfig"
export NUV_REGISTRY_URL=${registry}vyr-nuv-cli/latest
echo "registry on $registry (pid $server_pid)"

# --- release and publish both versions; latest stays on the older ---------
# shellcheck source=../../scripts/darwin/paths.sh
. "$src/scripts/darwin/paths.sh"
darwin=false
if [ -x "$darwin_root/bin/zig-clang++" ] && [ -d "$darwin_root/aarch64-macos" ] && [ -d "$darwin_root/x86_64-macos" ]; then
  darwin=true
elif [ "${CI:-}" = true ]; then
  bad "the macOS cross toolchain is missing — run scripts/install-deps --darwin"
else
  echo "skipped: the macOS packages (no macOS cross toolchain: scripts/install-deps --darwin)"
fi
for v in "$old" "$new"; do
  bin=$old_bin
  [ "$v" = "$new" ] && bin=$new_bin
  platforms=(linux-x64)
  [ "$v" = "$new" ] && $darwin && platforms+=(darwin-arm64 darwin-x64)
  bash "$src/scripts/release" "$v" --platforms "$(IFS=,; echo "${platforms[*]}")" --prebuilt "linux-x64=$bin" \
    --out "$work/dist-$v" > "$work/release-$v.log" 2>&1 || { tail -30 "$work/release-$v.log" >&2; fatal "scripts/release $v failed"; }
  tag=latest
  [ "$v" = "$new" ] && tag=next
  for p in "${platforms[@]}"; do
    npm publish --tag "$tag" "$work/dist-$v/vyr-nuv-cli-$p-$v.tgz" >/dev/null || fatal "npm publish vyr-nuv-cli-$p-$v failed"
  done
  npm publish --tag "$tag" "$work/dist-$v/vyr-nuv-cli-$v.tgz" >/dev/null || fatal "npm publish vyr-nuv-cli-$v failed"
done
[ -f "$work/dist-$new/debug/linux-x64/nuv.debug" ] && ok "debug information kept beside the tarballs" ||
  bad "no debug file in dist/debug"
check_eq "latest is the older release" "$(npm view vyr-nuv-cli dist-tags.latest)" "$old"

# --- install the older release globally -----------------------------------
prefix=$work/prefix
export npm_config_prefix=$prefix
export PATH=$prefix/bin:$PATH
npm install -g vyr-nuv-cli >/dev/null || fatal "npm install -g vyr-nuv-cli failed"
check_eq "nuv --version after install" "$(nuv --version)" "nuv version v$old"
check_eq "nuv on PATH is npm's link" "$(command -v nuv)" "$prefix/bin/nuv"
native=$(readlink -f "$prefix/bin/nuv")
check_eq "the link resolves into the main package" "$native" "$prefix/lib/node_modules/vyr-nuv-cli/bin/nuv"
check_eq "the command is the native ELF binary" "$(head -c4 "$native" | od -An -tx1 | tr -d ' ')" "7f454c46"
# man-db derives its search path from PATH: <prefix>/bin gives <prefix>/share/man.
if command -v man >/dev/null; then
  for page in nuv nuv-go-lint nuv-doctor; do
    check_eq "man $page finds the installed page" "$(readlink -f "$(MANPATH= man -w "$page" 2>&1)")" \
      "$prefix/lib/node_modules/vyr-nuv-cli/man/$page.1"
  done
  check_has "man nuv-go-lint shows the page" "$(MANPATH= MANPAGER=cat MANWIDTH=80 man nuv-go-lint 2>/dev/null)" "--exit-code"
fi
out=$(nuv register-spec-context --json) || true
check_eq "register-spec-context" "$out" \
  "{\"status\":\"registered\",\"message\":\"Orvane spec-context hook registered in $HOME/.claude/settings.json\"}"
hook_command() {  # settings event suffix → the command of the first entry ending in suffix
  python3 - "$HOME/.claude/settings.json" "$1" "$2" <<'EOF'
import json, sys
settings, event, suffix = sys.argv[1:]
for group in json.load(open(settings)).get("hooks", {}).get(event, []):
    for entry in group.get("hooks", []):
        if entry.get("command", "").endswith(suffix):
            print(entry["command"])
            sys.exit(0)
EOF
}
# npm rewrites its package while it installs a release: hooks name a per-user
# copy of the binary instead, replaced only by a rename.
copy=$HOME/.local/share/orvane-nuv/bin/nuv
check_eq "the hook command names the hook copy" "$(hook_command PreToolUse ' hook spec-context')" \
  "$copy hook spec-context"
cmp -s "$copy" "$native" && ok "the hook copy is the installed binary" || bad "the hook copy differs from $native"

# Hooks fired in a loop, as Claude Code fires them, while npm changes the
# package: start_hook_loop NAME, then stop_hook_loop NAME checks that every
# run succeeded.
start_hook_loop() {
  rm -f "$work/$1.stop" "$work/$1.failures" "$work/$1.runs"
  (
    set +e
    runs=0
    while [ ! -e "$work/$1.stop" ]; do
      for hook in "hook spec-context" "hook go-lint-post"; do
        out=$(printf '{"session_id":"loop","cwd":"%s","tool_name":"Bash","tool_input":{"command":"ls"}}' "$HOME" |
          "$copy" $hook 2>&1)
        rc=$?
        runs=$((runs + 1))
        [ "$rc" -eq 0 ] || echo "$hook: exit $rc: $out" >> "$work/$1.failures"
      done
    done
    echo "$runs" > "$work/$1.runs"
  ) &
  hook_loop_pid=$!
}
stop_hook_loop() {
  : > "$work/$1.stop"
  wait "$hook_loop_pid" || true
  check_eq "$1: no hook run failed" "$(cat "$work/$1.failures" 2>/dev/null || true)" ""
  [ "$(cat "$work/$1.runs" 2>/dev/null || echo 0)" -gt 0 ] && ok "$1: hooks ran ($(cat "$work/$1.runs") runs)" ||
    bad "$1: the hook loop never ran"
}

# An installation from the demo kit, served as the Git server's repository.
host=$(sed -n 's/.*kGitHost = "\(.*\)";/\1/p' "$build/generated/build_info.h")
git config --global user.name "nuv release test"
git config --global user.email "release-test@example.com"
git config --global init.defaultBranch main
# shellcheck source=../../scripts/lib/kit-home.sh
. "$src/scripts/lib/kit-home.sh"
kit_serve "$src" "$work" "$host"
mkdir -p "$HOME/projects"
(cd "$HOME" && nuv init --yes --project-parent "$HOME/projects" >"$work/init.log" 2>&1) ||
  { cat "$work/init.log" >&2; fatal "nuv init failed"; }

# --- move latest to the newer release --------------------------------------
npm dist-tag add "vyr-nuv-cli@$new" latest >/dev/null || fatal "npm dist-tag add failed"
cache=$HOME/.cache/orvane-nuv/release-check.json
[ -f "$cache" ] || fatal "no release-check cache after the first commands"
python3 - "$cache" <<'EOF'
import datetime, json, sys
path = sys.argv[1]
cache = json.load(open(path))
stale = (datetime.datetime.now(datetime.timezone.utc) - datetime.timedelta(days=8)).strftime("%Y-%m-%dT%H:%M:%SZ")
cache["cached_at"] = cache["last_success_at"] = stale
open(path, "w").write(json.dumps(cache, indent=2) + "\n")
EOF
err=$(nuv version 2>&1 >/dev/null) || true
check_has "the release notifier with an expired cache" "$err" \
  "nuv: a newer release is available (v$old → v$new). Run \`nuv upgrade\` to install."
check_eq "upgrade --check-only --json" "$(nuv upgrade --check-only --json)" \
  "{\"current\":\"v$old\",\"latest\":\"v$new\",\"upgrade_available\":true}"
start_hook_loop "hooks during nuv upgrade"
out=$(nuv upgrade --json 2>"$work/upgrade.err") || { cat "$work/upgrade.err" >&2; bad "nuv upgrade --json failed"; }
stop_hook_loop "hooks during nuv upgrade"
check_eq "upgrade --json installs through npm" "$out" \
  "{\"current\":\"v$old\",\"latest\":\"v$new\",\"method\":\"npm\",\"upgrade_available\":true,\"upgraded\":true}"
check_eq "upgrade re-registers without warnings" "$(grep '^warn:' "$work/upgrade.err" || true)" ""
check_eq "nuv --version after upgrade" "$(nuv --version)" "nuv version v$new"
check_eq "the command still resolves to the same path" "$(readlink -f "$prefix/bin/nuv")" "$native"
for hook in "PreToolUse: hook spec-context" "PostToolUse: hook go-lint-post"; do
  cmd=$(hook_command "${hook%%:*}" "${hook#*:}") || true
  exe=${cmd%"${hook#*:}"}
  check_eq "the ${hook#*: } command names the hook copy" "$exe" "$copy"
  check_eq "the ${hook#*: } executable is the new version" "$(NO_NUV_UPDATE_NOTIFIER=1 "$exe" --version)" \
    "nuv version v$new"
done
doctor=$(nuv doctor --json 2>/dev/null || true)
for check in stale-go-hooks go-lint-post-hook spec-context-hook; do
  check_eq "doctor: $check" "$(python3 -c '
import json, sys
doc = json.loads(sys.argv[1])
checks = doc["checks"] if isinstance(doc, dict) else doc
print([c for c in checks if c["name"] == sys.argv[2]][0]["ok"])' "$doctor" "$check" 2>&1)" "True"
done

# --- nothing newer: update reports nothing to upgrade -----------------------
out=$(cd "$HOME" && nuv update --yes --json 2>"$work/update.err") || { cat "$work/update.err" >&2; bad "nuv update --yes --json failed"; }
check_eq "update --yes --json: nothing to upgrade" "$(python3 -c '
import json, sys
cli = json.loads(sys.argv[1])["cli"]
print(cli.get("current"), cli.get("latest"), cli["upgrade_available"], cli["upgraded"])' "$out" 2>&1)" \
  "v$new v$new False False"

# --- a plain npm install refreshes the hook copy ----------------------------
start_hook_loop "hooks during npm install"
npm install -g "vyr-nuv-cli@$old" >/dev/null || fatal "npm install -g vyr-nuv-cli@$old failed"
stop_hook_loop "hooks during npm install"
check_eq "npm's install step refreshes the hook copy" "$(NO_NUV_UPDATE_NOTIFIER=1 "$copy" --version)" \
  "nuv version v$old"

# --- without install scripts: the fallback launcher --------------------------
export npm_config_prefix=$work/prefix-noscripts
npm install -g --ignore-scripts vyr-nuv-cli >/dev/null || fatal "npm install --ignore-scripts failed"
launcher=$npm_config_prefix/bin/nuv
check_eq "without install scripts bin/nuv is the launcher" "$(head -c2 "$(readlink -f "$launcher")")" "#!"
check_eq "the launcher runs the native binary" "$("$launcher" --version)" "nuv version v$new"
HOME=$work/home-noscripts "$launcher" register-spec-context --json >/dev/null || bad "register-spec-context through the launcher"
exe=$(HOME=$work/home-noscripts hook_command PreToolUse ' hook spec-context') || true
exe=${exe% hook spec-context}
platform_bin=$npm_config_prefix/lib/node_modules/vyr-nuv-cli/node_modules/vyr-nuv-cli-linux-x64/bin/nuv
check_eq "through the launcher the hook names the hook copy" "$exe" "$work/home-noscripts/.local/share/orvane-nuv/bin/nuv"
cmp -s "$exe" "$platform_bin" && ok "the hook copy is the platform package's binary" || bad "the hook copy differs"
# The launcher hands the process over to the program: arguments byte for
# byte, signals straight to it, its death by a signal the command's own.
arg=$'no\xffsuch'
check_eq "the launcher passes argument bytes unchanged" "$("$launcher" "$arg" 2>&1 | od -An -tx1)" \
  "$(NO_NUV_UPDATE_NOTIFIER=1 "$platform_bin" "$arg" 2>&1 | od -An -tx1)"
rm -f "$work/hook-in"
mkfifo "$work/hook-in"
for sig in TERM HUP; do
  HOME=$work/home-noscripts "$launcher" hook spec-context < "$work/hook-in" 2>/dev/null &
  pid=$!
  exec 4> "$work/hook-in"
  for _ in $(seq 1 100); do
    [ -n "$(pgrep -xf "$platform_bin hook spec-context" || true)" ] && break
    sleep 0.05
  done
  kill -"$sig" "$pid"  # as the terminal or Claude Code signals the command
  sleep 0.3
  check_eq "after SIG$sig nothing is left running" "$(pgrep -xf "$platform_bin hook spec-context" || true)" ""
  exec 4>&-
  rc=0
  wait "$pid" 2>/dev/null || rc=$?
  check_eq "the launcher ends as the program did on SIG$sig" "$rc" "$((128 + $(kill -l "$sig")))"
done
# Output into a pipe nobody reads: the program dies of SIGPIPE, and so does the command.
check_eq "the launcher ends as the program did on SIGPIPE" "$(NO_NUV_UPDATE_NOTIFIER=1 python3 -c '
import os, subprocess, sys
r, w = os.pipe()
os.close(r)
rc = subprocess.run(sys.argv[1:], stdout=w).returncode
print(128 - rc if rc < 0 else rc)' "$launcher" completion bash)" "141"

# --- without the platform package: a clear failure ---------------------------
export npm_config_prefix=$work/prefix-omit
npm install -g --ignore-scripts vyr-nuv-cli >/dev/null 2>&1 || fatal "npm install --ignore-scripts failed"
rm -rf "$npm_config_prefix/lib/node_modules/vyr-nuv-cli/node_modules/vyr-nuv-cli-linux-x64"
rc=0
err=$("$npm_config_prefix/bin/nuv" --version 2>&1 >/dev/null) || rc=$?
check_eq "a missing platform package fails the command" "$rc" "1"
check_has "the failure names the platform and the package" "$err" \
  "the package vyr-nuv-cli-linux-x64 with the native binary for linux-x64 is not installed"
err=$(node -e 'require(process.argv[1]).nativeBinary("freebsd", "x64")' \
  "$npm_config_prefix/lib/node_modules/vyr-nuv-cli/lib/platform.js" 2>&1 || true)
check_has "an unsupported platform is named with its package" "$err" \
  "no native binary is published for freebsd-x64 (there is no package vyr-nuv-cli-freebsd-x64)"

# --- the macOS packages: npm's choice, the install step's and the launcher's ---
# A stand-in for uname that answers as a Mac would, for the launcher.
fake_mac() {  # dir kernel machine
  mkdir -p "$1"
  printf '#!/bin/sh\ncase "$1" in -s) echo %s ;; -m) echo %s ;; *) exec /bin/uname "$@" ;; esac\n' "$2" "$3" > "$1/uname"
  chmod 755 "$1/uname"
}
if $darwin; then
  for cpu in arm64 x64; do
    macho=$cpu
    [ $cpu = x64 ] && macho=x86_64
    other=x64
    [ $cpu = x64 ] && other=arm64
    export npm_config_prefix=$work/prefix-darwin-$cpu
    npm install -g --os=darwin --cpu=$cpu --ignore-scripts "vyr-nuv-cli@$new" >/dev/null ||
      fatal "npm install -g --os=darwin --cpu=$cpu failed"
    [ -d "$work/dist-$new/debug/darwin-$cpu/nuv.dSYM" ] && ok "darwin-$cpu: the dSYM kept beside the tarballs" ||
      bad "darwin-$cpu: no dSYM in dist/debug"
    main=$npm_config_prefix/lib/node_modules/vyr-nuv-cli
    mods=$main/node_modules
    check_eq "--os=darwin --cpu=$cpu: npm installs the darwin-$cpu package alone" \
      "$(cd "$mods" && ls -d vyr-nuv-cli-* 2>/dev/null | tr '\n' ' ')" "vyr-nuv-cli-darwin-$cpu "
    mac_bin=$mods/vyr-nuv-cli-darwin-$cpu/bin/nuv
    out=$(python3 "$src/scripts/darwin/check-macho" --cpu $macho --tbd "$darwin_tbd" --version "v$new" "$mac_bin" 2>&1) &&
      ok "darwin-$cpu: the package's binary is a $macho Mach-O executable of v$new" ||
      bad "darwin-$cpu: the package's binary: $out"
    # The launcher, on a Mac (uname says so): it execs the darwin binary,
    # which this Linux cannot run.
    fake_mac "$work/mac-$cpu" Darwin "$macho"
    err=$(PATH=$work/mac-$cpu:$PATH "$npm_config_prefix/bin/nuv" --version 2>&1) || true
    check_has "darwin-$cpu: the launcher runs the darwin-$cpu package's binary" "$err" "exec: $mac_bin:"
    fake_mac "$work/mac-$other" Darwin "$([ $other = x64 ] && echo x86_64 || echo arm64)"
    err=$(PATH=$work/mac-$other:$PATH "$npm_config_prefix/bin/nuv" --version 2>&1) || true
    check_has "darwin-$cpu: on a Mac of the other kind the launcher names the missing package" "$err" \
      "the package vyr-nuv-cli-darwin-$other with the native binary for darwin-$other is not installed"
    # The install step, on a Mac (process.platform and process.arch say so):
    # the darwin binary takes the launcher's place.
    HOME=$work/home-darwin-$cpu node -e '
      const [main, arch] = process.argv.slice(1);
      Object.defineProperty(process, "platform", { value: "darwin" });
      Object.defineProperty(process, "arch", { value: arch });
      require(main + "/install.js");' "$main" "$cpu" || bad "darwin-$cpu: the install step failed"
    cmp -s "$main/bin/nuv" "$mac_bin" && ok "darwin-$cpu: the install step puts the darwin-$cpu binary in place" ||
      bad "darwin-$cpu: bin/nuv after the install step is not the darwin-$cpu binary"
  done
fi

# --- man pages, when the release has them -----------------------------------
if compgen -G "$src/man/*.1" >/dev/null; then
  [ -f "$prefix/share/man/man1/nuv.1" ] && ok "man nuv is installed" || bad "nuv.1 missing from $prefix/share/man/man1"
fi

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
