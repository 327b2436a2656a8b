#!/usr/bin/env python3
"""Times Emacs (eglot, editors/emacs/veltfmt.el) applying a whole-file change to a program of
28,000 lines: every other line of it without its indentation, laid out by
`eglot-format-buffer` through `veltfmt --lsp`. Budget: 0.5 s from the request to the laid-out
buffer. The buffer is compared with what `veltfmt` prints, and the point's line is checked to
stay where it was.

Usage: emacs_whole_file.py [--veltfmt PATH] [--lines N] [--runs N]

A benchmark, not a test: it prints the times against the budget and fails on none of them.
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from lsp_whole_document import generated_half_laid_out  # noqa: E402

BUDGET_S = 0.5

# Opens the program, waits for the server, and lays it out RUNS times from the same text, each
# time reporting the seconds, whether the buffer became what veltfmt prints, and the point's line.
ELISP = r"""
(setq make-backup-files nil)
(load (expand-file-name "editors/emacs/veltfmt.el" source-dir))
(find-file "BIG.BAS")
(setq-local tab-width 2)
(setq-local indent-tabs-mode nil)
(run-hooks 'post-command-hook)
(let ((deadline (+ (float-time) 30)))
  (while (and (not (eglot-current-server)) (< (float-time) deadline))
    (accept-process-output nil 0.05)))
(unless (eglot-current-server) (error "No server"))
(let ((before (buffer-string))
      (want (with-temp-buffer (insert-file-contents "WANT.BAS") (buffer-string))))
  (dotimes (_ runs)
    (erase-buffer)
    (insert before)
    (goto-char (point-min))
    (forward-line (/ (count-lines (point-min) (point-max)) 2))
    ;; The text put back reaches the server, and its diagnostics come, before the clock starts.
    (eglot--signal-textDocument/didChange)
    (accept-process-output nil 1)
    (let ((line (line-number-at-pos))
          (start (float-time)))
      (eglot-format-buffer)
      (princ (format "%f %s %s\n" (- (float-time) start)
                     (if (string= (buffer-string) want) "same" "DIFFERENT")
                     (if (= line (line-number-at-pos)) "kept" "moved"))))))
(set-buffer-modified-p nil)
(kill-emacs 0)
"""


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--veltfmt", default=os.path.join(HERE, "..", "build", "veltfmt", "veltfmt"))
    parser.add_argument("--lines", type=int, default=28000)
    parser.add_argument("--runs", type=int, default=5)
    arguments = parser.parse_args()
    if not shutil.which("emacs"):
        print("Emacs is not installed: nothing to time")
        return 0
    veltfmt = os.path.realpath(arguments.veltfmt)

    with tempfile.TemporaryDirectory() as directory:
        # generate.py's lines average some 35 bytes; the program is cut to the lines asked for.
        text = generated_half_laid_out(veltfmt, arguments.lines * 40)
        text = "".join(text.splitlines(keepends=True)[:arguments.lines])
        with open(os.path.join(directory, "BIG.BAS"), "w", encoding="latin-1", newline="") as out:
            out.write(text)
        want = subprocess.run([veltfmt, "-i", "2"], input=text.encode("latin-1"),
                              capture_output=True, check=True).stdout
        with open(os.path.join(directory, "WANT.BAS"), "wb") as out:
            out.write(want)
        with open(os.path.join(directory, "run.el"), "w", encoding="utf-8") as out:
            out.write(f"(setq source-dir {os.path.join(HERE, '..')!r})\n"
                      .replace("'", '"') + f"(setq runs {arguments.runs})\n" + ELISP)
        tools = os.path.join(directory, "tools")
        os.mkdir(tools)
        os.symlink(veltfmt, os.path.join(tools, "veltfmt"))
        environment = {"HOME": directory, "PATH": tools + ":/usr/local/bin:/usr/bin:/bin",
                       "TERM": "dumb", "LANG": "C.UTF-8"}
        run = subprocess.run(["emacs", "--batch", "-l", "run.el"], cwd=directory,
                             env=environment, capture_output=True, text=True, check=False)
    results = [line.split() for line in run.stdout.splitlines() if line.strip()]
    if run.returncode != 0 or not results:
        print(f"Emacs failed ({run.returncode}): {run.stderr[-600:]}")
        return 1
    times = [float(seconds) for seconds, _, _ in results]
    median = statistics.median(times)
    print(f"{text.count(chr(10))} lines, {len(text)} bytes, every other line re-indented")
    print(f"eglot-format-buffer, median of {len(times)}: {median:.3f} s "
          f"(range {min(times):.3f} to {max(times):.3f}; budget {BUDGET_S} s: "
          f"{'within' if median <= BUDGET_S else 'OVER'})")
    print(f"the buffer as veltfmt prints it: {', '.join(same for _, same, _ in results)}")
    print(f"the point's line: {', '.join(line for _, _, line in results)}")
    return 0 if all(same == "same" for _, same, _ in results) else 1


if __name__ == "__main__":
    sys.exit(main())
