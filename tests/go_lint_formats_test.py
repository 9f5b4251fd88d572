#!/usr/bin/env python3
"""nuv go-lint's machine formats (sarif, github, checkstyle, codeclimate), run
as the built program on real git repositories in a temporary HOME.

Each format is read back the way its consumer reads it: SARIF against the
OASIS 2.1.0 schema, GitHub workflow commands through the runner's documented
unescaping, checkstyle through a real XML parser, the Code Climate report
against the fields GitLab's Code Quality documents.
"""
import json
import os
import re
import shutil
import subprocess
import tempfile
import unittest
import urllib.parse
import xml.etree.ElementTree as ET

import jsonschema

NUV = os.environ["NUV_BINARY"]
SOURCE = os.environ["NUV_SOURCE_DIR"]
with open(os.path.join(SOURCE, "tests/sarif/sarif-schema-2.1.0.json"), encoding="utf-8") as f:
    SARIF_SCHEMA = json.load(f)

PANIC = "package svc\n\nfunc f() {\n\tpanic(1)\n}\n"
FINGERPRINT = "nuvLineHash/v1"


def git(cwd, *args):
    subprocess.run(["git", "-c", "user.name=t", "-c", "user.email=t@example.com", "-c", "init.defaultBranch=main",
                    *args], cwd=cwd, check=True, capture_output=True)


class Home:
    """A throw-away HOME with a git repository at repo/."""

    def __init__(self):
        self.path = tempfile.mkdtemp(prefix="nuv-golint-")
        self.repo = os.path.join(self.path, "repo")
        os.makedirs(self.repo)
        git(self.repo, "init", "-q")

    def write(self, rel, content):
        p = os.path.join(self.repo, rel)
        os.makedirs(os.path.dirname(p), exist_ok=True)
        with open(p, "w", encoding="utf-8", newline="") as f:
            f.write(content)

    def commit(self, message):
        git(self.repo, "add", "-A")
        git(self.repo, "commit", "-q", "--allow-empty", "-m", message)

    def nuv(self, *args, cwd=None):
        env = {k: v for k, v in os.environ.items() if not k.startswith("GIT_")}
        env.update(HOME=self.path, NO_NUV_UPDATE_NOTIFIER="1")
        return subprocess.run([NUV, "go-lint", *args], cwd=cwd or self.repo, env=env, capture_output=True)

    def close(self):
        shutil.rmtree(self.path, ignore_errors=True)


# ---- readers, as the consumers read ---------------------------------------

URI_REFERENCE = re.compile(r"^([A-Za-z0-9\-._~!$&'()*+,;=:@/?#]|%[0-9A-Fa-f]{2})*$")


def sarif(out):
    """Parses and validates a SARIF log; checks every URI is a URI reference."""
    doc = json.loads(out)
    jsonschema.Draft4Validator(SARIF_SCHEMA).validate(doc)

    def walk(v):
        if isinstance(v, dict):
            for k, x in v.items():
                if k == "uri":
                    assert URI_REFERENCE.match(x), x
                walk(x)
        elif isinstance(v, list):
            for x in v:
                walk(x)
    walk(doc)
    return doc


CODE_QUALITY_SEVERITIES = {"info", "minor", "major", "critical", "blocker"}


def codeclimate(out):
    """Parses a Code Quality report and checks what GitLab requires of each
    issue: description, check_name, a fingerprint unique in the report, a
    severity of its list, location.path relative to the repository and
    location.lines.begin; returns the issues."""
    issues = json.loads(out)
    assert isinstance(issues, list), issues
    seen = set()
    for i in issues:
        for key in ("description", "check_name", "fingerprint", "severity"):
            assert isinstance(i[key], str) and i[key], (key, i)
        assert i["severity"] in CODE_QUALITY_SEVERITIES, i
        assert i["fingerprint"] not in seen, i
        seen.add(i["fingerprint"])
        assert isinstance(i["location"]["path"], str) and i["location"]["path"], i
        assert isinstance(i["location"]["lines"]["begin"], int) and i["location"]["lines"]["begin"] >= 1, i
    return issues


