#!/usr/bin/env python3
"""Times velt on big generated programs against the cost of copying the file, and against sed.

    bench.py [--velt PATH] [--sizes 20,200] [--runs 7] [--dir DIR] [--small N]

For each size (in MB) it generates BIG.BAS, then runs, pair by pair and several times each, on a
fresh copy of the file every time: `velt BIG` and `velt BIG /S /I:4` with standard output to
/dev/null and to a pipe; the floor `dd if=BIG.BAS of=COPY bs=1M conv=fsync`; and the sed line a
user might try instead, `sed -i 's/^[ \\t]*//' COPY`. It prints the medians, the ratios
velt/floor and velt/sed, time per MB, and velt's peak resident memory (`/usr/bin/time -f %M`).
The copies are written back (sync) before every timed run, so no run pays for the one before;
one more velt line times a copy made after that sync, as a file just saved or generated is.
It also times deleting the floor's synced copy: velt deletes the source it replaces, and on a
file system mounted with `discard` that costs about as much per MB as any file's deletion.
With --small N it then times, the way a run over a tree goes, one velt run for each of N small
programs (10 KB) in one directory, beside N runs of /bin/true, and prints the medians.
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


def timed(command, cwd, stdout, after_sync=None):
    os.sync()
    if after_sync:
        after_sync()
    start = time.perf_counter()
    if stdout == "pipe":
        process = subprocess.Popen(command, cwd=cwd, stdout=subprocess.PIPE)
        while process.stdout.read(65536):
            pass
        process.wait()
    else:
        process = subprocess.run(command, cwd=cwd, stdout=subprocess.DEVNULL)
    elapsed = time.perf_counter() - start
    if process.returncode != 0:
        sys.exit("%s ended with status %d" % (" ".join(command), process.returncode))
    return elapsed


def timed_removal(path):
    """The time the file system takes to delete a file already on the disk, as velt deletes the
    source it replaces: on a file system mounted with `discard`, it discards the file's blocks."""
    os.sync()
    start = time.perf_counter()
    os.remove(path)
    return time.perf_counter() - start


def fresh_copy(big, path):
    if os.path.exists(path):
        os.remove(path)
    shutil.copyfile(big, path)


def peak_memory_kib(velt, directory, big):
    fresh_copy(big, os.path.join(directory, "BIG.BAS"))
    result = subprocess.run(["/usr/bin/time", "-f", "%M", velt, "BIG"], cwd=directory,
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, check=True)
    return int(result.stderr.strip().splitlines()[-1])


def measure(velt, directory, size_mb, runs):
    big = os.path.join(directory, "SOURCE.BAS")
    subprocess.run([sys.executable, os.path.join(HERE, "generate.py"), str(size_mb * MB), big],
                   check=True)
    work = os.path.join(directory, "BIG.BAS")
    copy = os.path.join(directory, "COPY")
    cases = {
        "velt BIG > /dev/null": (["BIG"], "null"),
        "velt BIG | reader": (["BIG"], "pipe"),
        "velt BIG /S /I:4 > /dev/null": (["BIG", "/S", "/I:4"], "null"),
        "velt BIG /S /I:4 | reader": (["BIG", "/S", "/I:4"], "pipe"),
    }
    just_written = "velt BIG, copy not yet on disk"
    floor_name, deletion, sed_name = "floor: dd conv=fsync", "deleting the floor's copy", "sed -i"
    times = {name: [] for name in list(cases) + [just_written, floor_name, deletion, sed_name]}
    for _ in range(runs):
        for name, (arguments, stdout) in cases.items():
            fresh_copy(big, work)
            times[name].append(timed([velt] + arguments, directory, stdout))
        times[just_written].append(timed([velt, "BIG"], directory, "null",
                                         after_sync=lambda: fresh_copy(big, work)))
        if os.path.exists(copy):
            os.remove(copy)
        times[floor_name].append(
            timed(["dd", "if=" + big, "of=" + copy, "bs=1M", "conv=fsync", "status=none"],
                  directory, "null"))
        times[deletion].append(timed_removal(copy))
        fresh_copy(big, copy)
        times[sed_name].append(timed(["sed", "-i", r"s/^[ \t]*//", copy], directory, "null"))
    medians = {name: statistics.median(values) for name, values in times.items()}
    actual_mb = os.path.getsize(big) / MB
    print("\n%d MB (%.1f MB, %d runs each, medians)" % (size_mb, actual_mb, runs))
    for name, median in medians.items():
        print("  %-30s %8.3f s  %7.1f ms/MB" % (name, median, 1000 * median / actual_mb))
    velt_time = medians["velt BIG > /dev/null"]
    floor, sed = medians[floor_name], medians[sed_name]
    print("  velt/floor %.2f   velt/sed %.2f (sed/velt %.1f)" % (velt_time / floor, velt_time / sed,
                                                               sed / velt_time))
    print("  velt/floor, copy not yet on disk: %.2f" % (medians[just_written] / floor))
    print("  velt/(floor + deleting its copy): %.2f" % (velt_time / (floor + medians[deletion])))
    memory = peak_memory_kib(velt, directory, big)
    print("  peak resident memory of velt: %d KiB" % memory)
    for path in (big, work, copy):
        if os.path.exists(path):
            os.remove(path)
    # Time per MB of velt, of velt on a copy not yet on disk, of the floor itself, and of the
    # floor with the deletion that replacing a file on the disk adds.
    return [value / actual_mb
            for value in (velt_time, medians[just_written], floor, floor + medians[deletion])]


