#!/usr/bin/env python3
"""Settings documents of every hook entry shape, and which of them Claude Code
refuses: the newest supported release (the shape nuv doctor validates
against), and the oldest where it differs.

  entry_shapes.py DIR CANARY_DIR   writes DIR/<name>.json per shape and prints
                                   one line "<name> <refused by newest> <refused by oldest>"

Each document also holds two canary entries (PreToolUse and PostToolUse, for
Bash) that touch CANARY_DIR/<name>.pre and .post: the host loaded the file's
hooks when both ran.
"""
import json
import os
import sys

C = {"type": "command", "command": "true"}


def grp(entry, matcher="Bash"):
    return {"matcher": matcher, "hooks": [entry]}


def pre(*groups):
    return {"hooks": {"PreToolUse": list(groups)}}


def post(*groups):
    return {"hooks": {"PostToolUse": list(groups)}}


# name: (document, refused by the newest, refused by the oldest when that differs)
SHAPES = {
    "valid": (pre(grp(C)), False),
    "valid-all-members": (pre(grp({**C, "timeout": 5, "async": False, "once": False, "statusMessage": "s",
                                   "if": "Bash(*)", "shell": "bash", "args": ["-c"], "colour": "red"})), False),
    "valid-fractional-timeout": (pre(grp({**C, "timeout": 1.5})), False),
    "valid-no-matcher": (pre({"hooks": [C]}), False),
    "valid-empty-matcher": (pre(grp(C, "")), False),
    "valid-empty-hooks": (pre({"matcher": "Bash", "hooks": []}), False),
    "valid-empty-command": (pre(grp({"type": "command", "command": ""})), False),
    "valid-prompt": (pre(grp({"type": "prompt", "prompt": "ok?"})), False),
    "valid-http": (pre(grp({"type": "http", "url": "http://127.0.0.1:9/"})), False),
    "valid-mcp-tool": (pre(grp({"type": "mcp_tool", "server": "s", "tool": "t"})), False, True),
    "valid-disable-false": ({"disableAllHooks": False, **pre(grp(C))}, False),
    "timeout-string": (pre(grp({**C, "timeout": "5"})), True),
    "timeout-null": (pre(grp({**C, "timeout": None})), True),
    "timeout-zero": (pre(grp({**C, "timeout": 0})), True),
    "timeout-negative": (pre(grp({**C, "timeout": -1})), True),
    "type-missing": (pre(grp({"command": "true"})), True),
    "type-unknown": (pre(grp({"type": "shell", "command": "true"})), True),
    "type-capitalised": (pre(grp({"type": "Command", "command": "true"})), True),
    "type-number": (pre(grp({"type": 1, "command": "true"})), True),
    "command-missing": (pre(grp({"type": "command"})), True),
    "command-number": (pre(grp({"type": "command", "command": 5})), True),
    "async-string": (pre(grp({**C, "async": "yes"})), True),
    "once-string": (pre(grp({**C, "once": "true"})), True),
    "status-message-number": (pre(grp({**C, "statusMessage": 5})), True),
    "if-number": (pre(grp({**C, "if": 5})), True, False),
    "shell-unknown": (pre(grp({**C, "shell": "fish"})), True, False),
    "args-string": (pre(grp({**C, "args": "-c"})), True, False),
    "prompt-missing": (pre(grp({"type": "prompt"})), True),
    "url-missing": (pre(grp({"type": "http"})), True),
    "entry-string": (pre({"matcher": "Bash", "hooks": ["true"]}), True),
    "group-hooks-object": (pre({"matcher": "Bash", "hooks": C}), True),
    "group-hooks-missing": (pre({"matcher": "Bash"}), True),
    "group-matcher-number": (pre(grp(C, 5)), True),
    "group-matcher-array": (pre(grp(C, ["Bash"])), True),
    "group-string": (pre("Bash"), True),
    "event-object": ({"hooks": {"PreToolUse": grp(C)}}, True),
    "event-unknown": ({"hooks": {"PreTool": [grp(C)]}}, True),
    "hooks-array": ({"hooks": [grp(C)]}, True),
    "hooks-string": ({"hooks": "none"}, True),
    "post-timeout-string": (post(grp({**C, "timeout": "5"})), True),
    "post-type-unknown": (post(grp({"type": "shell", "command": "true"})), True),
    "permission-request-timeout-string": ({"hooks": {"PermissionRequest": [grp({**C, "timeout": "5"})]}}, True),
    "disable-all-hooks": ({"disableAllHooks": True, **pre(grp(C))}, True),
    "disable-all-hooks-string": ({"disableAllHooks": "true", **pre(grp(C))}, True),
}


def with_canaries(doc, canary):
    doc = json.loads(json.dumps(doc))
    hooks = doc.get("hooks")
    if isinstance(hooks, dict):
        for event, mark in (("PreToolUse", "pre"), ("PostToolUse", "post")):
            groups = hooks.setdefault(event, [])
            if isinstance(groups, list):
                touch = "touch '%s.%s'" % (canary, mark)
                groups.append({"matcher": "Bash", "hooks": [{"type": "command", "command": touch}]})
    return doc


def main():
    out, canaries = sys.argv[1:3]
    os.makedirs(out, exist_ok=True)
    for name, (doc, newest, *oldest) in SHAPES.items():
        with open(os.path.join(out, name + ".json"), "w") as f:
            json.dump(with_canaries(doc, os.path.join(canaries, name)), f, indent=1)
        print(name, "refused" if newest else "loaded", "refused" if (oldest or [newest])[0] else "loaded")


if __name__ == "__main__":
    main()
