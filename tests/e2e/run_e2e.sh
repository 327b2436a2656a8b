#!/usr/bin/env bash
# End-to-end tests: runs the built velt in a fresh scratch directory for each case and compares
# exact bytes of the console output, the files left behind and the exit status.
#
#   run_e2e.sh PATH/TO/velt [NAME_REGEX]
#
# A failing case prints its name and reason, and its directory is kept for a look. A case that
# cannot run here (it needs root, or a tool that is missing) says so and counts as skipped; when
# any was skipped and none failed, the runner exits with 125, CTest's code for a skipped test.
# For the Windows build: VELT_RUNNER=wine VELT_HOST=windows run_e2e.sh PATH/TO/velt.exe runs every
# case through Wine, with the same expectations; the cases that only a POSIX host can set up
# (links, permission bits, a full file system, signals, closed descriptors) are skipped there.
# shellcheck disable=SC2317  # the helpers here are called from the cases sourced at the end
set -u
VELT=$(realpath "$1")
ONLY=${2:-}
RUNNER=${VELT_RUNNER:-}
HOST_KIND=${VELT_HOST:-posix}
SOURCE_DIR=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck disable=SC2034  # read by the cases
FIXTURES=$SOURCE_DIR/tests/fixtures
# shellcheck disable=SC2034  # read by the cases
EXAMPLE=$SOURCE_DIR/examples/DEMO.BAS
SCRATCH=$(mktemp -d "${TMPDIR:-/tmp}/velt-e2e.XXXXXX")
OUT_SUFFIX=console
# shellcheck source=../e2e_common.sh
source "$SOURCE_DIR/tests/e2e_common.sh"

# Runs velt with the given arguments in the case directory, standard input closed.
velt() {
  $RUNNER "$VELT" "$@" >"$OUT" 2>"$OUT.err" <&-
  STATUS=$?
}

# on_posix COMMAND...: a check that only a POSIX host can make (permission bits, say).
on_posix() {
  [ "$HOST_KIND" = posix ] || return 0
  "$@"
}

expect_status() { [ "$STATUS" = "$1" ] || fail "exit status $STATUS, expected $1"; }

# expect_console FORMAT: the console output equals the bytes printf makes of FORMAT.
expect_console() {
  printf "$1" >"$OUT.want"
  cmp -s "$OUT" "$OUT.want" || fail "console output $(od -c "$OUT" | head -3), expected $(od -c "$OUT.want" | head -3)"
}

# expect_console_ending FORMAT: the console output ends with the bytes of FORMAT.
expect_console_ending() {
  printf "$1" >"$OUT.want"
  cmp -s <(tail -c "$(stat -c %s "$OUT.want")" "$OUT") "$OUT.want" || fail "console output ends $(tail -c 40 "$OUT" | od -c | head -3)"
}

# expect_bytes FILE FORMAT: FILE holds exactly the bytes printf makes of FORMAT.
expect_bytes() {
  printf "$2" >"$OUT.want"
  [ -f "$1" ] || { fail "$1 is missing"; return; }
  cmp -s "$1" "$OUT.want" || fail "$1 differs: $(cmp "$1" "$OUT.want" 2>&1)"
}

expect_mode() {
  local mode
  mode=$(stat -c %a "$1")
  [ "$mode" = "$2" ] || fail "$1 has mode $mode, expected $2"
}

crlf_lines() {  # crlf_lines LINE...: the lines, each followed by CR LF
  printf '%s\r\n' "$@"
}

# shellcheck disable=SC2034  # read by the cases
USAGE='\r\n Quick BASIC source file reformatter       velt 1.0, free software\r\n\r\n Syntax: VELT <filename> [options]\r\n\r\n Options: /I:n  use increment of n blanks for indent, default = 2\r\n\r\n Options: /S    generate comment lines before and after SUB or FUNCTION\r\n\r\n Output:        the same filename !!!\r\n'

for file in "$(dirname "$0")"/cases_*.sh; do
  # shellcheck source=/dev/null
  source "$file"
done

finish_run