def sarif_path(location):
    art = location["physicalLocation"]["artifactLocation"]
    uri = urllib.parse.unquote(art["uri"], errors="strict")
    if art.get("uriBaseId") == "%SRCROOT%":
        return uri
    assert uri.startswith("file://"), uri
    return uri[len("file://"):]


def unescape_property(s):
    # The runner's order: CR, LF, ":", ",", then "%".
    for esc, ch in (("%0D", "\r"), ("%0A", "\n"), ("%3A", ":"), ("%2C", ","), ("%25", "%")):
        s = s.replace(esc, ch)
    return s


def unescape_data(s):
    for esc, ch in (("%0D", "\r"), ("%0A", "\n"), ("%25", "%")):
        s = s.replace(esc, ch)
    return s


def github(out):
    """Parses workflow commands: (command, properties, message) per line."""
    cmds = []
    for line in out.split("\n")[:-1]:
        assert line.startswith("::"), line
        head, data = line[2:].split("::", 1)
        name, _, props = head.partition(" ")
        properties = {}
        for kv in props.split(",") if props else []:
            k, v = kv.split("=", 1)
            properties[k] = unescape_property(v)
        cmds.append((name, properties, unescape_data(data)))
    return cmds


def checkstyle(out):
    root = ET.fromstring(out.encode("utf-8"))
    assert root.tag == "checkstyle"
    return [(f.get("name"), e.attrib) for f in root.findall("file") for e in f.findall("error")]


