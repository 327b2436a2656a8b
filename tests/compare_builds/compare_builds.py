#!/usr/bin/env python3
"""Compares two builds of veltfmt on the same programs: the bundled examples, the test fixtures
and the generated programs of the property tests, under every combination of the enumerated
options with -i 0, -i 2, -i 4, -i 16 and -t. Each option set is run on the command line (all
files to standard output, with -d, -l and --lines, and -w on a copy of them) and through --lsp
(outline, folding, diagnostics and the text a formatting gives); standard input is run with the
default options.
Prints how many programs and option sets were compared and every difference; exits with 1 on
any difference. Not run by CTest or CI: run it by hand before a change to the rules lands.

Usage: compare_builds.py OLD_VELTFMT NEW_VELTFMT [--generate-programs PATH] [--programs N]
                         [--lsp-default-only] [--with ARGUMENTS]

PATH is testing/generate_programs of a build (by default the one beside NEW_VELTFMT's build);
it writes N generated programs and N token soups (default 200 each).
"""

import argparse
import itertools
import json
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
CONTEXT = 40  # bytes shown on each side of a first difference


def option_sets():
    """Every combination, as veltfmt's arguments and as the server's settings."""
    indents = [(["-i", str(n)], {"indent": n}) for n in (0, 2, 4, 16)]
    indents.append((["-t"], {"tabs": True}))
    for (indent_args, indent_settings), labels, continuation, separators, flat, strict in (
            itertools.product(indents, ("as-written", "left", "block"), ("keep", "indent"),
                              (False, True), (False, True), (False, True))):
        args = indent_args + ["--labels=" + labels, "--continuation=" + continuation]
        settings = dict(indent_settings, labels=labels, continuation=continuation,
                        separators=separators, flatProcedures=flat, strict=strict)
        args += ["-s"] * separators + ["--flat-procedures"] * flat + ["--strict"] * strict
        yield args, settings


class Differences:
    def __init__(self):
        self.count = 0

    def tell(self, where, old, new):
        self.count += 1
        print(f"DIFFERENT {where}:\n  old: {old}\n  new: {new}")


def first_difference(old, new):
    """The two texts around the first place where they differ."""
    at = next((i for i, (a, b) in enumerate(zip(old, new)) if a != b), min(len(old), len(new)))
    start = max(0, at - CONTEXT)
    return (f"at byte {at} of {len(old)}: {old[start:at + CONTEXT]!r}",
            f"at byte {at} of {len(new)}: {new[start:at + CONTEXT]!r}")


def compare_runs(differences, where, old, new):
    """Two completed processes: standard output, standard error and exit status."""
    for part in ("stdout", "stderr"):
        if getattr(old, part) != getattr(new, part):
            differences.tell(f"{where}, {part}",
                             *first_difference(getattr(old, part), getattr(new, part)))
    if old.returncode != new.returncode:
        differences.tell(f"{where}, exit status", old.returncode, new.returncode)


def run(binary, args, cwd, stdin=b""):
    return subprocess.run([binary] + args, cwd=cwd, input=stdin, capture_output=True,
                          check=False)


def gather_programs(work, generator, count):
    """Copies the inputs into work/in, and returns their names there, in order."""
    folder = os.path.join(work, "in")
    os.makedirs(folder)
    # Nothing above the work folder may set options.
    with open(os.path.join(work, ".editorconfig"), "w", encoding="ascii") as config:
        config.write("root = true\n")
    sources = [os.path.join(ROOT, "examples"), os.path.join(ROOT, "tests", "fixtures")]
    for source in sources:
        for name in sorted(os.listdir(source)):
            if name.upper().endswith(".BAS"):
                shutil.copyfile(os.path.join(source, name), os.path.join(folder, name))
    subprocess.run([generator, str(count), folder], check=True)
    return sorted(os.listdir(folder))


