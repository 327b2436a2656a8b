# shellcheck shell=bash
# Command lines as a Unix user types them: a name that is a real path elsewhere is not
# re-interpreted, other names are not dropped in silence, --help and --version are answered.

# habit FILES COMMAND STATUS STDERR_REGEX: with FILES present (each a copy of the example), velt
# COMMAND ends with STATUS, standard error matches STDERR_REGEX ("" for nothing), and every file
# stays as it was unless STATUS is 0 and the run re-indented it.
habit() {
  local files=$1 command=$2 status=$3 errors=$4 file
  rm -rf ./* && mkdir -p tools
  for file in $files; do cp "$EXAMPLE" "$file"; done
  # shellcheck disable=SC2086
  velt $command
  # shellcheck disable=SC2153  # STATUS is set by velt(), status is the one expected
  [ "$STATUS" = "$status" ] || fail "velt $command: status $STATUS, expected $status"
  if [ -n "$errors" ]; then
    grep -Eq -- "$errors" "$OUT.err" || fail "velt $command: standard error $(head -c 300 "$OUT.err")"
  else
    [ ! -s "$OUT.err" ] || fail "velt $command: standard error $(head -c 300 "$OUT.err")"
  fi
  if [ "$status" = 2 ]; then
    for file in $files; do cmp -s "$file" "$EXAMPLE" || fail "velt $command changed $file"; done
    [ -z "$(find . -name '*.LST' -o -name '*.lst')" ] || fail "velt $command left a work file"
  fi
}

unix_habits() {
  habit "tools/strings.bas tools.bas" "tools/strings.bas" 2 \
    "'tools/strings.bas' is there.*TOOLS.BAS.*Type instead: \(cd 'tools' && velt STRINGS\), or veltfmt -w 'tools/strings.bas'"
  habit "spaceinvaders.bas spaceinv.bas" "spaceinvaders.bas" 2 "takes this one as SPACEINV.BAS.*veltfmt -w 'spaceinvaders.bas'"
  habit "spaceinvaders.bas" "spaceinvaders.bas" 2 "SPACEINV.BAS"
  habit "notes.txt notes.bas" "notes.txt" 2 "takes this one as NOTES.BAS"
  habit "tools/demo.bas" "$PWD/tools/demo.bas" 2 "is there.*\(cd '$PWD/tools' && velt DEMO\)"
  habit "tools/d.bas" "tools/d.bas" 2 "velt 'TOOLS\\\\D', or veltfmt"
  # Eight characters count: TOOLS\PR.BAS is not there.
  habit "tools/prog.bas" 'TOOLS\PROG' 1 ""
  habit "demo.bas" "demo.txt" 0 ""
  habit "demo.bas" "demo.bas /S" 0 ""
  habit "demo.bas" "demo" 0 ""
  habit "a.bas b.bas c.bas" "a.bas b.bas c.bas" 0 "A.BAS is taken, and not: b.bas c.bas\. For many files: veltfmt -w"
  habit "DEMO.BAS" "DEMO /S /I:3" 0 ""
  finish
}
run_posix_case "a name that is a path elsewhere, many names: said on standard error" unix_habits

help_and_version() {
  velt --help
  expect_status 0
  grep -q '^Usage: velt FILE \[/I:n\] \[/S\]$' "$OUT" || fail "--help: $(head -3 "$OUT")"
  grep -q 'veltfmt' "$OUT" || fail "--help does not name veltfmt"
  expect_no_errors
  # -h is a name, as on DOS.
  velt -h
  expect_status 1
  expect_console '\r\nSource file -H.BAS not found !'
  velt --version
  expect_status 0
  expect_console 'velt 1.0.0\n'
  # A source of that name is re-indented, as it always was.
  printf 'PRINT\r\n' >--HELP.BAS
  velt --help
  expect_status 0
  expect_console '\r\n '
  expect_bytes ./--HELP.BAS '\r\nPRINT'
  finish
}
run_posix_case "--help and --version are answered where no such source exists; -h is a name" help_and_version

# What a terminal shows of a run with standard output and standard error both on it.
on_a_terminal() {
  python3 - "$VELT" "$@" <<'PY'
import os, pty, sys
pid, terminal = pty.fork()
if pid == 0:
    os.execv(sys.argv[1], sys.argv[1:])
shown = b""
while True:
    try:
        piece = os.read(terminal, 4096)
    except OSError:
        break
    if not piece:
        break
    shown += piece
os.waitpid(pid, 0)
sys.stdout.buffer.write(shown)
PY
}

prompt_on_a_line_of_its_own() {
  on_a_terminal NOPE >shown
  # The terminal turns every LF into CR LF.
  printf '\r\r\nSource file NOPE.BAS not found !\r\n' | cmp -s - shown ||
    fail "the terminal shows $(od -c shown | head -3)"
  "$VELT" NOPE >piped 2>&1 <&-
  printf '\r\nSource file NOPE.BAS not found !' | cmp -s - piped || fail "piped: $(od -c piped | head -3)"
  finish
}
run_posix_case "on a terminal, the prompt starts on a line of its own" prompt_on_a_line_of_its_own
