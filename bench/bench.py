#!/usr/bin/env python3
"""Times velt on big generated programs against the least that replacing a file durably costs.

    bench.py [--velt PATH]... [--sizes 20,200] [--runs 7] [--dir DIR]

For each size (in MB) it generates a program and runs, interleaved and several times each, on a
fresh copy written back to the disk first: `velt BIG` and `velt BIG /S /I:4` for each --velt
given (two builds compare in one sitting), and three things velt is measured against:
- the synced copy: `dd if=BIG of=COPY bs=1M conv=fsync`;
- the synced replacement: the same copy, renamed over a synced old file of the same size, then
  the directory synced, which is the least that replacing a file durably costs;
- `sed -i 's/^[ \\t]*//'`, which a user might try instead (and which syncs nothing).
It prints the medians with their range, velt against each, time per MB, and velt's peak resident
memory (`/usr/bin/time -f %M`). Put --dir on the disk you care about (a tmpfs: --dir /dev/shm).
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
MB = 1_000_000


def fresh_copy(source, path):
    if os.path.exists(path):
        os.remove(path)
    shutil.copyfile(source, path)


def run_command(command, cwd):
    result = subprocess.run(command, cwd=cwd, stdout=subprocess.DEVNULL)
    if result.returncode != 0:
        sys.exit("%s ended with status %d" % (" ".join(command), result.returncode))


def timed(action):
    """The time `action` takes, everything written before it already on the disk."""
    os.sync()
    start = time.perf_counter()
    action()
    return time.perf_counter() - start


def sync_directory(directory):
    descriptor = os.open(directory, os.O_RDONLY | os.O_DIRECTORY)
    try:
        os.fsync(descriptor)
    finally:
        os.close(descriptor)


def synced_copy(source, copy, directory):
    run_command(["dd", "if=" + source, "of=" + copy, "bs=1M", "conv=fsync", "status=none"],
                directory)


def synced_replacement(source, old, directory):
    new = old + ".new"
    synced_copy(source, new, directory)
    os.rename(new, old)
    sync_directory(directory)


def peak_memory_kib(velt, directory, source):
    fresh_copy(source, os.path.join(directory, "BIG.BAS"))
    result = subprocess.run(["/usr/bin/time", "-f", "%M", velt, "BIG"], cwd=directory,
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, check=True)
    return int(result.stderr.strip().splitlines()[-1])


def measure(builds, directory, size_mb, runs):
    source = os.path.join(directory, "SOURCE.BAS")
    subprocess.run([sys.executable, os.path.join(HERE, "generate.py"), str(size_mb * MB), source],
                   check=True)
    work, copy, old = (os.path.join(directory, name) for name in ("BIG.BAS", "COPY", "OLD"))
    cases = {}
    for label, velt in builds:
        for arguments in (["BIG"], ["BIG", "/S", "/I:4"]):
            name = "%s %s" % (label, " ".join(arguments))
            cases[name] = (lambda velt=velt, arguments=arguments:
                           run_command([velt] + arguments, directory), lambda: fresh_copy(source, work))
    cases["synced copy (dd conv=fsync)"] = (lambda: synced_copy(source, copy, directory),
                                            lambda: os.path.exists(copy) and os.remove(copy))
    cases["synced replacement"] = (lambda: synced_replacement(source, old, directory),
                                   lambda: fresh_copy(source, old))
    cases["sed -i"] = (lambda: run_command(["sed", "-i", r"s/^[ \t]*//", copy], directory),
                       lambda: fresh_copy(source, copy))
    times = {name: [] for name in cases}
    for _ in range(runs):
        for name, (action, prepare) in cases.items():
            prepare()
            times[name].append(timed(action))
    actual_mb = os.path.getsize(source) / MB
    medians = {name: statistics.median(values) for name, values in times.items()}
    print("\n%d MB (%.1f MB, %d runs each: median, range)" % (size_mb, actual_mb, runs))
    for name, values in times.items():
        print("  %-34s %7.3f s  %7.3f-%.3f  %6.2f ms/MB" % (
            name, medians[name], min(values), max(values), 1000 * medians[name] / actual_mb))
    for label, velt in builds:
        velt_time = medians["%s BIG" % label]
        print("  %s: /copy %.2f  /replacement %.2f  sed/velt %.1f  peak memory %d KiB" % (
            label, velt_time / medians["synced copy (dd conv=fsync)"],
            velt_time / medians["synced replacement"], medians["sed -i"] / velt_time,
            peak_memory_kib(velt, directory, source)))
    for path in (source, work, copy, old):
        if os.path.exists(path):
            os.remove(path)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--velt", action="append",
                        help="a velt to time (LABEL=PATH or PATH; again for another build)")
    parser.add_argument("--sizes", default="20,200", help="sizes in MB, comma-separated")
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--dir", help="where the files go (default: a scratch directory in .)")
    options = parser.parse_args()
    builds = []
    for given in options.velt or [os.path.join(HERE, "..", "build", "run", "velt")]:
        label, _, path = given.rpartition("=")
        path = os.path.abspath(path)
        if not os.access(path, os.X_OK):
            sys.exit("no velt at %s: build it first (see the README)" % path)
        builds.append((label or "velt", path))
    if not os.access("/usr/bin/time", os.X_OK):
        sys.exit("/usr/bin/time is missing: apt-get install time")
    print("%s on %d cores" % (", ".join("%s=%s" % build for build in builds), os.cpu_count()),
          flush=True)
    directory = os.path.abspath(tempfile.mkdtemp(prefix="velt-bench-", dir=options.dir or "."))
    try:
        for size in options.sizes.split(","):
            if size:
                measure(builds, directory, int(size), options.runs)
    finally:
        shutil.rmtree(directory)


if __name__ == "__main__":
    main()