def compare_command_line(differences, builds, work, names, args):
    where = " ".join(args)
    paths = [os.path.join("in", name) for name in names]
    for mode in ([], ["-d"], ["-l"], ["--lines=5:25", "--lines=40:60"]):
        old, new = (run(binary, mode + args + paths, work) for binary in builds)
        compare_runs(differences, " ".join(mode + args) + " (to standard output)", old, new)
    results = []
    for side, binary in zip(("old", "new"), builds):
        copy = os.path.join(work, side)
        shutil.rmtree(copy, ignore_errors=True)
        shutil.copytree(os.path.join(work, "in"), os.path.join(copy, "in"))
        results.append(run(binary, ["-w"] + args + ["in"], copy))
    compare_runs(differences, f"-w {where}", *results)
    for name in names:
        written = []
        for side in ("old", "new"):
            with open(os.path.join(work, side, "in", name), "rb") as file:
                written.append(file.read())
        if written[0] != written[1]:
            differences.tell(f"-w {where}, {name}", *first_difference(*written))


def compare_standard_input(differences, builds, work, names):
    for name in names:
        with open(os.path.join(work, "in", name), "rb") as file:
            text = file.read()
        args = ["--stdin-filename=in/" + name]
        old, new = (run(binary, args, work, text) for binary in builds)
        compare_runs(differences, f"standard input, {name}", old, new)


def framed(message):
    body = json.dumps(message).encode()
    return b"Content-Length: %d\r\n\r\n" % len(body) + body


def messages_in(stream):
    """The JSON-RPC messages of a server's output, and what is left that is not one."""
    messages = []
    while stream:
        header, _, rest = stream.partition(b"\r\n\r\n")
        lengths = [line.split(b":", 1)[1] for line in header.split(b"\r\n")
                   if line.lower().startswith(b"content-length:")]
        try:
            length = int(lengths[0])
            if length > len(rest):
                break
            messages.append(json.loads(rest[:length]))
        except (IndexError, ValueError):
            break
        stream = rest[length:]
    return messages, stream


def server_session(binary, settings, documents):
    """What one server session answers for each document: its outline, folds, diagnostics
    and formatting edits, by uri."""
    stream = [framed({"jsonrpc": "2.0", "id": 0, "method": "initialize",
                      "params": {"capabilities": {}, "initializationOptions": settings}}),
              framed({"jsonrpc": "2.0", "method": "initialized", "params": {}})]
    asked = {}
    for number, (uri, text) in enumerate(documents.items()):
        stream.append(framed({"jsonrpc": "2.0", "method": "textDocument/didOpen",
                              "params": {"textDocument": {"uri": uri, "languageId": "qbasic",
                                                          "version": 1, "text": text}}}))
        for offset, method in enumerate(("documentSymbol", "foldingRange", "formatting")):
            request_id = 1 + 3 * number + offset
            params = {"textDocument": {"uri": uri}}
            if method == "formatting":
                params["options"] = {"tabSize": 2, "insertSpaces": True}
            stream.append(framed({"jsonrpc": "2.0", "id": request_id,
                                  "method": "textDocument/" + method, "params": params}))
            asked[request_id] = (uri, method)
    stream.append(framed({"jsonrpc": "2.0", "id": -1, "method": "shutdown"}))
    stream.append(framed({"jsonrpc": "2.0", "method": "exit"}))
    process = subprocess.run([binary, "--lsp"], input=b"".join(stream), capture_output=True,
                             check=False)
    answers = {uri: {} for uri in documents}
    messages, rest = messages_in(process.stdout)
    session = {"exit status": process.returncode, "stderr": process.stderr, "unreadable": rest}
    for message in messages:
        if message.get("method") == "textDocument/publishDiagnostics":
            answers[message["params"]["uri"]]["diagnostics"] = message["params"]["diagnostics"]
        elif message.get("id") in asked:
            uri, method = asked[message["id"]]
            answers[uri][method] = message.get("result", message.get("error"))
    return answers, session


def utf16_index(line, units):
    """The index in `line` of the character that `units` UTF-16 code units reach."""
    index = 0
    while index < len(line) and units > 0:
        units -= 2 if ord(line[index]) > 0xFFFF else 1
        index += 1
    return index


def edited(text, edits):
    """`text` with the server's edits applied, lines ended by LF (and CR LF)."""
    starts = [0] + [i + 1 for i, c in enumerate(text) if c == "\n"]

    def offset(position):
        line = position["line"]
        if line >= len(starts):
            return len(text)
        end = starts[line + 1] if line + 1 < len(starts) else len(text)
        return starts[line] + utf16_index(text[starts[line]:end], position["character"])

    spans = sorted(((offset(e["range"]["start"]), offset(e["range"]["end"]), e["newText"])
                    for e in edits or []), reverse=True)
    for start, end, new_text in spans:
        text = text[:start] + new_text + text[end:]
    return text