def measure_small(velt, directory, count):
    """A run over a tree of small programs: the time of a file's run, against starting a program."""
    small = os.path.join(directory, "small")
    os.mkdir(small)
    program = os.path.join(directory, "SMALL.BAS")
    subprocess.run([sys.executable, os.path.join(HERE, "generate.py"), "10000", program],
                   check=True)
    for n in range(count):
        shutil.copyfile(program, os.path.join(small, "P%d.BAS" % n))
    runs = {"velt P<n>": [], "/bin/true": []}
    for n in range(count):
        runs["velt P<n>"].append(timed([velt, "P%d" % n], small, "null"))
        runs["/bin/true"].append(timed(["/bin/true"], small, "null"))
    print("\n%d small programs of 10 KB in one directory, one run each, medians" % count)
    for name, values in runs.items():
        print("  %-30s %8.2f ms" % (name, 1000 * statistics.median(values)))
    shutil.rmtree(small)
    os.remove(program)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--velt", default=os.path.join(HERE, "..", "build", "run", "velt"))
    parser.add_argument("--sizes", default="20,200", help="sizes in MB, comma-separated")
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--dir", help="where the files go (default: a scratch directory in .)")
    parser.add_argument("--small", type=int, default=0,
                        help="also time one run on each of this many small programs")
    options = parser.parse_args()
    velt = os.path.abspath(options.velt)
    if not os.access(velt, os.X_OK):
        sys.exit("no velt at %s: build it first (see the README)" % velt)
    if not os.access("/usr/bin/time", os.X_OK):
        sys.exit("/usr/bin/time is missing: apt-get install time")
    print("velt %s on %d cores" % (velt, os.cpu_count()), flush=True)
    directory = os.path.abspath(tempfile.mkdtemp(prefix="velt-bench-", dir=options.dir or "."))
    try:
        per_mb = [measure(velt, directory, int(size), options.runs)
                  for size in options.sizes.split(",") if size]
        if options.small > 0:
            measure_small(velt, directory, options.small)
    finally:
        shutil.rmtree(directory)
    if len(per_mb) > 1:
        velt_ratio, just_written_ratio, floor_ratio, replacing_ratio = (
            largest / smallest for largest, smallest in zip(per_mb[-1], per_mb[0]))
        print("\ntime per MB, largest against smallest: %.2f" % velt_ratio)
        print("  on a copy not yet on disk %.2f; the floor's own %.2f, with deleting its copy %.2f"
              % (just_written_ratio, floor_ratio, replacing_ratio))


if __name__ == "__main__":
    main()
