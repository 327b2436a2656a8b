#!/usr/bin/env python3
"""Times veltfmt's language server on a program of about 10,000 lines: the diagnostics
published as it is opened and after a one-line change, a whole-document formatting, a range
formatting, and the outline, each the median of RUNS round trips over `veltfmt --lsp`.
Then the costs that grow with a document's size, each against its budget: the symbols of
20,000 labels and of 40,000, and one didChange of 20,000 changes on 1.6 MB and of 40,000 on
3.2 MB (under 0.5 s, and doubling both at most x2.5).

Usage: bench_lsp.py [--veltfmt PATH] [--old PATH] [--lines N] [--runs N] [--scaling-only]

With --old (an older build of veltfmt), both servers are timed in the same sitting, a round trip
of each in turn (which goes first alternates), and the ratio of the new median to the old is
printed for each action. A benchmark, not a test: nothing fails on a time.
"""

import argparse
import gc
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))


class Client:
    """A client that sends a message and waits for the one that answers it."""

    def __init__(self, veltfmt):
        self.process = subprocess.Popen([veltfmt, "--lsp"], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE)
        self.next_id = 0

    def send(self, message):
        body = json.dumps(message).encode()
        self.process.stdin.write(b"Content-Length: %d\r\n\r\n" % len(body) + body)
        self.process.stdin.flush()

    def receive(self):
        length = 0
        while True:
            line = self.process.stdout.readline()
            if line in (b"\r\n", b""):
                break
            name, _, value = line.decode().partition(":")
            if name.lower() == "content-length":
                length = int(value)
        return json.loads(self.process.stdout.read(length))

    def request(self, method, params):
        self.next_id += 1
        self.send({"jsonrpc": "2.0", "id": self.next_id, "method": method, "params": params})
        while True:
            message = self.receive()
            if message.get("id") == self.next_id:
                return message

    def notify_and_wait_for_diagnostics(self, method, params):
        self.send({"jsonrpc": "2.0", "method": method, "params": params})
        while self.receive().get("method") != "textDocument/publishDiagnostics":
            pass

    def close(self):
        self.request("shutdown", None)
        self.send({"jsonrpc": "2.0", "method": "exit"})
        self.process.wait()


def program_of(lines):
    with tempfile.TemporaryDirectory() as directory:
        path = os.path.join(directory, "BIG.BAS")
        # generate.py writes about SIZE bytes; its lines average some 35 bytes.
        subprocess.run([sys.executable, os.path.join(HERE, "generate.py"), str(lines * 35), path],
                       check=True)
        with open(path, "rb") as program:
            text = program.read().decode("latin-1")
    return "".join(line.lstrip(" \t") for line in text.splitlines(keepends=True))


class Session:
    """One server with the program open, and the round trips that are timed on it."""

    def __init__(self, veltfmt, text):
        self.text = text
        self.uri = "untitled:BIG.BAS"
        self.client = Client(veltfmt)
        self.client.request("initialize", {"capabilities": {}})
        self.client.send({"jsonrpc": "2.0", "method": "initialized", "params": {}})
        self.version = 0
        self.options = {"tabSize": 2, "insertSpaces": True}
        self.edits = 0

    def open_document(self):
        self.version += 1
        self.client.notify_and_wait_for_diagnostics("textDocument/didOpen", {"textDocument": {
            "uri": self.uri, "languageId": "qbasic", "version": self.version, "text": self.text}})

    def change_one_line(self):
        self.version += 1
        self.client.notify_and_wait_for_diagnostics("textDocument/didChange", {
            "textDocument": {"uri": self.uri, "version": self.version},
            "contentChanges": [{"range": {"start": {"line": 100, "character": 0},
                                          "end": {"line": 100, "character": 0}}, "text": " "}]})

    def format_document(self):
        self.edits = len(self.client.request("textDocument/formatting", {
            "textDocument": {"uri": self.uri}, "options": self.options})["result"])

    def format_range(self):
        self.client.request("textDocument/rangeFormatting", {
            "textDocument": {"uri": self.uri}, "options": self.options,
            "range": {"start": {"line": 5000, "character": 0}, "end": {"line": 5050, "character": 0}}})

    def outline(self):
        self.client.request("textDocument/documentSymbol", {"textDocument": {"uri": self.uri}})
        self.client.request("textDocument/foldingRange", {"textDocument": {"uri": self.uri}})

    def close(self):
        self.client.close()


ACTIONS = [("open + diagnostics", Session.open_document),
           ("one-line change + diagnostics", Session.change_one_line),
           ("formatting (whole document)", Session.format_document),
           ("range formatting (50 lines)", Session.format_range),
           ("symbols + folding", Session.outline)]


