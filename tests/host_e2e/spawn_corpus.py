#!/usr/bin/env python3
"""The corpus of the spawn-condition proof (spawn_proof.sh) and its verdicts.

  spawn_corpus.py gen SVC OTHER OUTSIDE SAMPLE > calls.json
      Realistic tool calls an agent makes in the service project SVC: git in
      every form (compound commands, env prefixes, sudo/env/command and
      absolute paths, subshells, here-documents, comments), every database
      shell, everyday commands, and Write/Edit calls of Go and other files in
      SVC, in OTHER (another project) and OUTSIDE (no project). SAMPLE 0 gives
      the whole corpus, otherwise an even sample of that many calls.
      Deterministic: the same arguments give the same calls.

  spawn_corpus.py verdicts EVENTS NUV > verdicts.json
      For each event the host handed to a hook (EVENTS: one file per call),
      whether nuv acts on it: `nuv hook spec-context` writes a decision or an
      injection (run on the exact event, in a conversation of its own so no
      marker hides anything), or go-lint-post could signal (an Edit, Write or
      MultiEdit of a .go file: its first gate).

  spawn_corpus.py report VERDICTS MATCHES TABLE
      For each condition set of TABLE (JSON: {"hook": ["Bash(git *)", ...]}),
      whether the host matched every call the hook acts on. MATCHES holds one
      file per spawn of a condition's probe, named <condition index>.<...>,
      holding the event. Prints the counts and every counter-example; exits 1
      when there is one.
"""
import glob
import json
import os
import random
import subprocess
import sys

CONFORMING = ["VYR-1234: add order lookup", "VYR-88: fix refund rounding", "AB-12: bump deps", "OPS-7: "]
NONCONFORMING = ["wip", "fix tests", "Update README", "vyr-1234: lower key", "VYR-1234 add missing colon",
                 "[VYR-1] bracketed", "Merge branch 'main'", "address review: don't panic"]
BRANCHES = ["feature/VYR-1234-add-order-lookup", "bugfix/AB-12-fix-login", "fix-login", "develop",
            "feature/VYR-99", "hotfix/OPS-3-rollback-2", "main", "release/1.2"]
FILES = ["internal/app/core/model/order.go", "README.md", "cmd/server/main.go", "go.mod", "Makefile"]
DIRS = ["sub", "../other-service", "internal/app", "/tmp/checkout"]
SQL = ["SELECT 1", "SELECT count(*) FROM orders", "\\\\dt", "UPDATE orders SET total = 0 WHERE id = 1"]


def q(s):
    """s double-quoted for the shell."""
    return '"' + s.replace("\\", "\\\\").replace('"', '\\"').replace("$", "\\$").replace("`", "\\`") + '"'


def git_commands():
    out = ["git status", "git status -sb", "git diff", "git diff --stat", "git diff --cached", "git log --oneline -5",
           "git log -1 --format=%H", "git show HEAD", "git branch", "git branch -a", "git remote -v", "git fetch",
           "git fetch origin", "git pull", "git pull --rebase", "git stash", "git stash pop", "git rev-parse HEAD",
           "git add -A", "git add .", "git commit", "git commit --amend --no-edit", "git commit --fixup=HEAD",
           "git commit -F msg.txt", "git push", "git push -u origin HEAD", "git push --force-with-lease",
           "git push --tags", "git rebase main", "git rebase -i HEAD~3", "git rebase --continue", "git tag v1.2.3",
           "git cherry-pick abc123", "git reset --hard HEAD~1", "git merge --abort", "git worktree list",
           "git --no-pager log -3", "git -c core.editor=true rebase --continue", "git", "git --version"]
    for f in FILES:
        out += ["git add " + f, "git blame " + f, "git restore " + f, "git log -p -- " + f]
    for m in CONFORMING + NONCONFORMING:
        out += ["git commit -m " + q(m), "git commit -am " + q(m), "git commit --allow-empty -m " + q(m),
                "git commit -s -m " + q(m), "git commit --message=" + q(m), "git commit -v -m " + q(m),
                "git commit --amend -m " + q(m), "git tag -a v2 -m " + q(m),
                "git -c core.hooksPath=/dev/null commit -m " + q(m)]
        out.append("git commit -m \"$(cat <<'EOF'\n" + m + "\n\nLonger body.\nEOF\n)\"")
        out.append("git commit -F - <<'EOF'\n" + m + "\nEOF")
    for b in BRANCHES:
        out += ["git checkout -b " + b, "git checkout " + b, "git switch -c " + b, "git switch " + b,
                "git branch " + b, "git branch -d " + b, "git branch -m " + b, "git merge " + b,
                "git merge --no-ff " + b, "git push origin " + b, "git push -u origin " + b,
                "git checkout -b " + b + " origin/main"]
    for d in DIRS:
        out += ["git -C " + d + " status", "git -C " + d + " commit -m " + q("wip"), "git -C " + d + " push"]
    return out


