#!/usr/bin/env python3
"""Writes format/keyword_list.h from format/keyword_spellings.txt.

    python3 format/make_keyword_list.py

The list is the one source of the keywords; the header holds its words, in its order, for the
rules library to compile into its table. Run this after changing the list and commit both: the
build runs no script (the page's build compiles format/*.cpp alone), and a unit test fails where
the two disagree.
"""
import pathlib
import re
import sys

HERE = pathlib.Path(__file__).resolve().parent
LIST = HERE / "keyword_spellings.txt"
HEADER = HERE / "keyword_list.h"
# A keyword: an optional "$" or "_", a letter, then letters, digits and "_", and the one "$"
# that a built-in like Mid$ is listed with.
WORD = re.compile(r"[$_]?[A-Za-z][A-Za-z0-9_]*\$?")


def listed_words(text):
    words = []
    for number, line in enumerate(text.splitlines(), 1):
        if not line or line.startswith("#"):
            continue
        if not WORD.fullmatch(line):
            sys.exit(f"{LIST.name}:{number}: not a keyword: {line!r}")
        words.append(line)
    folded = {}
    for word in words:
        if word.lower() in folded:
            sys.exit(f"{LIST.name}: {word} is listed twice (as {folded[word.lower()]} too)")
        folded[word.lower()] = word
    return words


def header(words):
    lines = [
        "#pragma once",
        "// Written by format/make_keyword_list.py from format/keyword_spellings.txt: change the",
        "// list and run the script, not this file.",
        "",
        "#include <string_view>",
        "",
        "namespace velt::keyword_list {",
        "",
        "/// The keywords as the list spells them in camel case, in its order.",
        "inline constexpr std::string_view words[] = {",
    ]
    lines += [f'    "{word}",' for word in words]
    lines += ["};", "", "}  // namespace velt::keyword_list", ""]
    return "\n".join(lines)


def main():
    words = listed_words(LIST.read_text(encoding="ascii"))
    HEADER.write_text(header(words), encoding="ascii", newline="\n")
    print(f"{HEADER.name}: {len(words)} keywords")


if __name__ == "__main__":
    main()
