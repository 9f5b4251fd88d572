#!/usr/bin/env python3
"""A scripted stand-in for the Messages API, served on 127.0.0.1.

Each prompt names its scenario with a "SCENARIO:<name>" marker; the latest
prompt of the conversation that names one counts (a resumed conversation
takes up its new prompt's scenario). The answer to a request is step N of that
scenario, where N counts the assistant turns since that prompt: a step is
a tool call ({"tool": name, "input": {...}}), several tool calls in one turn
({"calls": [{"tool": ..., "input": ...}, ...]}) or a closing text
({"text": "..."}). A request without a marker (the host's side queries) gets a
short text answer, and the host's request for a summary of the conversation
(compaction) gets a short summary. Every request is appended to the log as one JSON line:
{"path": ..., "scenario": ..., "step": ..., "t": <seconds when it arrived>, "body": ...}.

Usage: model_stub.py SCENARIOS.json LOG.jsonl PORT_FILE
The scenarios are read again for each request. The chosen port is written to PORT_FILE once the server listens.
"""
import json
import os
import re
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

MARKER = re.compile(r"SCENARIO:([A-Za-z0-9_-]+)")
SUMMARY_REQUEST = re.compile(r"create a detailed summary of the conversation", re.I)
scenarios_path = ""
log_lock = threading.Lock()
log_path = ""
counter = [0]


def texts(content):
    if isinstance(content, str):
        return [content]
    out = []
    for block in content or []:
        if block.get("type") == "text":
            out.append(block.get("text", ""))
        elif block.get("type") == "tool_result":
            out.extend(texts(block.get("content")))
    return out


def prompt_texts(content):
    """The texts a person wrote: not tool results, which may echo anything."""
    if isinstance(content, str):
        return [content]
    return [block.get("text", "") for block in content or [] if block.get("type") == "text"]


def scenario_of(body):
    """(name, step): the latest prompt's scenario and the assistant turns since."""
    name, step = None, 0
    for message in body.get("messages", []):
        if message.get("role") == "assistant":
            step += 1
            continue
        for text in prompt_texts(message.get("content")):
            found = MARKER.search(text)
            if found:
                name, step = found.group(1), 0
    return name, step


def asks_for_summary(body):
    messages = body.get("messages", [])
    last = messages[-1] if messages else {}
    return last.get("role") == "user" and any(
        SUMMARY_REQUEST.search(t) for t in prompt_texts(last.get("content")))


def next_id(prefix):
    with log_lock:
        counter[0] += 1
        return "%s_%06d" % (prefix, counter[0])


def sse(handler, event, data):
    handler.wfile.write(("event: %s\ndata: %s\n\n" % (event, json.dumps(data))).encode())


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def reply_json(self, code, value):
        payload = json.dumps(value).encode()
        self.send_response(code)
        self.send_header("content-type", "application/json")
        self.send_header("content-length", str(len(payload)))
        self.end_headers()
        self.wfile.write(payload)

    def do_GET(self):
        self.reply_json(404, {"type": "error", "error": {"type": "not_found_error", "message": "not found"}})

    def do_HEAD(self):
        self.send_response(200)
        self.send_header("content-length", "0")
        self.end_headers()

    def do_POST(self):
        arrived = time.time()
        length = int(self.headers.get("content-length", "0"))
        raw = self.rfile.read(length)
        try:
            body = json.loads(raw or b"{}")
        except ValueError:
            body = {}
        path = self.path.split("?")[0]
        name, step = scenario_of(body) if path.endswith("/messages") else (None, 0)
        with log_lock:
            with open(log_path, "a") as log:
                log.write(json.dumps({"path": path, "scenario": name, "step": step, "t": arrived, "body": body}) + "\n")
        if path.endswith("/count_tokens"):
            self.reply_json(200, {"input_tokens": 100})
            return
        if not path.endswith("/messages"):
            self.reply_json(404, {"type": "error", "error": {"type": "not_found_error", "message": "not found"}})
            return
        with open(scenarios_path) as f:
            steps = json.load(f).get(name, []) if name else []
        action = steps[step] if step < len(steps) else {"text": "Done."}
        if name is None:
            action = {"text": "ok"}
        if asks_for_summary(body):
            action = {"text": "<summary>The scripted work so far.</summary>"}
        self.answer(body, action)

    def answer(self, body, action):
        model = body.get("model", "claude-stub")
        calls = action.get("calls") or ([action] if "tool" in action else [])
        blocks = []  # (start block, delta, finished block)
        for call in calls:
            block = {"type": "tool_use", "id": next_id("toolu"), "name": call["tool"], "input": {}}
            delta = {"type": "input_json_delta", "partial_json": json.dumps(call["input"])}
            blocks.append((block, delta, dict(block, input=call["input"])))
        if not calls:
            block = {"type": "text", "text": ""}
            blocks.append((block, {"type": "text_delta", "text": action["text"]}, dict(block, text=action["text"])))
        stop = "tool_use" if calls else "end_turn"
        usage = {"input_tokens": 100, "output_tokens": 10,
                 "cache_creation_input_tokens": 0, "cache_read_input_tokens": 0}
        if not body.get("stream"):
            self.reply_json(200, {"id": next_id("msg"), "type": "message", "role": "assistant",
                                  "model": model, "content": [done for _, _, done in blocks],
                                  "stop_reason": stop, "stop_sequence": None, "usage": usage})
            return
        self.send_response(200)
        self.send_header("content-type", "text/event-stream")
        self.send_header("cache-control", "no-cache")
        self.send_header("connection", "close")
        self.end_headers()
        sse(self, "message_start", {"type": "message_start", "message": {
            "id": next_id("msg"), "type": "message", "role": "assistant", "model": model,
            "content": [], "stop_reason": None, "stop_sequence": None, "usage": usage}})
        for index, (block, delta, _) in enumerate(blocks):
            sse(self, "content_block_start", {"type": "content_block_start", "index": index, "content_block": block})
            sse(self, "content_block_delta", {"type": "content_block_delta", "index": index, "delta": delta})
            sse(self, "content_block_stop", {"type": "content_block_stop", "index": index})
        sse(self, "message_delta", {"type": "message_delta",
                                    "delta": {"stop_reason": stop, "stop_sequence": None},
                                    "usage": {"output_tokens": 10}})
        sse(self, "message_stop", {"type": "message_stop"})
        self.wfile.flush()
        self.close_connection = True


def main():
    global log_path, scenarios_path
    scenarios_path = sys.argv[1]
    log_path = sys.argv[2]
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    with open(sys.argv[3] + ".tmp", "w") as f:
        f.write(str(server.server_address[1]))
    os.rename(sys.argv[3] + ".tmp", sys.argv[3])
    server.serve_forever()


if __name__ == "__main__":
    main()