class Formats(unittest.TestCase):
    def setUp(self):
        self.home = Home()

    def tearDown(self):
        self.home.close()

    def findings(self, *args):
        r = self.home.nuv("--json", *args)
        return json.loads(r.stdout)["findings"]

    def test_demo_service_diff(self):
        # The demo kit's sample service, added by the last commit: every line is touched.
        h = self.home
        h.commit("base")
        shutil.copytree(os.path.join(SOURCE, "examples/kit/samples/orders-service"),
                        os.path.join(h.repo, "orders-service"))
        h.commit("add the service")
        want = self.findings("--diff", "HEAD~1")
        self.assertGreater(len(want), 3)

        r = h.nuv("--format", "sarif", "--diff", "HEAD~1", "--exit-code")
        self.assertEqual(r.returncode, 1)
        doc = sarif(r.stdout)
        run = doc["runs"][0]
        rules = run["tool"]["driver"]["rules"]
        self.assertEqual([x["id"] for x in rules], ["R1", "R2a", "R2b", "R3", "R4", "R5"])
        self.assertEqual([x["defaultConfiguration"]["level"] for x in rules],
                         ["error", "warning", "warning", "error", "error", "warning"])
        self.assertTrue(run["invocations"][0]["executionSuccessful"])
        got = [(x["ruleId"], sarif_path(x["locations"][0]), x["locations"][0]["physicalLocation"]["region"]["startLine"],
                x["level"], x["message"]["text"]) for x in run["results"]]
        self.assertEqual(got, [(f["rule"], f["file"], f["line"], "error" if f["tier"] == "block" else "warning",
                                f["message"]) for f in want])
        for x in run["results"]:
            self.assertEqual(rules[x["ruleIndex"]]["id"], x["ruleId"])
            self.assertRegex(x["partialFingerprints"][FINGERPRINT], r"^[0-9a-f]{32}:[0-9]+$")

        for rule in rules:
            self.assertRegex(rule["name"], r"^[A-Z][A-Za-z]+$")
            self.assertTrue(rule["shortDescription"]["text"] and rule["fullDescription"]["text"])
            self.assertIn(rule["fullDescription"]["text"], rule["help"]["text"])
            self.assertTrue(rule["help"]["markdown"].startswith(f"**{rule['id']}** — "))
        self.assertEqual(len({x["name"] for x in rules}), 6)
        self.assertRegex(run["tool"]["driver"]["semanticVersion"], r"^[0-9]+\.[0-9]+\.[0-9]+")

        # The Code Quality report holds the same findings, with the SARIF fingerprints.
        r = h.nuv("--format", "codeclimate", "--diff", "HEAD~1", "--exit-code")
        self.assertEqual(r.returncode, 1)
        issues = codeclimate(r.stdout)
        self.assertEqual([(i["check_name"], i["location"]["path"], i["location"]["lines"]["begin"], i["severity"],
                           i["description"]) for i in issues],
                         [(f["rule"], f["file"], f["line"], "critical" if f["tier"] == "block" else "minor",
                           f"{f['message']} ({f['convention']})") for f in want])
        self.assertEqual([i["fingerprint"] for i in issues],
                         [x["partialFingerprints"][FINGERPRINT] for x in run["results"]])

        r = h.nuv("--format", "github", "--diff", "HEAD~1")
        self.assertEqual(r.returncode, 0)
        cmds = github(r.stdout.decode())
        self.assertEqual(len(cmds), len(want))
        for (name, props, msg), f in zip(cmds, want):
            self.assertEqual(name, "error" if f["tier"] == "block" else "warning")
            self.assertEqual(props, {"file": f["file"], "line": str(f["line"]), "col": str(f["col"]),
                                     "title": f["rule"]})
            self.assertEqual(msg, f"{f['message']} ({f['convention']})")

    def test_empty_run(self):
        for args in ([], ["--diff", "HEAD"]):
            self.home.commit("empty")
            r = self.home.nuv("--format", "sarif", "--exit-code", *args)
            self.assertEqual(r.returncode, 0, args)
            run = sarif(r.stdout)["runs"][0]
            self.assertEqual(run["results"], [])
            self.assertEqual(run["invocations"][0], {"executionSuccessful": True, "toolExecutionNotifications": []})
            r = self.home.nuv("--format", "checkstyle", *args)
            self.assertEqual(checkstyle(r.stdout.decode()), [])
            self.assertEqual(codeclimate(self.home.nuv("--format", "codeclimate", *args).stdout), [])
            self.assertEqual(self.home.nuv("--format", "github", *args).stdout, b"")

    def test_not_linted(self):
        h = self.home
        h.write("block.go", PANIC)
        h.write("bad.go", "package p\nfunc {\n")
        h.write("gen.go", "// Code generated by x. DO NOT EDIT.\npackage p\n")
        os.mkfifo(os.path.join(h.repo, "fifo.go"))
        args = ["missing.go", "fifo.go", "bad.go", "gen.go"]
        r = h.nuv("--format", "sarif", *args)
        self.assertEqual(r.returncode, 0)
        inv = sarif(r.stdout)["runs"][0]["invocations"][0]
        self.assertFalse(inv["executionSuccessful"])
        notes = [(n["level"], sarif_path(n["locations"][0])) for n in inv["toolExecutionNotifications"]]
        self.assertEqual(notes, [("error", "missing.go"), ("error", "fifo.go"), ("warning", "bad.go"), ("note", "gen.go")])
        self.assertIn("no such file or directory", inv["toolExecutionNotifications"][0]["message"]["text"])

        # Every format fails the gate on what it could not lint, and still reports the rest.
        for fmt in ("text", "json", "sarif", "github", "checkstyle", "codeclimate"):
            r = h.nuv("--format", fmt, "--exit-code", "missing.go")
            self.assertEqual(r.returncode, 1, fmt)
            r = h.nuv("--format", fmt, "--exit-code", "bad.go", "gen.go")
            self.assertEqual(r.returncode, 0, fmt)
        r = h.nuv("--format", "github", "missing.go", "block.go")
        self.assertEqual([(c, p.get("file"), p["title"]) for c, p, _ in github(r.stdout.decode())],
                         [("error", "block.go", "R3"), ("error", "missing.go", "not linted")])
        r = h.nuv("--format", "checkstyle", "missing.go")
        [(name, attrs)] = checkstyle(r.stdout.decode())
        self.assertEqual((name, attrs["severity"], attrs["source"]), ("missing.go", "error", "nuv.not-linted"))
        [issue] = codeclimate(h.nuv("--format", "codeclimate", "missing.go", "bad.go").stdout)
        self.assertEqual((issue["check_name"], issue["severity"], issue["location"]["path"]),
                         ("not-linted", "critical", "missing.go"))

        # A --diff range that fails is a notification without a location.
        r = h.nuv("--format", "sarif", "--diff", "nope..HEAD")
        inv = sarif(r.stdout)["runs"][0]["invocations"][0]
        self.assertFalse(inv["executionSuccessful"])
        self.assertEqual(inv["toolExecutionNotifications"][0]["message"]["text"],
                         "not linted: git diff nope..HEAD: exit status 128 (fatal: bad revision 'nope..HEAD')")
        self.assertNotIn("locations", inv["toolExecutionNotifications"][0])

    # Hostile names and messages: the R2a message quotes the tag, which the
    # file's author controls; the paths are given as arguments, so they can
    # hold anything a file name can.
    HOSTILE_PATHS = ["plain.go", "sp ace.go", "100%.go", "%25.go", "co:lon,comma.go", "new\nline.go",
                     "cr\rret.go", "caf\u00e9.go", "emoji\U0001F600.go", "quo\"te'<&>.go", "::warning x.go"]
    HOSTILE_TAGS = ['a%b', 'X,y:z', 'a::b', 'new\\nline', 'cr\\rret', '%0A%25', '<b>&amp;"q"', 'caf\u00e9']

    def hostile_files(self):
        files = []
        for i, name in enumerate(self.HOSTILE_PATHS):
            tag = self.HOSTILE_TAGS[i % len(self.HOSTILE_TAGS)]
            self.home.write(name, "package p\n\ntype T struct {\n\tA int \"json:\\\"" + tag.replace('"', '\\\\\\"') +
                            "\\\"\"\n}\n\nfunc f() { panic(1) }\n")
            files.append(name)
        return files

    def test_github_round_trip(self):
        files = self.hostile_files()
        want = self.findings(*files)
        self.assertEqual(len([f for f in want if f["rule"] == "R3"]), len(files))
        # Messages quote tag names escaped (no CR, LF or comma reaches them); the paths carry those.
        for hostile in ("%", "%0A", ":", "::", "&", "<"):
            self.assertTrue(any(hostile in f["message"] for f in want), hostile)
        r = self.home.nuv("--format", "github", *files)
        cmds = github(r.stdout.decode())
        self.assertEqual(len(cmds), len(want))
        for (name, props, msg), f in zip(cmds, want):
            self.assertEqual((props["file"], int(props["line"]), int(props["col"]), msg),
                             (f["file"], f["line"], f["col"], f"{f['message']} ({f['convention']})"))

    def test_checkstyle_round_trip(self):
        files = self.hostile_files()
        want = self.findings(*files)
        r = self.home.nuv("--format", "checkstyle", *files)
        got = checkstyle(r.stdout.decode())
        self.assertEqual(len(got), len(want))
        for (name, attrs), f in zip(got, want):
            self.assertEqual((name, int(attrs["line"]), int(attrs["column"]), attrs["message"], attrs["source"],
                              attrs["severity"]),
                             (f["file"], f["line"], f["col"], f"{f['message']} ({f['convention']})", "nuv." + f["rule"],
                              "error" if f["tier"] == "block" else "warning"))
        # What XML 1.0 cannot hold becomes U+FFFD; the document still parses.
        self.home.write("ctl\x01.go", PANIC)
        [(name, _)] = checkstyle(self.home.nuv("--format", "checkstyle", "ctl\x01.go").stdout.decode())
        self.assertEqual(name, "ctl\ufffd.go")

    def test_sarif_hostile_paths(self):
        self.home.commit("base")
        files = self.hostile_files()
        self.home.commit("hostile")
        want = self.findings(*files)
        doc = sarif(self.home.nuv("--format", "sarif", *files).stdout)
        got = [(sarif_path(x["locations"][0]), x["message"]["text"]) for x in doc["runs"][0]["results"]]
        self.assertEqual(got, [(f["file"], f["message"]) for f in want])
        for x in doc["runs"][0]["results"]:
            self.assertEqual(x["locations"][0]["physicalLocation"]["artifactLocation"]["uriBaseId"], "%SRCROOT%")
        # From a subdirectory, and through a range, paths stay relative to the top level.
        os.makedirs(os.path.join(self.home.repo, "sub"))
        doc = sarif(self.home.nuv("--format", "sarif", "../100%.go", cwd=os.path.join(self.home.repo, "sub")).stdout)
        self.assertEqual({sarif_path(x["locations"][0]) for x in doc["runs"][0]["results"]}, {"100%.go"})
        doc = sarif(self.home.nuv("--format", "sarif", "--diff", "HEAD~1").stdout)
        self.assertIn("100%.go", {sarif_path(x["locations"][0]) for x in doc["runs"][0]["results"]})
        # Outside any work tree: an absolute file URI.
        outside = os.path.join(self.home.path, "out side.go")
        with open(outside, "w") as f:
            f.write(PANIC)
        doc = sarif(self.home.nuv("--format", "sarif", outside, cwd=self.home.path).stdout)
        [res] = doc["runs"][0]["results"]
        self.assertNotIn("uriBaseId", res["locations"][0]["physicalLocation"]["artifactLocation"])
        self.assertEqual(sarif_path(res["locations"][0]), outside)

    def test_column_in_utf16_units(self):
        # Two bytes of "é" are one UTF-16 unit, four of "😀" two.
        self.home.write("u.go", "package p\n\nfunc f() { _ = \"\u00e9\U0001F600\"; panic(1) }\n")
        [f] = self.findings("u.go")
        doc = sarif(self.home.nuv("--format", "sarif", "u.go").stdout)
        region = doc["runs"][0]["results"][0]["locations"][0]["physicalLocation"]["region"]
        self.assertEqual(region["startColumn"], f["col"] - 1 - 2)
        self.assertEqual(doc["runs"][0]["columnKind"], "utf16CodeUnits")

    def test_fingerprint(self):
        def prints(content):
            self.home.write("svc.go", content)
            doc = sarif(self.home.nuv("--format", "sarif", "svc.go").stdout)
            return [(x["locations"][0]["physicalLocation"]["region"]["startLine"], x["partialFingerprints"][FINGERPRINT])
                    for x in doc["runs"][0]["results"]]

        base = prints(PANIC)
        [(line, fp)] = base
        # Lines inserted above, and the line re-indented: same identity, new line.
        shifted = prints("package svc\n\n// a\n// b\n\nfunc f() {\n\t\tpanic(1)\n}\n")
        self.assertEqual(shifted, [(line + 3, fp)])
        # The line itself changed: a new identity.
        [(_, changed)] = prints("package svc\n\nfunc f() {\n\tpanic(2)\n}\n")
        self.assertNotEqual(changed, fp)
        # The same line twice: told apart by occurrence, each stable.
        twice = prints("package svc\n\nfunc f() {\n\tpanic(1)\n\tpanic(1)\n}\n")
        self.assertEqual(twice[0][1], fp)
        self.assertEqual(twice[1][1], fp.rsplit(":", 1)[0] + ":2")

    def test_format_flag(self):
        h = self.home
        h.write("block.go", PANIC)
        plain = h.nuv("block.go")
        self.assertEqual(h.nuv("--format", "text", "block.go").stdout, plain.stdout)
        js = h.nuv("--json", "block.go")
        self.assertEqual(h.nuv("--format", "json", "block.go").stdout, js.stdout)
        self.assertEqual(h.nuv("--format", "json", "--json", "block.go").stdout, js.stdout)
        for args, err in ((["--format", "xml"], 'invalid --format "xml" — use one of text, json, sarif, github, '
                                                 'checkstyle, codeclimate\n'),
                          (["--json", "--format", "sarif"], "--json conflicts with --format sarif — give only one of them\n"),
                          (["--json", "--format", "text"], "--json conflicts with --format text — give only one of them\n")):
            r = h.nuv(*args, "block.go")
            self.assertEqual((r.returncode, r.stdout, r.stderr.decode()), (1, b"", err))


if __name__ == "__main__":
    unittest.main(verbosity=2)
