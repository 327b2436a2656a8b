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
set -u
VELT=$(realpath "$1")
ONLY=${2:-}
RUNNER=${VELT_RUNNER:-}
HOST_KIND=${VELT_HOST:-posix}
SOURCE_DIR=$(cd "$(dirname "$0")/../.." && pwd)
FIXTURES=$SOURCE_DIR/tests/fixtures
EXAMPLE=$SOURCE_DIR/examples/DEMO.BAS
SCRATCH=$(mktemp -d "${TMPDIR:-/tmp}/velt-e2e.XXXXXX")
passed=0
failed=0
skipped=0
case_failed=0
CASE_DIR=
OUT=
STATUS=

fail() {
  printf '  %s\n' "$*" >&2
  case_failed=1
}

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

# skip REASON: ends the case as one that cannot run here.
skip() {
  printf '  skipped: %s\n' "$*" >&2
  exit 77
}
needs_root() { [ "$(id -u)" = 0 ] || skip "needs root"; }
needs_tool() { command -v "$1" >/dev/null 2>&1 || skip "needs $1, which is not installed"; }

# expect_errors REGEX: standard error matches the extended regular expression.
expect_errors() {
  grep -Eq -- "$1" "$OUT.err" || fail "standard error does not match /$1/: $(head -c 300 "$OUT.err")"
}

# expect_no_errors: nothing on standard error.
expect_no_errors() { [ ! -s "$OUT.err" ] || fail "standard error: $(head -c 300 "$OUT.err")"; }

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

# expect_same FILE REFERENCE
expect_same() {
  [ -f "$1" ] || { fail "$1 is missing"; return; }
  cmp -s "$1" "$2" || fail "$1 differs from $2: $(cmp "$1" "$2" 2>&1)"
}

# expect_entries NAME...: the case directory holds exactly these entries.
expect_entries() {
  local got want
  got=$(ls -A | LC_ALL=C sort | tr '\n' ' ')
  want=$(printf '%s\n' "$@" | LC_ALL=C sort | tr '\n' ' ')
  [ "$got" = "$want" ] || fail "entries: $got expected: $want"
}

expect_mode() {
  local mode
  mode=$(stat -c %a "$1")
  [ "$mode" = "$2" ] || fail "$1 has mode $mode, expected $2"
}

crlf_lines() {  # crlf_lines LINE...: the lines, each followed by CR LF
  printf '%s\r\n' "$@"
}

run_case() {
  local name=$1 function=$2
  if [ -n "$ONLY" ] && ! [[ $name =~ $ONLY ]]; then return; fi
  CASE_DIR="$SCRATCH/$function"
  OUT="$SCRATCH/$function.console"
  mkdir -p "$CASE_DIR"
  case_failed=0
  (cd "$CASE_DIR" && umask 022 && "$function")
  case_failed=$?
  if [ "$case_failed" = 77 ]; then
    skipped=$((skipped + 1))
    printf 'skip %s\n' "$name"
    chmod -R u+w "$CASE_DIR" 2>/dev/null
    rm -rf "$CASE_DIR" "$OUT" "$OUT".*
  elif [ "$case_failed" = 0 ]; then
    passed=$((passed + 1))
    chmod -R u+w "$CASE_DIR" 2>/dev/null
    rm -rf "$CASE_DIR" "$OUT" "$OUT".*
  else
    failed=$((failed + 1))
    printf 'FAIL %s (left in %s)\n' "$name" "$CASE_DIR" >&2
  fi
}

# run_posix_case NAME FUNCTION: a case that only a POSIX host can set up.
run_posix_case() {
  if [ "$HOST_KIND" != posix ]; then
    if [ -z "$ONLY" ] || [[ $1 =~ $ONLY ]]; then
      skipped=$((skipped + 1))
      printf 'skip %s (POSIX host only)\n' "$1"
    fi
    return
  fi
  run_case "$@"
}

# Each case runs in a subshell in its own directory and ends with the status of its checks.
finish() { return "$case_failed"; }

USAGE='\r\n Quick BASIC source file reformatter       velt 1.0, free software\r\n\r\n Syntax: VELT <filename> [options]\r\n\r\n Options: /I:n  use increment of n blanks for indent, default = 2\r\n\r\n Options: /S    generate comment lines before and after SUB or FUNCTION\r\n\r\n Output:        the same filename !!!\r\n'

for file in "$(dirname "$0")"/cases_*.sh; do
  # shellcheck source=/dev/null
  source "$file"
done

printf '%d passed, %d failed, %d skipped\n' "$passed" "$failed" "$skipped"
[ "$failed" = 0 ] || exit 1
rm -rf "$SCRATCH"
[ "$skipped" = 0 ] || exit 125
