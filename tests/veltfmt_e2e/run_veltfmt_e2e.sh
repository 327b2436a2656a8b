#!/usr/bin/env bash
# End-to-end tests of veltfmt: runs the built program in a fresh scratch directory for each case
# and compares exact bytes of standard output, patterns of standard error, the files left behind
# and the exit status.
#
#   run_veltfmt_e2e.sh PATH/TO/veltfmt [NAME_REGEX]
#
# A failing case prints its name and reason, and its directory is kept for a look. A case that
# cannot run here (it needs root, or a tool that is missing) says so and counts as skipped; when
# any was skipped and none failed, the runner exits with 125, CTest's code for a skipped test.
# For the Windows build: VELT_RUNNER=wine VELT_HOST=windows run_veltfmt_e2e.sh veltfmt.exe runs
# every case through Wine, with the same expectations; the cases that only a POSIX host can set
# up (links, permission bits, owners, tracing system calls) are skipped there.
# shellcheck disable=SC2317  # the helpers here are called from the cases sourced at the end
set -u
VELTFMT=$(realpath "$1")
ONLY=${2:-}
RUNNER=${VELT_RUNNER:-}
HOST_KIND=${VELT_HOST:-posix}
SOURCE_DIR=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck disable=SC2034  # read by the cases
EXAMPLE=$SOURCE_DIR/examples/DEMO.BAS
SCRATCH=$(mktemp -d "${TMPDIR:-/tmp}/veltfmt-e2e.XXXXXX")
OUT_SUFFIX=out
# shellcheck source=../e2e_common.sh
source "$SOURCE_DIR/tests/e2e_common.sh"

# fmt ARG...: runs veltfmt in the case directory, standard input empty.
fmt() {
  $RUNNER "$VELTFMT" "$@" >"$OUT" 2>"$OUT.err" </dev/null
  STATUS=$?
}

# fmt_from FILE ARG...: the same with FILE as standard input.
fmt_from() {
  local input=$1
  shift
  $RUNNER "$VELTFMT" "$@" >"$OUT" 2>"$OUT.err" <"$input"
  STATUS=$?
}

expect_status() { [ "$STATUS" = "$1" ] || fail "exit status $STATUS, expected $1 ($(head -c 300 "$OUT.err"))"; }

# expect_error_lines N: standard error has N lines.
expect_error_lines() {
  local lines
  lines=$(wc -l <"$OUT.err")
  [ "$lines" = "$1" ] || fail "standard error has $lines lines, expected $1: $(head -c 300 "$OUT.err")"
}

# expect_output FORMAT: standard output equals the bytes printf makes of FORMAT.
expect_output() {
  printf -- "$1" >"$OUT.want"
  cmp -s "$OUT" "$OUT.want" || fail "standard output $(od -c "$OUT" | head -5), expected $(od -c "$OUT.want" | head -5)"
}
# expect_output_same FILE: standard output holds exactly the bytes of FILE.
expect_output_same() {
  cmp -s "$OUT" "$1" || fail "standard output differs from $1: $(od -c "$OUT" | head -5)"
}

expect_bytes() {  # expect_bytes FILE FORMAT
  printf -- "$2" >"$OUT.want"
  [ -f "$1" ] || { fail "$1 is missing"; return; }
  cmp -s "$1" "$OUT.want" || fail "$1 differs: $(od -c "$1" | head -5)"
}

# How the system says that a file is not there: POSIX's words, Wine's, Windows'.
# shellcheck disable=SC2034  # read by the cases
NOT_FOUND='(No such file or directory|File not found|The system cannot find the file specified)'

# What the note on a binary file says it likely is, as a pattern.
# shellcheck disable=SC2034  # read by the cases
BINARY_NOTE="likely a program saved in QuickBASIC's binary form; save it as text to format it"

# Programs used by many cases: as people leave them, and as veltfmt lays them out.
# shellcheck disable=SC2034  # read by the cases
UNTIDY='SUB Show (N)\r\nFOR I = 1 TO N\r\nPRINT I   \r\n    NEXT\r\nEND SUB\r\n'
# shellcheck disable=SC2034  # read by the cases
TIDY='SUB Show (N)\r\n  FOR I = 1 TO N\r\n    PRINT I\r\n  NEXT\r\nEND SUB\r\n'
# shellcheck disable=SC2034  # read by the cases
UNTIDY_LF='DO\n\tx = x + 1\nLOOP UNTIL x > 9\n'
# shellcheck disable=SC2034  # read by the cases
TIDY_LF='DO\n  x = x + 1\nLOOP UNTIL x > 9\n'

# The help, once, for the cases that depend on what this build has.
VELTFMT_HELP="$SCRATCH/help"
$RUNNER "$VELTFMT" --help >"$VELTFMT_HELP.txt" 2>/dev/null </dev/null
printf '#!/bin/sh\ncat %q\n' "$VELTFMT_HELP.txt" >"$VELTFMT_HELP"
chmod +x "$VELTFMT_HELP"

for file in "$(dirname "$0")"/cases_*.sh; do
  # shellcheck source=/dev/null
  source "$file"
done

finish_run