def names_of(symbols):
    return [(s.get("name"), s.get("kind"), names_of(s.get("children", []))) for s in symbols or []]


def compare_server(differences, builds, settings, documents, lone_cr):
    (old, old_session), (new, new_session) = (
        server_session(b, settings, documents) for b in builds)
    where = "--lsp " + json.dumps(settings, sort_keys=True)
    for what, old_value in old_session.items():
        if old_value != new_session[what]:
            differences.tell(f"{where}, {what}", old_value, new_session[what])
    for uri, text in documents.items():
        a, b = old[uri], new[uri]
        if uri in lone_cr:
            # A lone CR ends a protocol line in the new build: positions move there on purpose.
            pairs = [("outline names", names_of(a.get("documentSymbol")),
                      names_of(b.get("documentSymbol"))),
                     ("diagnostic messages", [d.get("message") for d in a.get("diagnostics", [])],
                      [d.get("message") for d in b.get("diagnostics", [])])]
        else:
            pairs = [("outline", a.get("documentSymbol"), b.get("documentSymbol")),
                     ("folding", a.get("foldingRange"), b.get("foldingRange")),
                     ("diagnostics", a.get("diagnostics"), b.get("diagnostics")),
                     ("formatted text", edited(text, a.get("formatting")),
                      edited(text, b.get("formatting")))]
        for what, old_answer, new_answer in pairs:
            if old_answer != new_answer:
                differences.tell(f"{where}, {uri}, {what}",
                                 *first_difference(json.dumps(old_answer), json.dumps(new_answer)))


def server_documents(work, names):
    """The documents a server can be sent (valid UTF-8), by uri, and those with a lone CR."""
    documents, lone_cr = {}, set()
    for name in names:
        with open(os.path.join(work, "in", name), "rb") as file:
            data = file.read()
        try:
            text = data.decode("utf-8")
        except UnicodeDecodeError:
            continue
        uri = "file://" + os.path.join(work, "in", name)
        documents[uri] = text
        if "\r" in text.replace("\r\n", ""):
            lone_cr.add(uri)
    return documents, lone_cr


def main():
    parser = argparse.ArgumentParser(description="Compares two builds of veltfmt.")
    parser.add_argument("old")
    parser.add_argument("new")
    parser.add_argument("--generate-programs", help="testing/generate_programs of a build")
    parser.add_argument("--programs", type=int, default=200,
                        help="generated programs, and as many token soups (default 200)")
    parser.add_argument("--lsp-default-only", action="store_true",
                        help="run the server with its default settings only")
    parser.add_argument("--with", dest="extra", default="",
                        help="arguments added to every option set on the command line, given "
                             "as --with='--case=upper --spacing=normal' (the server's settings "
                             "stay)")
    arguments = parser.parse_args()
    builds = [os.path.abspath(arguments.old), os.path.abspath(arguments.new)]
    generator = arguments.generate_programs or os.path.join(
        os.path.dirname(os.path.dirname(builds[1])), "testing", "generate_programs")
    for program in builds + [generator]:
        if not os.access(program, os.X_OK):
            sys.exit(f"compare_builds: {program} is not a program that can be run")

    differences = Differences()
    with tempfile.TemporaryDirectory(prefix="compare-builds-") as work:
        names = gather_programs(work, generator, arguments.programs)
        sets = [(args + arguments.extra.split(), settings) for args, settings in option_sets()]
        for args, _ in sets:
            compare_command_line(differences, builds, work, names, args)
        compare_standard_input(differences, builds, work, names)
        documents, lone_cr = server_documents(work, names)
        server_sets = [{}] + ([] if arguments.lsp_default_only else [s for _, s in sets])
        for settings in server_sets:
            compare_server(differences, builds, settings, documents, lone_cr)

    print(f"compared {len(names)} programs under {len(sets)} option sets on the command line "
          f"(to standard output, with -d, -l, --lines and -w), on standard input with the "
          f"default options, and "
          f"{len(documents)} of them through the server under {len(server_sets)} settings "
          f"({len(lone_cr)} with a lone CR: there, outline names and diagnostic messages only)")
    if differences.count:
        print(f"{differences.count} differences")
        return 1
    print("no differences")
    return 0


if __name__ == "__main__":
    sys.exit(main())
