#!/usr/bin/env python3
"""Times veltfmt's language server on a program of about 10,000 lines: the diagnostics
published as it is opened and after a one-line change, a whole-document formatting, a range
formatting, and the outline, each the median of RUNS round trips over `veltfmt --lsp`.

Usage: bench_lsp.py [--veltfmt PATH] [--lines N] [--runs N]
"""

import argparse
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


def timed(action, runs):
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        action()
        times.append((time.perf_counter() - start) * 1000)
    return statistics.median(times), min(times), max(times)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--veltfmt", default=os.path.join(HERE, "..", "build", "veltfmt", "veltfmt"))
    parser.add_argument("--lines", type=int, default=10000)
    parser.add_argument("--runs", type=int, default=15)
    arguments = parser.parse_args()

    text = program_of(arguments.lines)
    uri = "untitled:BIG.BAS"
    document = {"uri": uri}
    client = Client(arguments.veltfmt)
    client.request("initialize", {"capabilities": {}})
    client.send({"jsonrpc": "2.0", "method": "initialized", "params": {}})
    version = [0]

    def open_document():
        version[0] += 1
        client.notify_and_wait_for_diagnostics("textDocument/didOpen", {"textDocument": {
            "uri": uri, "languageId": "qbasic", "version": version[0], "text": text}})

    def change_one_line():
        version[0] += 1
        client.notify_and_wait_for_diagnostics("textDocument/didChange", {
            "textDocument": {"uri": uri, "version": version[0]},
            "contentChanges": [{"range": {"start": {"line": 100, "character": 0},
                                          "end": {"line": 100, "character": 0}}, "text": " "}]})

    options = {"tabSize": 2, "insertSpaces": True}
    edits = [0]

    def format_document():
        edits[0] = len(client.request("textDocument/formatting",
                                      {"textDocument": document, "options": options})["result"])

    def format_range():
        client.request("textDocument/rangeFormatting", {
            "textDocument": document, "options": options,
            "range": {"start": {"line": 5000, "character": 0}, "end": {"line": 5050, "character": 0}}})

    def outline():
        client.request("textDocument/documentSymbol", {"textDocument": document})
        client.request("textDocument/foldingRange", {"textDocument": document})

    print(f"{text.count(chr(10))} lines, {len(text)} bytes, {arguments.runs} runs each (ms)")
    for name, action in [("open + diagnostics", open_document),
                         ("one-line change + diagnostics", change_one_line),
                         ("formatting (whole document)", format_document),
                         ("range formatting (50 lines)", format_range),
                         ("symbols + folding", outline)]:
        median, low, high = timed(action, arguments.runs)
        print(f"{name:32} median {median:7.2f}   range {low:7.2f} to {high:7.2f}")
    print(f"formatting gave {edits[0]} edits")
    client.close()


if __name__ == "__main__":
    main()
