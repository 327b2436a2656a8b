#!/usr/bin/env python3
"""Peak memory of veltfmt on deeply nested blocks, against flat programs of as many lines.

    nesting_memory.py [--veltfmt PATH] [--old PATH] [--depth 20000] [--indent 2,4]
                      [--mode=-w,-c,-l] [--dir DIR]

For each kind of block (IF, FOR, DO, SELECT with a CASE, and FOR with variables of 1,000 bytes)
it writes a program of --depth blocks nested one inside the other, the same blocks one after
the other, and a flat program of as many lines of PRINT, and prints the peak resident memory
(GNU time's maximum resident set size) of `veltfmt -i INDENT MODE FILE` for each indent and
mode (the program written again before each run, as -w rewrites it; `print` for no mode, the
layout to /dev/null), and of the --old build beside it. An open block should cost a few dozen
bytes, and the layout is taken a chunk at a time: with -w, -c and -l nested should stay near
flat whatever the indent, although n nested blocks are laid out in about n * n * N bytes at an
indent of N. Printing holds the layout whole by design.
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


def peak_kib(veltfmt, indent, mode, path, lines):
    """Peak resident memory in KiB, by GNU time: a child forked from this Python would count
    Python's own pages."""
    write(path, lines)
    report = path + ".peak"
    modes = [] if mode == "print" else [mode]
    process = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", report, veltfmt, "-i", str(indent)]
                             + modes + [path],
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
    parser.add_argument("--indent", default="2,4", help="indents, separated by commas")
    parser.add_argument("--mode", default="-w,-c,-l",
                        help="veltfmt's modes, separated by commas: -w, -c, -l, -d or print")
    parser.add_argument("--dir", help="where the programs are written (default: a temporary one)")
    options = parser.parse_args()
    builds = [("this build", options.veltfmt)] + ([("old", options.old)] if options.old else [])
    indents = [int(indent) for indent in options.indent.split(",")]
    modes = options.mode.split(",")
    with tempfile.TemporaryDirectory(dir=options.dir) as directory:
        path = os.path.join(directory, "program.bas")
        for indent in indents:
            for mode in modes:
                print("peak resident memory of veltfmt -i %d %s, KiB, at a depth of %d"
                      % (indent, mode, options.depth))
                print("  %-42s" % "" + "".join("%14s" % name for name, _ in builds))
                for kind, (opening, closing) in KINDS.items():
                    shapes = [("nested", nested(opening, closing, options.depth)),
                              ("one after another",
                               one_after_another(opening, closing, options.depth))]
                    shapes.append(("flat, as many lines", flat(len(shapes[0][1]))))
                    for shape, lines in shapes:
                        figures = "".join("%14d" % peak_kib(veltfmt, indent, mode, path, lines)
                                          for _, veltfmt in builds)
                        print("  %-42s%s" % ("%s, %s" % (kind, shape), figures), flush=True)

if __name__ == "__main__":
    main()
