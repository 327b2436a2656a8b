#!/usr/bin/env python3
"""Times veltfmt on one big program and on a tree of small ones, against velt, sed and cat.

    bench_veltfmt.py [--veltfmt PATH] [--velt PATH] [--old PATH] [--size-mb 200]
                     [--files 10000] [--file-kb 5] [--small-files 550] [--small-file-kb 16]
                     [--runs 5] [--dir DIR]

One big program: `veltfmt -w BIG.bas` on a program of --size-mb MB with LF line ends, against
`velt BIG` on the same program with CR LF line ends (generate.py makes it; its line ends are
converted), each on a fresh copy synced to the disk before every timed run.

A tree of --files programs of about --file-kb KB in directories of 100: `veltfmt -w TREE`
against `find TREE -name '*.bas' -exec sed -i 's/^[ \\t]*//' {} +`, each on a fresh copy of the
tree synced first; and `veltfmt --check TREE` against `find TREE -name '*.bas' -exec cat {} +`
to /dev/null, with the files in the page cache. veltfmt runs with its default -j (up to the
machine's core count, as the work pays for them) and with -j 1.

A tree of --small-files programs of about --small-file-kb KB (whole procedures of one generated
program, in directories of 100), where starting a job costs about what it saves: `veltfmt -l`
with the files in the page cache and `veltfmt -w` on a fresh copy synced first, each at the
default -j, -j 1 and -j 4; the default is set against the better of the other two.

It prints the medians (with the fastest and slowest run, as others share the machine), the
ratios asked for, the system time and the peak resident memory of each program (GNU time's
maximum resident set size). With --old (an older build of veltfmt), the big program, `-w TREE`
and the small tree at the default -j are timed for both builds in the same sitting,
interleaved, and the ratios of the new to the old are printed. Benchmarks, not tests: nothing
fails on a time.
"""
import argparse
import bisect
import os
import re
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import generate  # noqa: E402  (bench/generate.py)

MB = 1_000_000


def run_timed(command, cwd, stdout=subprocess.DEVNULL):
    """Seconds the command took, its peak resident memory in KiB and its system time in
    seconds. GNU time reports the memory: a child forked from this Python would count Python's
    own pages as its peak. The system time is that of the children ended meanwhile, GNU time's
    own few system calls with it."""
    report = os.path.join(cwd, ".peak-memory")
    before = resource.getrusage(resource.RUSAGE_CHILDREN).ru_stime
    start = time.perf_counter()
    process = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", report] + command, cwd=cwd,
                             stdout=stdout, stderr=subprocess.PIPE)
    elapsed = time.perf_counter() - start
    system = resource.getrusage(resource.RUSAGE_CHILDREN).ru_stime - before
    if process.returncode not in (0, 1):
        sys.exit("%s ended with status %d: %s" % (" ".join(command), process.returncode,
                                                  process.stderr.decode(errors="replace")[:500]))
    with open(report) as lines:
        kib = int(lines.read().split()[-1])
    os.remove(report)
    return elapsed, kib, system


def shell(command, cwd):
    return ["sh", "-c", command]


class Table:
    def __init__(self):
        self.times = {}
        self.memory = {}
        self.system = {}

    def add(self, name, measured):
        seconds, kib, system = measured
        self.times.setdefault(name, []).append(seconds)
        self.memory[name] = max(self.memory.get(name, 0), kib)
        self.system.setdefault(name, []).append(system)

    def median(self, name):
        return statistics.median(self.times[name])

    def show(self, title):
        print("\n" + title)
        for name in self.times:
            times = self.times[name]
            print("  %-52s %8.4f s (%.4f to %.4f)   system %7.4f s   peak %8d KiB"
                  % (name, self.median(name), min(times), max(times),
                     statistics.median(self.system[name]), self.memory[name]))


def big_program(options, directory):
    print("generating a %d MB program..." % options.size_mb, flush=True)
    crlf = generate.generate(options.size_mb * MB)
    lf = crlf.replace(b"\r\n", b"\n")
    sources = {"crlf": os.path.join(directory, "SOURCE_CRLF"), "lf": os.path.join(directory, "SOURCE_LF")}
    with open(sources["crlf"], "wb") as out:
        out.write(crlf)
    with open(sources["lf"], "wb") as out:
        out.write(lf)
    del crlf, lf
    work = os.path.join(directory, "big")
    os.makedirs(work, exist_ok=True)
    table = Table()
    veltfmt_name = "veltfmt -w BIG.bas (LF)"
    old_name = "old veltfmt -w BIG.bas (LF)"
    velt_name = "velt BIG (CR LF)"
    builds = {veltfmt_name: options.veltfmt}
    if options.old:
        builds[old_name] = options.old
    for _ in range(options.runs):
        for name, veltfmt in builds.items():
            shutil.copyfile(sources["lf"], os.path.join(work, "BIG.bas"))
            os.sync()
            table.add(name, run_timed([veltfmt, "-w", "BIG.bas"], work))
            os.remove(os.path.join(work, "BIG.bas"))
        shutil.copyfile(sources["crlf"], os.path.join(work, "BIG.BAS"))
        os.sync()
        table.add(velt_name, run_timed([options.velt, "BIG"], work))
        os.remove(os.path.join(work, "BIG.BAS"))
    table.show("one program of %d MB, medians of %d runs" % (options.size_mb, options.runs))
    print("  veltfmt/velt: %.2f (at most 1 asked for)" % (table.median(veltfmt_name) / table.median(velt_name)))
    if options.old:
        print("  veltfmt -w BIG.bas / the old build's: %.3f (at most 1.05 asked for)"
              % (table.median(veltfmt_name) / table.median(old_name)))
    shutil.rmtree(work)
    for path in sources.values():
        os.remove(path)


