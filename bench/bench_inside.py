#!/usr/bin/env python3
"""Times veltfmt laying out the inside of lines against the layout alone, in one sitting.

    bench_inside.py [--veltfmt PATH] [--old PATH] [--size-mb 100] [--files 10000]
                    [--file-kb 5] [--runs 5] [--budget 1.5] [--dir DIR]

On one program of --size-mb MB (generate.py's) and on a tree of --files programs of about
--file-kb KB (bench_veltfmt.py's), both in the page cache: `veltfmt --check` (the layout
alone) and `veltfmt --check --case=upper --spacing=normal`, interleaved, at the default -j
and at -j 1. It prints each median with its range and the peak resident memory, and the
ratio of the two medians at each -j. The budget: at the default -j, the inside of lines takes
at most --budget times the layout alone, on the program and on the tree; the script ends with
status 1 when a ratio is over it (-j 1 is shown, not held to it). With --old (an older build),
the same runs of that build are interleaved with these, and the ratios of new to old printed.
"""
import argparse
import os
import shutil
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import bench_veltfmt  # noqa: E402  (bench/bench_veltfmt.py)
import generate  # noqa: E402  (bench/generate.py)

MB = 1_000_000
INSIDE = ["--case=upper", "--spacing=normal"]


def runs_of(builds, target):
    """Each build's runs on `target`: the layout alone and the inside of lines, at the default
    -j and at -j 1, by name."""
    runs = {}
    for build, veltfmt in builds.items():
        for jobs in ([], ["-j", "1"]):
            where = "-j 1" if jobs else "default -j"
            runs["%slayout alone, %s" % (build, where)] = [veltfmt, "--check"] + jobs + [target]
            runs["%s%s, %s" % (build, " ".join(INSIDE), where)] = (
                [veltfmt, "--check"] + INSIDE + jobs + [target])
    return runs


def time_runs(runs, directory, count):
    table = bench_veltfmt.Table()
    for command in runs.values():  # once, so that every file is in the page cache
        bench_veltfmt.run_timed(command, directory)
    for _ in range(count):
        for name, command in runs.items():
            table.add(name, bench_veltfmt.run_timed(command, directory))
    return table


def ratios(table, builds, budget):
    """Prints the ratios, and returns whether the default -j keeps to the budget."""
    kept = True
    for build in builds:
        for where in ("default -j", "-j 1"):
            alone = table.median("%slayout alone, %s" % (build, where))
            inside = table.median("%s%s, %s" % (build, " ".join(INSIDE), where))
            ratio = inside / alone
            verdict = ""
            if where == "default -j":
                over = ratio > budget
                if build == "":  # only this build is held to it
                    kept = kept and not over
                verdict = ("  over the budget of %.2f" % budget if over
                           else "  within the budget of %.2f" % budget)
            print("  %s%s / layout alone, %s: %.2f%s"
                  % (build, " ".join(INSIDE), where, ratio, verdict))
    if "old " in builds:
        for name in table.times:
            if not name.startswith("old "):
                print("  %s / the old build's: %.3f"
                      % (name, table.median(name) / table.median("old " + name)))
    return kept


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    build = os.path.join(HERE, "..", "build")
    parser.add_argument("--veltfmt", default=os.path.join(build, "veltfmt", "veltfmt"))
    parser.add_argument("--old", help="an older build of veltfmt, to time this one against")
    parser.add_argument("--size-mb", type=int, default=100)
    parser.add_argument("--files", type=int, default=10000)
    parser.add_argument("--file-kb", type=int, default=5)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--budget", type=float, default=1.5)
    parser.add_argument("--dir", help="where the files go (default: a scratch directory in .)")
    options = parser.parse_args()
    builds = {"": os.path.abspath(options.veltfmt)}
    if options.old:
        builds["old "] = os.path.abspath(options.old)
    if not os.access("/usr/bin/time", os.X_OK):
        sys.exit("/usr/bin/time is missing: apt-get install time")
    for program in builds.values():
        if not os.access(program, os.X_OK):
            sys.exit("no program at %s: build it first (see the README)" % program)
    print("veltfmt %s on %d cores" % (builds[""], os.cpu_count()), flush=True)
    directory = os.path.abspath(tempfile.mkdtemp(prefix="veltfmt-inside-", dir=options.dir or "."))
    kept = True
    try:
        if options.size_mb > 0:
            print("generating a %d MB program..." % options.size_mb, flush=True)
            with open(os.path.join(directory, "BIG.bas"), "wb") as out:
                out.write(generate.generate(options.size_mb * MB))
            table = time_runs(runs_of(builds, "BIG.bas"), directory, options.runs)
            table.show("one program of %d MB, medians of %d runs" % (options.size_mb, options.runs))
            kept = ratios(table, builds, options.budget) and kept
            os.remove(os.path.join(directory, "BIG.bas"))
        if options.files > 0:
            print("\ngenerating %d programs of about %d KB..." % (options.files, options.file_kb),
                  flush=True)
            bench_veltfmt.make_tree(options, os.path.join(directory, "tree"))
            table = time_runs(runs_of(builds, "tree"), directory, options.runs)
            table.show("a tree of %d programs of about %d KB, medians of %d runs"
                       % (options.files, options.file_kb, options.runs))
            kept = ratios(table, builds, options.budget) and kept
    finally:
        shutil.rmtree(directory)
    if not kept:
        print("\nover the budget")
        sys.exit(1)


if __name__ == "__main__":
    main()