def timed_in_turn(action, sessions, runs):
    """The times of `runs` round trips of `action` on each session, taken in turn."""
    times = [[] for _ in sessions]
    for run in range(runs):
        order = list(range(len(sessions)))
        if run % 2:
            order.reverse()
        for which in order:
            start = time.perf_counter()
            action(sessions[which])
            times[which].append((time.perf_counter() - start) * 1000)
    return times


def labels_text(labels):
    return "".join(f"L{i}:\r\nPRINT {i}\r\n" for i in range(labels))


def symbols_time(veltfmt, labels, runs):
    """The median time of the symbols of a document of `labels` labels, one per two lines."""
    session = Session(veltfmt, labels_text(labels))
    session.open_document()
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        answer = session.client.request("textDocument/documentSymbol",
                                        {"textDocument": {"uri": session.uri}})
        times.append(time.perf_counter() - start)
        assert len(answer["result"]) == labels
    session.close()
    return statistics.median(times)


def changes_time(veltfmt, changes, runs):
    """The median time of one didChange of `changes` changes, spread over a document of 80
    bytes for each change, with its diagnostics."""
    lines = changes * 2
    text = "".join(f"PRINT \"line {i:08d} of a changed text\"\r\n" for i in range(lines))
    session = Session(veltfmt, text)
    times = []
    for _ in range(runs):
        session.open_document()
        edits = []
        for change in range(changes):
            line = (change * 7919) % lines
            edits.append({"range": {"start": {"line": line, "character": 6},
                                    "end": {"line": line, "character": 7}}, "text": "'"})
        session.version += 1
        body = json.dumps({"jsonrpc": "2.0", "method": "textDocument/didChange", "params": {
            "textDocument": {"uri": session.uri, "version": session.version},
            "contentChanges": edits}}).encode()
        message = b"Content-Length: %d\r\n\r\n" % len(body) + body
        start = time.perf_counter()
        session.client.process.stdin.write(message)
        session.client.process.stdin.flush()
        while session.client.receive().get("method") != "textDocument/publishDiagnostics":
            pass
        times.append(time.perf_counter() - start)
    session.close()
    return statistics.median(times), len(text)


def scaling(veltfmt, runs):
    """Prints the costs that grow with the document against their budgets; False where over."""
    # The collector's passes over the many objects of a large answer would be timed too.
    gc.disable()
    within = True
    small = symbols_time(veltfmt, 20000, runs)
    large = symbols_time(veltfmt, 40000, runs)
    ratio = large / small
    print(f"symbols of 20,000 labels {small * 1000:8.1f} ms, of 40,000 {large * 1000:8.1f} ms: "
          f"x{ratio:.2f} (budget x2.5)")
    within &= ratio <= 2.5
    small, size = changes_time(veltfmt, 20000, runs)
    large, large_size = changes_time(veltfmt, 40000, runs)
    ratio = large / small
    print(f"one didChange of 20,000 changes on {size / 1e6:.1f} MB {small * 1000:8.1f} ms "
          f"(budget 500), of 40,000 on {large_size / 1e6:.1f} MB {large * 1000:8.1f} ms: "
          f"x{ratio:.2f} (budget x2.5)")
    within &= small <= 0.5 and ratio <= 2.5
    print("all within budget" if within else "some over budget")
    gc.enable()
    return within


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--veltfmt", default=os.path.join(HERE, "..", "build", "veltfmt", "veltfmt"))
    parser.add_argument("--old", help="an older build of veltfmt, timed against it")
    parser.add_argument("--lines", type=int, default=10000)
    parser.add_argument("--runs", type=int, default=15)
    parser.add_argument("--scaling-only", action="store_true",
                        help="time only the costs that grow with the document")
    arguments = parser.parse_args()
    if arguments.scaling_only:
        sys.exit(0 if scaling(arguments.veltfmt, 3) else 1)

    text = program_of(arguments.lines)
    builds = [("new", arguments.veltfmt)] + ([("old", arguments.old)] if arguments.old else [])
    sessions = [Session(path, text) for _, path in builds]

    print(f"{text.count(chr(10))} lines, {len(text)} bytes, {arguments.runs} runs each (ms)")
    ratios = []
    for name, action in ACTIONS:
        times = timed_in_turn(action, sessions, arguments.runs)
        for (build, _), measured in zip(builds, times):
            label = name if len(builds) == 1 else f"{name} [{build}]"
            print(f"{label:38} median {statistics.median(measured):7.2f}   "
                  f"range {min(measured):7.2f} to {max(measured):7.2f}")
        if len(builds) > 1:
            ratios.append((name, statistics.median(times[0]) / statistics.median(times[1])))
    print(f"formatting gave {sessions[0].edits} edits")
    for name, ratio in ratios:
        print(f"  new / old, {name:32} {ratio:.3f} (at most 1.05 asked for)")
    for session in sessions:
        session.close()
    scaling(arguments.veltfmt, 3)


if __name__ == "__main__":
    main()