PROCEDURE_START = re.compile(rb"\r\n ?(?:SUB|FUNCTION) Work")


def write_programs(files, text, end_after, root):
    """`files` programs cut from `text`, each from where the one before ended to
    `end_after(start)`, in directories of 100. The cuts fall at procedures' starts, so that each
    file is a program whose blocks close."""
    at = 0
    for n in range(files):
        end = end_after(at)
        folder = os.path.join(root, "d%03d" % (n // 100))
        if n % 100 == 0:
            os.makedirs(folder)
        with open(os.path.join(folder, "p%05d.bas" % n), "wb") as out:
            out.write(text[at:end])
        at = end


def make_tree(options, root):
    """--files programs of about --file-kb KB, each whole procedures cut from one generated
    program, in directories of 100."""
    size = options.file_kb * 1000
    text = generate.generate(options.files * size * 2 + 100 * size)
    # Cut where the next procedure begins past an eighth of the size, which makes the files
    # about the size on the average (the procedures are some KB each).
    write_programs(options.files, text,
                   lambda at: PROCEDURE_START.search(text, at + size // 8).start() + 2, root)


def fresh_tree(pristine, tree):
    """`tree` as a new copy of `pristine`, on the disk before anything is timed on it."""
    if os.path.exists(tree):
        shutil.rmtree(tree)
    shutil.copytree(pristine, tree)
    os.sync()


def tree_of_programs(options, directory):
    print("\ngenerating %d programs of about %d KB..." % (options.files, options.file_kb), flush=True)
    pristine = os.path.join(directory, "pristine")
    make_tree(options, pristine)
    total = sum(os.path.getsize(os.path.join(folder, name))
                for folder, _, names in os.walk(pristine) for name in names)
    print("  %.1f MB in all, %.1f KB a program on the average" % (total / MB, total / options.files / 1000))
    tree = os.path.join(directory, "tree")
    cores = os.cpu_count()
    writes = {
        "veltfmt -w TREE (the default -j, up to %d)" % cores: [options.veltfmt, "-w", "tree"],
        "veltfmt -w -j 1 TREE": [options.veltfmt, "-w", "-j", "1", "tree"],
        "find TREE -name '*.bas' -exec sed -i ... {} +":
            shell("find tree -name '*.bas' -exec sed -i 's/^[ \\t]*//' {} +", directory),
    }
    old_name = "old veltfmt -w TREE (its default -j)"
    if options.old:
        writes[old_name] = [options.old, "-w", "tree"]
    checks = {
        "veltfmt --check TREE (the default -j)": [options.veltfmt, "--check", "tree"],
        "veltfmt --check -j 1 TREE": [options.veltfmt, "--check", "-j", "1", "tree"],
        "find TREE -name '*.bas' -exec cat {} + >/dev/null":
            shell("find tree -name '*.bas' -exec cat {} + >/dev/null", directory),
    }
    table = Table()
    for _ in range(options.runs):
        for name, command in writes.items():
            fresh_tree(pristine, tree)
            table.add(name, run_timed(command, directory))
    fresh_tree(pristine, tree)
    for command in checks.values():  # once, so that every file is in the page cache
        run_timed(command, directory)
    for _ in range(options.runs):
        for name, command in checks.items():
            table.add(name, run_timed(command, directory))
    table.show("a tree of %d programs of about %d KB, medians of %d runs"
               % (options.files, options.file_kb, options.runs))
    names = [name for name in writes if name != old_name] + list(checks)
    sed, cat = table.median(names[2]), table.median(names[5])
    print("  veltfmt -w / sed: %.2f at the default -j, %.2f at -j 1 (below 1 asked for)"
          % (table.median(names[0]) / sed, table.median(names[1]) / sed))
    print("  veltfmt --check / cat: %.2f at the default -j, %.2f at -j 1 (at most 2 asked for)"
          % (table.median(names[3]) / cat, table.median(names[4]) / cat))
    if options.old:
        print("  veltfmt -w / the old build's: %.3f at the default -j (at most 1.05 asked for)"
              % (table.median(names[0]) / table.median(old_name)))
    shutil.rmtree(tree)
    shutil.rmtree(pristine)


def make_sized_tree(files, size, root):
    """`files` programs of about `size` bytes on the average, each whole procedures of one
    generated program cut at the procedure's start nearest to its size, in directories of 100."""
    text = generate.generate(files * size + 64 * size)
    starts = [match.start() + 2 for match in PROCEDURE_START.finditer(text)]

    def nearest_cut(at):
        after = bisect.bisect_right(starts, at + size)
        candidates = [cut for cut in starts[max(after - 1, 0):after + 1] if cut > at]
        return min(candidates, key=lambda cut: abs(cut - at - size))

    write_programs(files, text, nearest_cut, root)


def small_tree(options, directory):
    print("\ngenerating %d programs of about %d KB..." % (options.small_files, options.small_file_kb),
          flush=True)
    pristine = os.path.join(directory, "small-pristine")
    make_sized_tree(options.small_files, options.small_file_kb * 1000, pristine)
    total = sum(os.path.getsize(os.path.join(folder, name))
                for folder, _, names in os.walk(pristine) for name in names)
    print("  %.1f MB in all, %.1f KB a program on the average"
          % (total / MB, total / options.small_files / 1000))
    tree = os.path.join(directory, "small")
    table = Table()
    for mode in ("-l", "-w"):
        runs = {
            "veltfmt %s SMALL (the default -j)" % mode: [options.veltfmt, mode, "small"],
            "veltfmt %s -j 1 SMALL" % mode: [options.veltfmt, mode, "-j", "1", "small"],
            "veltfmt %s -j 4 SMALL" % mode: [options.veltfmt, mode, "-j", "4", "small"],
        }
        if options.old:
            runs["old veltfmt %s SMALL (its default -j)" % mode] = [options.old, mode, "small"]
        if mode == "-l":
            shutil.copytree(pristine, tree)
            for command in runs.values():  # once, so that every file is in the page cache
                run_timed(command, directory)
        for _ in range(options.runs):
            for name, command in runs.items():
                if mode == "-w":
                    fresh_tree(pristine, tree)
                table.add(name, run_timed(command, directory))
        shutil.rmtree(tree)
    table.show("a tree of %d programs of about %d KB, medians of %d runs"
               % (options.small_files, options.small_file_kb, options.runs))
    for mode in ("-l", "-w"):
        default = table.median("veltfmt %s SMALL (the default -j)" % mode)
        better = min(table.median("veltfmt %s -j 1 SMALL" % mode),
                     table.median("veltfmt %s -j 4 SMALL" % mode))
        print("  veltfmt %s, the default -j / the better of -j 1 and -j 4: %.3f (at most 1.05 "
              "asked for)" % (mode, default / better))
        if options.old:
            print("  veltfmt %s, the default -j / the old build's: %.3f"
                  % (mode, default / table.median("old veltfmt %s SMALL (its default -j)" % mode)))
    shutil.rmtree(pristine)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    build = os.path.join(HERE, "..", "build")
    parser.add_argument("--veltfmt", default=os.path.join(build, "veltfmt", "veltfmt"))
    parser.add_argument("--velt", default=os.path.join(build, "run", "velt"))
    parser.add_argument("--size-mb", type=int, default=200)
    parser.add_argument("--files", type=int, default=10000)
    parser.add_argument("--file-kb", type=int, default=5)
    parser.add_argument("--small-files", type=int, default=550)
    parser.add_argument("--small-file-kb", type=int, default=16)
    parser.add_argument("--old", help="an older build of veltfmt, to time this one against")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--dir", help="where the files go (default: a scratch directory in .)")
    options = parser.parse_args()
    options.veltfmt = os.path.abspath(options.veltfmt)
    options.velt = os.path.abspath(options.velt)
    if options.old:
        options.old = os.path.abspath(options.old)
    if not os.access("/usr/bin/time", os.X_OK):
        sys.exit("/usr/bin/time is missing: apt-get install time")
    for program in (options.veltfmt, options.velt):
        if not os.access(program, os.X_OK):
            sys.exit("no program at %s: build it first (see the README)" % program)
    print("veltfmt %s and velt %s on %d cores" % (options.veltfmt, options.velt, os.cpu_count()),
          flush=True)
    directory = os.path.abspath(tempfile.mkdtemp(prefix="veltfmt-bench-", dir=options.dir or "."))
    try:
        if options.size_mb > 0:
            big_program(options, directory)
        if options.files > 0:
            tree_of_programs(options, directory)
        if options.small_files > 0:
            small_tree(options, directory)
    finally:
        shutil.rmtree(directory)


if __name__ == "__main__":
    main()