def db_commands():
    out = ["psql", "mongosh", "mongo", "redis-cli", "psql \"$DATABASE_URL\"", "psql -f migrations/001_init.sql",
           "redis-cli ping", "redis-cli -n 2 GET order:1", "redis-cli KEYS 'order:*'", "redis-cli --scan",
           "mongosh mongodb://localhost:27017/orders --eval 'db.orders.countDocuments()'",
           "mongo --quiet --eval 'db.stats()'", "mongosh --file scripts/seed.js"]
    for s in SQL:
        out += ["psql -h localhost -U app -d orders -c " + q(s), "echo " + q(s) + " | psql -d orders",
                "PGPASSWORD=secret psql -U app -c " + q(s), "psql -At -c " + q(s) + " orders"]
    out += ["cat scripts/report.sql | psql -d orders", "psql <<'SQL'\nSELECT 1;\nSQL",
            "mongosh <<'EOF'\nuse orders\ndb.orders.find()\nEOF", "redis-cli <<'EOF'\nGET a\nEOF"]
    return out


def everyday_commands():
    out = ["ls", "ls -la", "pwd", "go test ./...", "go build ./...", "go vet ./...", "go mod tidy", "make test",
           "make lint", "npm test", "gofmt -l .", "golangci-lint run", "find . -name '*.go' | head",
           "rg TODO", "grep -rn \"git commit\" docs", "echo \"git commit -m wip\"", "echo 'psql -c 1'",
           "cat .gitignore", "ls .github/workflows", "which git", "which psql", "tree -L 2", "docker ps",
           "docker compose up -d", "curl -s localhost:8080/health", "jq . config.json", "mkdir -p tmp",
           "touch tmp/x", "rm -f tmp/x", "python3 -m pytest -q", "gh pr create --title " + q("VYR-1: x"),
           "gh pr view", "git-lfs ls-files", "pre-commit run --all-files", "tig", "env | sort",
           "docker exec -it pg psql -U app", "kubectl exec deploy/api -- psql -c 'SELECT 1'",
           "/usr/bin/psql -c 'SELECT 1'", "sudo -u postgres psql", "echo done", "true", "date",
           "sed -n 1,20p internal/app/core/model/order.go", "wc -l $(git ls-files)", "head -5 go.mod"]
    for f in FILES:
        out += ["cat " + f, "head -20 " + f, "wc -l " + f, "stat " + f, "cp " + f + " /tmp/backup"]
    return out


WRAPS = ["{c}", "GIT_PAGER=cat {c}", "FOO=1 BAR=2 {c}", "GIT_AUTHOR_NAME=\"A B\" {c}", "sudo {c}", "env {c}",
         "env GIT_TRACE=1 {c}", "command {c}", "exec {c}", "time {c}", "nohup {c}", "timeout 60 {c}",
         "nice -n 5 {c}"]
ABS = ["/usr/bin/{c}", "/usr/local/bin/{c}"]
COMPOUNDS = ["cd sub && {c}", "{c} && echo ok", "{c}; echo done", "{c} || true", "{c} | head -20", "{c} 2>&1",
             "{c} 2>&1 | tail -5", "({c})", "(cd sub && {c})", "{{ {c}; }}", "{c} &", "cd sub\n{c}",
             "if {c}; then echo ok; fi", "for f in a b; do {c}; done", "x=$({c}) && echo \"$x\"",
             "echo \"$({c})\"", "echo `{c}`", "bash -c {qc}", "sh -c {qc}", "# run it\n{c}", "{c}  # check",
             "set -e\ncd sub\n{c}\necho finished", "cat > run.sh <<'EOF'\n{c}\nEOF",
             "cat <<EOF > notes.txt\n{c}\nEOF", "while false; do {c}; done", "[ -d .git ] && {c}",
             "! {c}", "watch -n 5 {c}", "ssh build-host {qc}", "make deploy && {c} && echo deployed"]


def bash_corpus():
    base = git_commands() + db_commands() + everyday_commands()
    calls = list(base)
    rng = random.Random(28)
    for c in base:
        for w in rng.sample(WRAPS[1:], 3):
            calls.append(w.format(c=c))
        if c.split(" ", 1)[0] in ("git", "psql", "mongosh", "mongo", "redis-cli"):
            calls.append(rng.choice(ABS).format(c=c))
        for comp in rng.sample(COMPOUNDS, 3):
            calls.append(comp.format(c=c, qc=q(c)))
    # Two commands in one: git with a database shell, git with git.
    gits, dbs = git_commands(), db_commands()
    for i in range(120):
        a, b = rng.choice(gits), rng.choice(gits + dbs)
        calls.append(rng.choice(["{a} && {b}", "{a}; {b}", "{a}\n{b}", "{a} | {b}"]).format(a=a, b=b))
    seen, out = set(), []
    for c in calls:
        if c not in seen:
            seen.add(c)
            out.append(c)
    return out


