#!/usr/bin/env python3
"""Measures the peak memory of veltfmt on one statement continued over many lines.

    long_statement_memory.py [--veltfmt PATH] [--old PATH] [--lines 10000000] [--dir DIR]

The program is a SUB whose IF holds one PRINT continued over --lines lines of "_" (2 bytes
each: 20 MB at the default). The layout holds a continued statement up to a bound and lays out
the rest as it comes, so `veltfmt --check`, `-w` and `-j 1 --check` should stay within a few
megabytes whatever the length. It prints the peak resident memory (GNU time's maximum resident
set size, Debian package `time`) and the wall time of each run, and the same for --old, an
older build. A measurement, not a test: nothing fails on a figure.
"""
import argparse
import os
import re
import shutil
import subprocess
import tempfile


def write_program(path, lines):
    with open(path, "wb") as out:
        out.write(b"SUB A\n  IF X THEN\n PRINT 1, _\n")
        chunk = b"_\n" * 100000
        for _ in range(lines // 100000):
            out.write(chunk)
        out.write(b"_\n" * (lines % 100000))
        out.write(b"      2\n  END IF\nEND SUB\n")


def peak(command, directory):
    """The peak resident memory in MB and the wall time in seconds of `command`."""
    result = subprocess.run(["/usr/bin/time", "-v"] + command, cwd=directory,
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    memory = re.search(r"Maximum resident set size \(kbytes\): (\d+)", result.stderr)
    wall = re.search(r"Elapsed \(wall clock\) time \(h:mm:ss or m:ss\): (?:(\d+):)?(\d+):([\d.]+)",
                     result.stderr)
    seconds = float(wall.group(3)) + 60 * int(wall.group(2)) + 3600 * int(wall.group(1) or 0)
    return int(memory.group(1)) / 1024, seconds


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--veltfmt", default="build/veltfmt/veltfmt")
    parser.add_argument("--old")
    parser.add_argument("--lines", type=int, default=10000000)
    parser.add_argument("--dir")
    options = parser.parse_args()
    directory = tempfile.mkdtemp(dir=options.dir)
    try:
        source = os.path.join(directory, "SOURCE")
        write_program(source, options.lines)
        print("one statement of %d continued lines (%.1f MB)"
              % (options.lines, os.path.getsize(source) / 1e6))
        builds = [("new", os.path.abspath(options.veltfmt))]
        if options.old:
            builds.append(("old", os.path.abspath(options.old)))
        for name, veltfmt in builds:
            for arguments in (["--check"], ["-j", "1", "--check"], ["-w"]):
                shutil.copyfile(source, os.path.join(directory, "LONG.bas"))
                memory, seconds = peak([veltfmt] + arguments + ["LONG.bas"], directory)
                print("  %-4s veltfmt %-14s %8.1f MB  %6.2f s"
                      % (name, " ".join(arguments), memory, seconds))
    finally:
        shutil.rmtree(directory)


if __name__ == "__main__":
    main()
