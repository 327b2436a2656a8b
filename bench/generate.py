#!/usr/bin/env python3
"""Writes a deterministic, realistic QuickBASIC program of about SIZE bytes to OUT.

    generate.py SIZE OUT

The program is procedures one after another, each a SUB or a FUNCTION whose body nests FOR,
DO, WHILE, block IF with ELSE, SELECT CASE and single-line IFs, with comments, strings, tabs
and trailing blanks, indented the way people leave code before they tidy it. Lines run from
10 to 120 bytes and end in CR LF. The same SIZE always gives the same bytes. Past the first
8 MB the procedures repeat, which keeps a 200 MB program quick to make.
"""
import random
import sys

NAMES = ["Total", "Count", "Index", "Row", "Col", "Buffer", "Price", "Amount", "Result", "Temp",
         "Player", "Score", "Level", "Speed", "Angle", "Width", "Height", "Offset", "Value"]
WORDS = ["the", "next", "record", "file", "screen", "value", "loop", "check", "keep", "move",
         "draw", "total", "index", "table", "update", "print", "read", "write", "count", "line"]


class Program:
    def __init__(self, seed):
        self.rng = random.Random(seed)
        self.lines = []

    def name(self):
        return self.rng.choice(NAMES) + self.rng.choice(["", "%", "&", "!", "#", "$"])

    def words(self, low, high):
        return " ".join(self.rng.choice(WORDS) for _ in range(self.rng.randint(low, high)))

    def emit(self, depth, text):
        """A line as it might stand before tidying: any indent, sometimes a tab or trailing blanks."""
        indent = self.rng.choice(["", " " * depth, "  " * depth, "\t" * min(depth, 3), " "])
        tail = " " * self.rng.choice([0, 0, 0, 0, 1, 3])
        line = (indent + text + tail)[:120]
        if len(line) < 10:
            line = line + " " * (10 - len(line))
        self.lines.append(line)

    def statement(self, depth):
        pick = self.rng.randrange(7)
        if pick == 0:
            self.emit(depth, "' " + self.words(2, 24))
        elif pick == 1:
            self.emit(depth, 'PRINT "%s"; %s' % (self.words(1, 8), self.name()))
        elif pick == 2:
            self.emit(depth, "IF %s > %d THEN %s = 0" % (self.name(), self.rng.randint(0, 999),
                                                          self.name()))
        elif pick == 3:
            self.emit(depth, "CALL Update%s(%s, %s)" % (self.rng.choice(NAMES), self.name(),
                                                        self.name()))
        else:
            self.emit(depth, "%s = %s + %s * %d   ' %s" % (self.name(), self.name(), self.name(),
                                                         self.rng.randint(1, 99),
                                                         self.words(0, 6)))

    def block(self, depth, budget):
        if depth > 5 or budget <= 1:
            self.statement(depth)
            return
        pick = self.rng.randrange(6)
        inner = max(1, budget // 2)
        if pick == 0:
            self.emit(depth, "FOR %s = 1 TO %d" % (self.name(), self.rng.randint(2, 500)))
            self.body(depth + 1, inner)
            self.emit(depth, "NEXT")
        elif pick == 1:
            self.emit(depth, "DO WHILE %s < %d" % (self.name(), self.rng.randint(1, 99)))
            self.body(depth + 1, inner)
            self.emit(depth, "LOOP")
        elif pick == 2:
            self.emit(depth, "WHILE NOT EOF(%d)" % self.rng.randint(1, 9))
            self.body(depth + 1, inner)
            self.emit(depth, "WEND")
        elif pick == 3:
            self.emit(depth, "IF %s = %s THEN" % (self.name(), self.name()))
            self.body(depth + 1, inner)
            self.emit(depth, "ELSE")
            self.body(depth + 1, inner)
            self.emit(depth, "END IF")
        elif pick == 4:
            self.emit(depth, "SELECT CASE %s" % self.name())
            for case in range(self.rng.randint(1, 3)):
                self.emit(depth, "CASE %d" % case)
                self.body(depth + 1, max(1, inner // 2))
            self.emit(depth, "END SELECT")
        else:
            self.statement(depth)

    def body(self, depth, budget):
        for _ in range(self.rng.randint(1, 4)):
            self.block(depth, budget)

    def procedure(self, number):
        kind = self.rng.choice(["SUB", "FUNCTION"])
        self.emit(0, "%s Work%d (%s, %s)" % (kind, number, self.name(), self.name()))
        self.emit(1, "' " + self.words(3, 10))
        self.body(1, self.rng.randint(4, 24))
        self.emit(0, "END " + kind)


UNIQUE_BYTES = 8_000_000


def pieces(size):
    """The program's bytes, a procedure at a time, so that a program larger than memory can be
    written as it is made."""
    program = Program(seed=1989)
    written, made = 0, []
    while written < min(size, UNIQUE_BYTES):
        program.lines = []
        program.procedure(len(made))
        piece = "".join(line + "\r\n" for line in program.lines).encode("ascii")
        made.append(piece)
        written += len(piece)
        yield piece
    at = 0
    while written < size:
        piece = made[at % len(made)]
        at += 1
        written += len(piece)
        yield piece


def generate(size):
    return b"".join(pieces(size))


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    with open(sys.argv[2], "wb") as out:
        for piece in pieces(int(sys.argv[1])):
            out.write(piece)


if __name__ == "__main__":
    main()