def edit_corpus(svc, other, outside):
    names = ["internal/app/core/model/order.go", "internal/app/core/model/order_test.go",
             "internal/app/core/dto/refund.go", "internal/app/infra/repository/orders.go",
             "internal/app/core/service/refunds.go", "cmd/server/main.go", "pkg/util/strings.go",
             "internal/app/my pkg/space.go", "vendor/github.com/x/y/z.go", "internal/app/core/model/README.md",
             "docs/notes.md", "config.yaml", "go.mod", "Makefile", "internal/app/core/model/order.go.orig",
             "internal/app/core/model/Upper.GO", "templates/page.gotmpl", ".github/workflows/ci.yml",
             "internal/app/core/models/user.go", "scripts/seed.js"]
    writes, edits = [], []
    for root in (svc, other, outside):
        for n in names:
            for i in range(4):
                stem, dot, ext = n.rpartition(".")
                writes.append({"tool": "Write", "input": {"file_path": "%s/new%d/%s" % (root, i, n),
                                                            "content": "package x\n"}})
            edits.append({"tool": "Edit", "input": {"file_path": root + "/" + n, "old_string": "package x",
                                                     "new_string": "package x // edited"}})
    return writes, edits


def cmd_gen(svc, other, outside, sample):
    calls = [{"tool": "Bash", "input": {"command": c, "description": "corpus"}} for c in bash_corpus()]
    writes, edits = edit_corpus(svc, other, outside)
    calls += writes + edits
    if sample and sample < len(calls):
        step = len(calls) / sample
        calls = [calls[int(i * step)] for i in range(sample)]
    json.dump(calls, sys.stdout, indent=0)


def cmd_verdicts(events_dir, nuv):
    verdicts = {}
    for i, path in enumerate(sorted(glob.glob(os.path.join(events_dir, "*")))):
        event = json.load(open(path))
        tool_input = event.get("tool_input") or {}
        event["session_id"] = "corpus-%d" % i  # a conversation of its own: no marker hides anything
        out = subprocess.run([nuv, "hook", "spec-context"], input=json.dumps(event).encode(),
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=30)
        decided = out.stdout.decode()
        go_edit = event.get("tool_name") in ("Edit", "Write", "MultiEdit") and \
            str(tool_input.get("file_path", "")).endswith(".go")
        verdicts[event["tool_use_id"]] = {
            "tool": event.get("tool_name"), "input": tool_input.get("command") or tool_input.get("file_path"),
            "spec-context": bool(decided.strip()), "decision": decided.strip()[:160],
            "go-lint-post": go_edit}
    json.dump(verdicts, sys.stdout, indent=0)


def cmd_report(verdicts_path, matches_dir, table_path):
    verdicts = json.load(open(verdicts_path))
    table = json.load(open(table_path))
    conditions = [c for hook in table for c in table[hook]]
    matched = {}  # condition index -> tool_use_ids
    for path in glob.glob(os.path.join(matches_dir, "*")):
        index = int(os.path.basename(path).split(".")[0])
        matched.setdefault(index, set()).add(json.load(open(path))["tool_use_id"])
    total = len(verdicts)
    bash = sum(1 for v in verdicts.values() if v["tool"] == "Bash")
    print("corpus: %d tool calls seen by the host (%d Bash, %d edits)" % (total, bash, total - bash))
    failed = False
    index = 0
    for hook, conds in table.items():
        ids, count = set(), {}
        for c in conds:
            got = matched.get(index, set())
            print("  %-28s matched %4d calls" % (c, len(got)))
            ids |= got
            for k in got:
                count[k] = count.get(k, 0) + 1
            index += 1
        if hook.startswith("_"):
            continue  # measured only
        acts = {k for k, v in verdicts.items() if v[hook]}
        missed = sorted(acts - ids, key=lambda k: verdicts[k]["input"] or "")
        spawned = len(ids & set(verdicts))
        print("%s: acts on %d calls; the conditions spawn it for %d of %d calls (%.0f%%); %d acted-on calls not matched"
              % (hook, len(acts), spawned, total, 100.0 * spawned / max(total, 1), len(missed)))
        # The host keeps one spawn per command and condition: a call two
        # conditions match runs the hook twice.
        twice = sorted(k for k in acts if count.get(k, 0) >= 2)
        print("%s: %d acted-on calls match two or more conditions (the hook would run that often)" % (hook, len(twice)))
        for k in twice:
            print("  MATCHED %d TIMES: %s %r" % (count[k], verdicts[k]["tool"], verdicts[k]["input"]))
        for k in missed:
            failed = True
            print("  NOT MATCHED: %s %r -> %s" % (verdicts[k]["tool"], verdicts[k]["input"], verdicts[k]["decision"]))
    return 1 if failed else 0


def main():
    if sys.argv[1] == "gen":
        cmd_gen(sys.argv[2], sys.argv[3], sys.argv[4], int(sys.argv[5]))
        return 0
    if sys.argv[1] == "verdicts":
        cmd_verdicts(sys.argv[2], sys.argv[3])
        return 0
    return cmd_report(sys.argv[2], sys.argv[3], sys.argv[4])


if __name__ == "__main__":
    sys.exit(main())
