#!/usr/bin/env python3
"""Times veltfmt's language server on a whole-document formatting that changes every other line
of a large program (50 MB by default, laid out but for those lines' indentation, taken away:
each change an edit of its own but for the one-edit rule), and prints the server's peak
resident memory. Budgets: an answer within 2 s, in at most 500 MB. The edits are applied to the
text and compared with what `veltfmt` prints for it.

Usage: lsp_whole_document.py [--veltfmt PATH] [--mb N] [--runs N]

A benchmark, not a test: it prints the times against the budgets and fails on none of them.
"""

import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from bench_lsp import Client  # noqa: E402

TIME_BUDGET_S = 2.0
MEMORY_BUDGET_MB = 500


def half_laid_out(veltfmt, size):
    """About `size` bytes of generate.py's program laid out by `veltfmt -i 2`, every other line
    of it without its indentation."""
    text = generated_half_laid_out(veltfmt, size)
    return generated_half_laid_out(veltfmt, size * size // max(len(text), 1))


def generated_half_laid_out(veltfmt, size):
    with tempfile.TemporaryDirectory() as directory:
        path = os.path.join(directory, "BIG.BAS")
        subprocess.run([sys.executable, os.path.join(HERE, "generate.py"), str(size), path],
                       check=True)
        with open(path, "rb") as program:
            laid_out = subprocess.run([veltfmt, "-i", "2"], stdin=program, capture_output=True,
                                      check=True).stdout.decode("latin-1")
    return "".join(line.lstrip(" \t") if number % 2 else line
                   for number, line in enumerate(laid_out.splitlines(keepends=True)))


def offset_of(line_starts, position):
    return line_starts[position["line"]] + position["character"]


def applied(text, edits):
    """`edits` applied to `text` (the program is ASCII: characters are bytes)."""
    line_starts = [0] + [at + 1 for at, byte in enumerate(text) if byte == "\n"]
    pieces = []
    kept_from = 0
    for edit in sorted(edits, key=lambda e: (e["range"]["start"]["line"],
                                             e["range"]["start"]["character"])):
        start = offset_of(line_starts, edit["range"]["start"])
        pieces += [text[kept_from:start], edit["newText"]]
        kept_from = offset_of(line_starts, edit["range"]["end"])
    return "".join(pieces) + text[kept_from:]


def peak_memory_mb(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) / 1024
    return float("nan")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--veltfmt", default=os.path.join(HERE, "..", "build", "veltfmt", "veltfmt"))
    parser.add_argument("--mb", type=float, default=50)
    parser.add_argument("--runs", type=int, default=3)
    arguments = parser.parse_args()

    text = half_laid_out(arguments.veltfmt, int(arguments.mb * 1000 * 1000))
    want = subprocess.run([arguments.veltfmt, "-i", "2"], input=text.encode("latin-1"),
                          capture_output=True, check=False).stdout.decode("latin-1")
    client = Client(arguments.veltfmt)
    client.request("initialize", {"capabilities": {}})
    client.send({"jsonrpc": "2.0", "method": "initialized", "params": {}})
    uri = "untitled:BIG.BAS"
    start = time.perf_counter()
    client.notify_and_wait_for_diagnostics("textDocument/didOpen", {"textDocument": {
        "uri": uri, "languageId": "basic", "version": 1, "text": text}})
    opened = time.perf_counter() - start
    times = []
    edits = []
    for _ in range(arguments.runs):
        start = time.perf_counter()
        edits = client.request("textDocument/formatting", {
            "textDocument": {"uri": uri}, "options": {"tabSize": 2, "insertSpaces": True}})["result"]
        times.append(time.perf_counter() - start)
    memory = peak_memory_mb(client.process.pid)
    client.close()

    same = applied(text, edits) == want
    median = statistics.median(times)
    print(f"{text.count(chr(10))} lines, {len(text) / 1e6:.1f} MB, every other line re-indented")
    print(f"open + diagnostics                 {opened:6.2f} s")
    print(f"formatting, median of {arguments.runs}            {median:6.2f} s "
          f"(range {min(times):.2f} to {max(times):.2f}; budget {TIME_BUDGET_S} s: "
          f"{'within' if median <= TIME_BUDGET_S else 'OVER'})")
    print(f"server's peak resident memory      {memory:6.0f} MB "
          f"(budget {MEMORY_BUDGET_MB} MB: {'within' if memory <= MEMORY_BUDGET_MB else 'OVER'})")
    print(f"{len(edits)} edit(s); applied, they give what veltfmt prints: {'yes' if same else 'NO'}")
    return 0 if same else 1


if __name__ == "__main__":
    sys.exit(main())
