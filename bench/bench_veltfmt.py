#!/usr/bin/env python3
"""Times veltfmt on one big program and on a tree of small ones, against velt, sed and cat.

    bench_veltfmt.py [--veltfmt PATH] [--velt PATH] [--old PATH] [--size-mb 200]
                     [--files 10000] [--file-kb 5] [--runs 3] [--dir DIR]

One big program: `veltfmt -w BIG.bas` on a program of --size-mb MB with LF line ends, against
`velt BIG` on the same program with CR LF line ends (generate.py makes it; its line ends are
converted), each on a fresh copy synced to the disk before every timed run.

A tree of --files programs of about --file-kb KB in directories of 100: `veltfmt -w TREE`
against `find TREE -name '*.bas' -exec sed -i 's/^[ \\t]*//' {} +`, each on a fresh copy of the
tree synced first; and `veltfmt --check TREE` against `find TREE -name '*.bas' -exec cat {} +`
to /dev/null, with the files in the page cache. veltfmt runs at the machine's core count (its
default) and with -j 1.

It prints the medians (with the fastest and slowest run, as others share the machine), the
ratios asked for, and the peak resident memory of each program (GNU time's maximum resident
set size). With --old (an older build of veltfmt), `-w TREE` is timed for both builds in the
same sitting, interleaved, and the ratio of the new to the old is printed. Benchmarks, not tests:
nothing fails on a time.
"""
import argparse
import os
import re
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
    """Seconds the command took, and its peak resident memory in KiB. GNU time reports the
    memory: a child forked from this Python would count Python's own pages as its peak."""
    report = os.path.join(cwd, ".peak-memory")
    start = time.perf_counter()
    process = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", report] + command, cwd=cwd,
                             stdout=stdout, stderr=subprocess.PIPE)
    elapsed = time.perf_counter() - start
    if process.returncode not in (0, 1):
        sys.exit("%s ended with status %d: %s" % (" ".join(command), process.returncode,
                                                  process.stderr.decode(errors="replace")[:500]))
    with open(report) as lines:
        kib = int(lines.read().split()[-1])
    os.remove(report)
    return elapsed, kib


def shell(command, cwd):
    return ["sh", "-c", command]


class Table:
    def __init__(self):
        self.times = {}
        self.memory = {}

    def add(self, name, measured):
        seconds, kib = measured
        self.times.setdefault(name, []).append(seconds)
        self.memory[name] = max(self.memory.get(name, 0), kib)

    def median(self, name):
        return statistics.median(self.times[name])

    def show(self, title):
        print("\n" + title)
        for name in self.times:
            times = self.times[name]
            print("  %-52s %8.3f s (%.3f to %.3f)   peak %8d KiB"
                  % (name, self.median(name), min(times), max(times), self.memory[name]))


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
    velt_name = "velt BIG (CR LF)"
    for _ in range(options.runs):
        shutil.copyfile(sources["lf"], os.path.join(work, "BIG.bas"))
        os.sync()
        table.add(veltfmt_name, run_timed([options.veltfmt, "-w", "BIG.bas"], work))
        os.remove(os.path.join(work, "BIG.bas"))
        shutil.copyfile(sources["crlf"], os.path.join(work, "BIG.BAS"))
        os.sync()
        table.add(velt_name, run_timed([options.velt, "BIG"], work))
        os.remove(os.path.join(work, "BIG.BAS"))
    table.show("one program of %d MB, medians of %d runs" % (options.size_mb, options.runs))
    print("  veltfmt/velt: %.2f (at most 1 asked for)" % (table.median(veltfmt_name) / table.median(velt_name)))
    shutil.rmtree(work)
    for path in sources.values():
        os.remove(path)


def make_tree(options, root):
    """--files programs of about --file-kb KB, each whole procedures cut from one generated
    program, in directories of 100."""
    size = options.file_kb * 1000
    text = generate.generate(options.files * size * 2 + 100 * size)
    header = re.compile(rb"\r\n ?(?:SUB|FUNCTION) Work")
    at = 0
    for n in range(options.files):
        # Whole procedures, so that each file is a program whose blocks close: cut where the
        # next one begins past an eighth of the size, which makes the files about the size
        # on the average (the procedures are some KB each).
        end = header.search(text, at + size // 8).start() + 2
        folder = os.path.join(root, "d%03d" % (n // 100))
        if n % 100 == 0:
            os.makedirs(folder)
        with open(os.path.join(folder, "p%05d.bas" % n), "wb") as out:
            out.write(text[at:end])
        at = end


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
        "veltfmt -w TREE (-j %d, the default)" % cores: [options.veltfmt, "-w", "tree"],
        "veltfmt -w -j 1 TREE": [options.veltfmt, "-w", "-j", "1", "tree"],
        "find TREE -name '*.bas' -exec sed -i ... {} +":
            shell("find tree -name '*.bas' -exec sed -i 's/^[ \\t]*//' {} +", directory),
    }
    old_name = "old veltfmt -w TREE (-j %d)" % cores
    if options.old:
        writes[old_name] = [options.old, "-w", "tree"]
    checks = {
        "veltfmt --check TREE (-j %d, the default)" % cores: [options.veltfmt, "--check", "tree"],
        "veltfmt --check -j 1 TREE": [options.veltfmt, "--check", "-j", "1", "tree"],
        "find TREE -name '*.bas' -exec cat {} + >/dev/null":
            shell("find tree -name '*.bas' -exec cat {} + >/dev/null", directory),
    }
    table = Table()
    for _ in range(options.runs):
        for name, command in writes.items():
            if os.path.exists(tree):
                shutil.rmtree(tree)
            shutil.copytree(pristine, tree)
            os.sync()
            table.add(name, run_timed(command, directory))
    shutil.rmtree(tree)
    shutil.copytree(pristine, tree)
    os.sync()
    for command in checks.values():  # once, so that every file is in the page cache
        run_timed(command, directory)
    for _ in range(options.runs):
        for name, command in checks.items():
            table.add(name, run_timed(command, directory))
    table.show("a tree of %d programs of about %d KB, medians of %d runs"
               % (options.files, options.file_kb, options.runs))
    names = [name for name in writes if name != old_name] + list(checks)
    sed, cat = table.median(names[2]), table.median(names[5])
    print("  veltfmt -w / sed: %.2f at -j %d, %.2f at -j 1 (below 1 asked for)"
          % (table.median(names[0]) / sed, cores, table.median(names[1]) / sed))
    print("  veltfmt --check / cat: %.2f at -j %d, %.2f at -j 1 (at most 2 asked for)"
          % (table.median(names[3]) / cat, cores, table.median(names[4]) / cat))
    if options.old:
        print("  veltfmt -w / the old build's: %.3f at -j %d (at most 1.05 asked for)"
              % (table.median(names[0]) / table.median(old_name), cores))
    shutil.rmtree(tree)
    shutil.rmtree(pristine)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    build = os.path.join(HERE, "..", "build")
    parser.add_argument("--veltfmt", default=os.path.join(build, "veltfmt", "veltfmt"))
    parser.add_argument("--velt", default=os.path.join(build, "run", "velt"))
    parser.add_argument("--size-mb", type=int, default=200)
    parser.add_argument("--files", type=int, default=10000)
    parser.add_argument("--file-kb", type=int, default=5)
    parser.add_argument("--old", help="an older build of veltfmt, to time -w TREE against")
    parser.add_argument("--runs", type=int, default=3)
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
    finally:
        shutil.rmtree(directory)


if __name__ == "__main__":
    main()
