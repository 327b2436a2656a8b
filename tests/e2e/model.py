#!/usr/bin/env python3
"""A second, independent statement of velt's rules, for checking the binary on inputs no person
would write by hand, and a generator of such inputs.

    model.py generate KIND SEED SIZE OUT   writes a deterministic input file
    model.py expect SOURCE STEP SEP DIR    writes what a run on SOURCE must leave:
                                           DIR/status, DIR/console, DIR/DEMO.BAS, DIR/DEMO.LST
"""
import os
import random
import sys

CR, LF, CTRL_Z = 13, 10, 26
CLOSING = [b"END", b"ELSE", b"NEXT", b"WEND", b"LOOP"]
OPENING = [b"TYPE", b"ELSE", b"SELECT", b"FOR", b"WHILE", b"DEF FN"]
REPORT_WORDS = b"Run stopped: "


def read_lines(data):
    """The reads the reader makes: (line, cut) for a line delivered, None for a read that
    delivered nothing, and ("stop", 13) last where an LF that follows no CR or a NUL stops it."""
    if CTRL_Z in data:
        data = data[:data.index(CTRL_Z)]
    n, p, at_end, reads = len(data), 0, False, []
    while not at_end:
        if p >= n:
            at_end = True
            reads.append(None)
            continue
        line, cut = bytearray(), False
        while True:
            b = data[p]
            if b in (LF, 0):
                reads.append(("stop", 13))
                return reads
            p += 1
            if b == CR:
                while p < n and data[p] == LF:
                    p += 1
                at_end = p >= n
                break
            line.append(b)
            if len(line) == 255:
                cut = p < n
                break
            if p >= n:
                at_end = True
                break
        reads.append((bytes(line), cut))
    return reads


class Stop(Exception):
    pass


class Reformatter:
    def __init__(self, step, separators):
        self.step, self.separators = step, separators
        self.level, self.previous_head = 0, b""

    def line(self, raw, out):
        """Appends the output lines of one source line to out; Stop(303) when one is too long."""
        step = self.step
        line = raw.rstrip(b" ").lstrip(b" \t")
        upper = line.upper()
        for keyword in CLOSING:
            if upper.startswith(keyword) and self.level >= step:
                self.level -= step
        framed = None
        if self.separators and (upper.startswith(b"SUB") or upper.startswith(b"FUNCTION")):
            dashes = len(line) + self.level - 1
            if self.previous_head != b"'---":
                if 1 + min(dashes, 255) >= 255:
                    raise Stop(303)
                framed = b"'" + b"-" * dashes
                out.append(framed)
        if min(self.level, 255) + len(line) >= 255:
            raise Stop(303)
        out.append(b" " * self.level + line)
        self.previous_head = line[:4]
        if framed:
            out.append(framed)
        for keyword in OPENING:
            if upper.startswith(keyword):
                self.level += step
        if upper.startswith(b"DO") and upper.find(b"WHILE") + 1 > 1:
            self.level += step
        then = upper.find(b"THEN") + 1
        if upper.startswith(b"IF") and then > 0 and then == len(upper) - 3:
            self.level += step


def expect(source, step, separators):
    """(status, console, DEMO.BAS, DEMO.LST or None) after a run on DEMO.BAS."""
    reformatter = Reformatter(step, separators)
    console, counter, out, stopped = bytearray(), 0, [], 0
    for read in read_lines(source):
        if read is None:
            console += b"\r\nSorry, read error has been detected"
            continue
        if read[0] == "stop":
            stopped = read[1]
            break
        line, cut = read
        if counter == 10:
            console += b"X"
            counter = 0
        else:
            counter += 1
        try:
            if cut:  # a line is never split in two
                raise Stop(303)
            reformatter.line(line, out)
        except Stop as stop:
            stopped = stop.args[0]
            break
    written = b"".join(b"\r\n" + line for line in out)
    if stopped:
        console += b"\r\n" + REPORT_WORDS + b"Error #%06d\r\n\r\n" % stopped
        return 1, bytes(console), source, written
    console += b"\r\n "
    return 0, bytes(console), written, None


def generate(kind, seed, size):
    rng = random.Random(seed)
    if kind == "random":
        return bytes(rng.getrandbits(8) for _ in range(size))
    if kind == "nul":
        return b"\0" * size
    if kind == "ctrl-z":
        return b"\x1a" * size
    if kind == "one-line":
        return b"x" * size
    if kind == "blank-line":
        return bytes(rng.choice(b" \t") for _ in range(size))
    if kind == "basic":  # keyword soup: block openers and closers in every case and spacing
        words = [b"FOR I = 1 TO 3", b"NEXT", b"next i", b"IF X THEN", b"if x then print",
                 b"ELSE", b"ELSEIF A THEN", b"END IF", b"END", b"ENDX = 1", b"DO", b"DO WHILE X",
                 b"do ' while", b"LOOP", b"WHILE A", b"WEND", b"SELECT CASE K", b"CASE 1",
                 b"END SELECT", b"TYPE T", b"END TYPE", b"DEF FNA(X)", b"DEF  FN", b"SUB Main",
                 b"SUB", b"FUNCTION F", b"END SUB", b"END FUNCTION", b"'---", b"'--", b"'",
                 b"SUBTOTAL = 3", b"DECLARE SUB X", b"PRINT \"THEN\"", b"IF A$ = \"THEN\" THEN",
                 b"", b"\t", b"IFX", b"FORMAT$ = A$", b"DOUBLE = WHILE"]
        ends = [b"\r\n", b"\r\n", b"\r\n", b"\r", b"\r\n\n", b"\r\n\r\n"]
        out = bytearray()
        while len(out) < size:
            out += bytes(rng.choice(b" \t") for _ in range(rng.randrange(0, 12)))
            out += rng.choice(words)
            out += b" " * rng.randrange(0, 3)
            out += rng.choice(ends)
        return bytes(out[:size])
    raise SystemExit("unknown kind " + kind)


def main():
    if sys.argv[1] == "generate":
        kind, seed, size, path = sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), sys.argv[5]
        with open(path, "wb") as f:
            f.write(generate(kind, seed, size))
        return
    source_path, step, separators, directory = sys.argv[2], int(sys.argv[3]), sys.argv[4] == "1", sys.argv[5]
    with open(source_path, "rb") as f:
        source = f.read()
    status, console, demo, work = expect(source, step, separators)
    os.makedirs(directory, exist_ok=True)
    for name, data in (("status", b"%d" % status), ("console", console), ("DEMO.BAS", demo),
                       ("DEMO.LST", work)):
        if data is not None:
            with open(os.path.join(directory, name), "wb") as f:
                f.write(data)


if __name__ == "__main__":
    main()
