#!/usr/bin/env python3
"""Peak memory of veltfmt on deeply nested blocks, against flat programs of as many lines.

    nesting_memory.py [--veltfmt PATH] [--old PATH] [--depth 20000] [--indent 0] [--dir DIR]

For each kind of block (IF, FOR, DO, SELECT with a CASE, and FOR with variables of 1,000 bytes)
it writes a program of --depth blocks nested one inside the other, the same blocks one after
the other, and a flat program of as many lines of PRINT, and prints the peak resident memory
(GNU time's maximum resident set size) of `veltfmt -i INDENT FILE` (output to /dev/null), and of
the --old build beside it. An open block should cost a few dozen bytes: nested should stay near
one after the other. With -i 0 the layout is as long as the program; with an indent of N, n
nested blocks are laid out in about n * n * N bytes, which veltfmt holds whole today.
A benchmark, not a test: nothing fails on a figure.
"""
import argparse
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
BUILT = os.path.join(HERE, "..", "build", "veltfmt", "veltfmt")

# Each kind: the lines that open one block, and those that close it.
KINDS = {
    "IF": (["IF X THEN"], ["END IF"]),
    "FOR": (["FOR I = 1 TO 2"], ["NEXT I"]),
    "DO": (["DO"], ["LOOP"]),
    "SELECT": (["SELECT CASE X", "CASE 1"], ["END SELECT"]),
    "FOR, long variables": (["FOR " + "V" * 1000 + " = 1 TO 2"], ["NEXT"]),
}


def nested(opening, closing, depth):
    return opening * depth + closing * depth


def one_after_another(opening, closing, depth):
    return (opening + closing) * depth


def flat(lines):
    return ["PRINT %d" % i for i in range(lines)]


def write(path, lines):
    with open(path, "w") as out:
        out.write("\n".join(lines) + "\n")


def peak_kib(veltfmt, indent, path):
    """Peak resident memory in KiB, by GNU time: a child forked from this Python would count
    Python's own pages."""
    report = path + ".peak"
    process = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", report, veltfmt, "-i", str(indent),
                              path],
                             stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    if process.returncode not in (0, 1):
        sys.exit("%s ended with status %d: %s" % (veltfmt, process.returncode,
                                                  process.stderr.decode(errors="replace")[:500]))
    with open(report) as lines:
        kib = int(lines.read().split()[-1])
    os.remove(report)
    return kib


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--veltfmt", default=BUILT)
    parser.add_argument("--old", help="an older build of veltfmt, measured beside it")
    parser.add_argument("--depth", type=int, default=20000)
    parser.add_argument("--indent", type=int, default=0)
    parser.add_argument("--dir", help="where the programs are written (default: a temporary one)")
    options = parser.parse_args()
    builds = [("this build", options.veltfmt)] + ([("old", options.old)] if options.old else [])
    with tempfile.TemporaryDirectory(dir=options.dir) as directory:
        print("peak resident memory of veltfmt -i %d, KiB, at a depth of %d"
              % (options.indent, options.depth))
        print("  %-42s" % "" + "".join("%14s" % name for name, _ in builds))
        for kind, (opening, closing) in KINDS.items():
            shapes = [("nested", nested(opening, closing, options.depth)),
                      ("one after another", one_after_another(opening, closing, options.depth))]
            shapes.append(("flat, as many lines", flat(len(shapes[0][1]))))
            for shape, lines in shapes:
                path = os.path.join(directory, "program.bas")
                write(path, lines)
                figures = "".join("%14d" % peak_kib(veltfmt, options.indent, path) for _, veltfmt in builds)
                print("  %-42s%s" % ("%s, %s" % (kind, shape), figures))


if __name__ == "__main__":
    main()
