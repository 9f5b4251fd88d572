#!/usr/bin/env python3
"""The recipes of docs/ci.md, run as written on a temporary repository.

The CI services cannot run here, so each recipe is read as its service reads
it (a YAML document): the `run:` steps of a GitHub workflow whose `if:` holds
for the event, the `script:` of the GitLab jobs whose rules hold for the
pipeline, and their git and nuv commands run in a clone whose origin is a
local bare repository, with the built nuv first on PATH. The install steps
cannot reach a registry here; they are checked as written. The pre-push hook
is installed as the document says and exercised by real pushes.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

import yaml

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from go_lint_formats_test import NUV, SOURCE, codeclimate, github, sarif  # noqa: E402

INSTALL = "npm install -g vyr-nuv-cli"


def recipes():
    """Maps each "## " heading of docs/ci.md to the fenced blocks under it."""
    with open(os.path.join(SOURCE, "docs/ci.md"), encoding="utf-8") as f:
        doc = f.read()
    out = {}
    for section in re.split(r"^## ", doc, flags=re.M)[1:]:
        title = section.split("\n", 1)[0]
        out[title] = [(m.group(1), m.group(2)) for m in re.finditer(r"^```(\w*)\n(.*?)^```$", section, re.M | re.S)]
    return out


def runnable(cmd):
    return cmd.startswith("nuv ") or cmd.startswith("git ")


def github_steps(doc, event):
    """The run: commands of a workflow's single job for an event, in order,
    with the steps that install nuv; checks the workflow runs on that event."""
    on = doc[True] if True in doc else doc["on"]  # YAML 1.1 reads the key `on` as true
    assert event in (on if isinstance(on, (dict, list)) else [on]), (event, on)
    [job] = doc["jobs"].values()
    cmds, installs = [], []
    for step in job["steps"]:
        cond = step.get("if")
        if cond and cond != "always()" and cond != f"github.event_name == '{event}'":
            continue
        if step.get("uses", "").startswith("actions/setup-node@"):
            installs.append(step["with"])
        run = step.get("run")
        if run is None:
            continue
        if run == INSTALL:
            installs.append(step)
        elif runnable(run):
            cmds.append(run)
    return cmds, installs


def gitlab_jobs(doc, pipeline):
    """(name, before_script, script, artifacts) of each job whose rules hold for
    pipeline ("merge_request" or "default_branch"), extends resolved."""
    want = {"merge_request": '$CI_PIPELINE_SOURCE == "merge_request_event"',
            "default_branch": "$CI_COMMIT_BRANCH == $CI_DEFAULT_BRANCH"}[pipeline]
    jobs = []
    for name, job in doc.items():
        if name.startswith("."):
            continue
        full = dict(doc[job["extends"]]) if "extends" in job else {}
        full.update(job)
        if any(r.get("if") == want for r in full.get("rules", [])):
            jobs.append((name, full.get("before_script", []), full["script"], full.get("artifacts", {})))
    return jobs


class Recipes(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.recipes = recipes()

    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="nuv-ci-")
        self.env = {k: v for k, v in os.environ.items() if not k.startswith("GIT_")}
        self.env.update(HOME=self.home, NO_NUV_UPDATE_NOTIFIER="1",
                        PATH=os.path.dirname(NUV) + os.pathsep + os.environ["PATH"])
        with open(os.path.join(self.home, ".gitconfig"), "w") as f:
            f.write("[user]\n\tname = t\n\temail = t@example.com\n[init]\n\tdefaultBranch = main\n")
        self.work = os.path.join(self.home, "work")
        self.sh("git init -q --bare origin.git && git clone -q origin.git work", cwd=self.home)
        self.write("svc/internal/app/core/service/orders.go", "package service\n\nfunc List() {}\n")
        self.sh("git add -A && git commit -q -m base && git push -q origin main && git checkout -q -b feature")

    def tearDown(self):
        shutil.rmtree(self.home, ignore_errors=True)

    def sh(self, script, cwd=None, check=True):
        r = subprocess.run(["bash", "-c", script], cwd=cwd or self.work, env=self.env, capture_output=True)
        if check:
            self.assertEqual(r.returncode, 0, (script, r.stdout, r.stderr))
        return r

    def write(self, rel, content):
        p = os.path.join(self.work, rel)
        os.makedirs(os.path.dirname(p), exist_ok=True)
        with open(p, "w") as f:
            f.write(content)

    def commit_panic(self):
        # A new panic (block) on a touched line, and an untouched-by-nothing json tag (warn).
        self.write("svc/internal/app/core/service/orders.go",
                   "package service\n\ntype Order struct {\n\tID string `json:\"order_id\"`\n}\n\n"
                   "func List() {\n\tpanic(\"todo\")\n}\n")
        self.sh("git commit -q -am 'list orders'")

    def commit_fix(self):
        self.write("svc/internal/app/core/service/orders.go",
                   "package service\n\ntype Order struct {\n\tID string `json:\"orderId\"`\n}\n\nfunc List() {}\n")
        self.sh("git commit -q -am 'no panic'")

    def recipe(self, title):
        [(lang, text)] = self.recipes[title]
        self.assertEqual(lang, "yaml")
        return yaml.safe_load(text)

    def run_cmds(self, cmds):
        self.assertTrue(any(c.startswith("nuv go-lint") for c in cmds), cmds)
        for c in cmds:
            status = self.sh(c, check=False).returncode
            if status:
                return status
        return 0

    def run_github(self, title, event):
        cmds, installs = github_steps(self.recipe(title), event)
        # setup-node points npm at the organisation's registry, then nuv is installed from it.
        self.assertEqual([type(i) for i in installs], [dict, dict], installs)
        self.assertEqual(installs[0]["registry-url"], "${{ vars.NPM_REGISTRY_URL }}")
        self.assertEqual(installs[1]["env"], {"NODE_AUTH_TOKEN": "${{ secrets.NPM_TOKEN }}"})
        return cmds, self.run_cmds(cmds)

    def merge_to_main(self):
        self.sh("git checkout -q main && git merge -q --no-ff -m merge feature && git push -q origin main")

    def test_github_annotations(self):
        title = "GitHub Actions: annotate the pull request"
        self.commit_panic()
        cmds, status = self.run_github(title, "pull_request")
        self.assertEqual(status, 1)
        out = self.sh(cmds[-1], check=False).stdout.decode()
        self.assertEqual([(c, p["file"], p["line"], p["title"]) for c, p, _ in github(out)],
                         [("warning", "svc/internal/app/core/service/orders.go", "4", "R2a"),
                          ("error", "svc/internal/app/core/service/orders.go", "8", "R3")])
        self.commit_fix()
        self.assertEqual(self.run_github(title, "pull_request")[1], 0)

    def test_github_code_scanning(self):
        title = "GitHub Actions: upload to code scanning"
        sarif_file = os.path.join(self.work, "go-lint.sarif")

        def results():
            with open(sarif_file, "rb") as f:
                doc = sarif(f.read())
            return [(r["ruleId"], r["level"], r["partialFingerprints"]["nuvLineHash/v1"])
                    for r in doc["runs"][0]["results"]]

        self.commit_panic()
        cmds, status = self.run_github(title, "pull_request")
        self.assertEqual(status, 1)
        pr = results()
        self.assertEqual([(r, lvl) for r, lvl, _ in pr], [("R2a", "warning"), ("R3", "error")])
        # Merged as it is, the default branch's full scan has the same alerts, by fingerprint...
        self.merge_to_main()
        cmds, status = self.run_github(title, "push")
        self.assertEqual((cmds[-1], status), ("nuv go-lint --format sarif ./... > go-lint.sarif", 0))
        self.assertEqual([fp for _, _, fp in results()], [fp for _, _, fp in pr])
        # ...and once the fix lands there, the scan no longer has the panic: its alert is closed.
        self.sh("git checkout -q feature && git merge -q main")
        self.commit_fix()
        self.assertEqual(self.run_github(title, "pull_request")[1], 0)
        self.merge_to_main()
        self.run_github(title, "push")
        self.assertEqual(results(), [])

    def test_gitlab_code_quality(self):
        doc = self.recipe("GitLab CI: Code Quality report")
        report = os.path.join(self.work, "gl-code-quality-report.json")

        def run(pipeline):
            [(name, before, script, artifacts)] = gitlab_jobs(doc, pipeline)
            self.assertEqual(before[-1], INSTALL)
            self.assertEqual(artifacts, {"when": "always", "reports": {"codequality": "gl-code-quality-report.json"}})
            self.assertTrue(all(runnable(c) for c in script), script)
            status = self.run_cmds(script)
            with open(report, "rb") as f:
                issues = codeclimate(f.read())
            return status, [(i["check_name"], i["severity"], i["location"]["path"]) for i in issues]

        self.commit_panic()
        orders = "svc/internal/app/core/service/orders.go"
        self.assertEqual(run("merge_request"), (1, [("R2a", "minor", orders), ("R3", "critical", orders)]))
        self.commit_fix()
        self.assertEqual(run("merge_request"), (0, []))
        # The default branch's report, the one merge requests are compared with.
        self.write("svc/internal/app/core/service/old.go", "package service\n\nfunc Old() { panic(1) }\n")
        self.sh("git add -A && git commit -q -m old")
        self.merge_to_main()
        self.assertEqual(run("default_branch"), (0, [("R3", "critical", "svc/internal/app/core/service/old.go")]))

    def test_pre_push_hook(self):
        [(lang, script)] = self.recipes["The same gate before pushing"]
        self.assertEqual(lang, "sh")
        hook = os.path.join(self.work, ".git/hooks/pre-push")
        with open(hook, "w") as f:
            f.write(script)
        os.chmod(hook, 0o755)

        def remote_has(branch):
            return self.sh(f"git ls-remote --heads origin {branch}").stdout != b""

        def push(args):
            r = self.sh(f"git push -q {args}", check=False)
            return r.returncode, (r.stdout + r.stderr).decode()

        # A new branch, pushed from a clean main: what it adds to main is linted, not the working tree.
        self.commit_panic()
        self.sh("git checkout -q main")
        status, out = push("origin feature")
        self.assertNotEqual(status, 0)
        self.assertIn("[R3/block]", out)
        self.assertFalse(remote_has("feature"))
        # Fixed, it goes; the old finding is not on a line the fix touched.
        self.sh("git checkout -q feature")
        self.commit_fix()
        self.sh("git checkout -q main")
        self.assertEqual(push("-u origin feature")[0], 0)
        self.assertTrue(remote_has("feature"))
        # Once the remote has it: only what the new commits touch counts, whatever is checked out.
        self.sh("git checkout -q feature")
        self.write("svc/internal/app/core/service/more.go", "package service\n\nfunc More() { panic(1) }\n")
        self.sh("git add -A && git commit -q -m more && git checkout -q main")
        self.assertNotEqual(push("origin feature")[0], 0)
        # Two refs at once: one bad ref refuses the push.
        self.sh("git branch other feature~1")
        status, out = push("origin other feature")
        self.assertNotEqual(status, 0)
        self.assertFalse(remote_has("other"))
        self.assertEqual(push("origin other")[0], 0)
        # Deleting a branch adds nothing; --no-verify skips the hook.
        self.assertEqual(push("origin :other")[0], 0)
        self.assertFalse(remote_has("other"))
        self.assertEqual(push("--no-verify origin feature")[0], 0)
        # A branch with no history in common with the remote's default branch is linted whole.
        self.sh("git checkout -q --orphan alone && git rm -q -rf . && git clean -qfdx")
        self.write("x.go", "package x\n\nfunc X() { panic(1) }\n")
        self.sh("git add -A && git commit -q -m alone")
        status, out = push("origin alone")
        self.assertNotEqual(status, 0)
        self.assertIn("x.go:3:12 [R3/block]", out)


if __name__ == "__main__":
    unittest.main(verbosity=2)
