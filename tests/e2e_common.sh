# shellcheck shell=bash
# What both end-to-end runners share: the case runner with its counts, skipping, and the checks
# of exit status, standard error and files. A runner sets SCRATCH, ONLY, HOST_KIND and
# OUT_SUFFIX (the name of a case's output file beside its directory), sources this, sources its
# cases, then calls `finish_run`.

passed=0
failed=0
skipped=0
case_failed=0
CASE_DIR=
OUT=
# shellcheck disable=SC2034  # read by the runners' expect_status
STATUS=

fail() {
  printf '  %s\n' "$*" >&2
  case_failed=1
}

# skip REASON: ends the case as one that cannot run here.
skip() {
  printf '  skipped: %s\n' "$*" >&2
  exit 77
}
# A sanitizer build's leak check cannot work under strace: it is left off there.
untraced_leaks() { echo "${ASAN_OPTIONS:-}${ASAN_OPTIONS:+:}detect_leaks=0"; }

# wait_for_call CALL: waits until the strace output "trace" shows CALL entered; fails the case
# after five seconds without it.
wait_for_call() {
  local tries=0
  until grep -q "$1(" trace 2>/dev/null; do
    tries=$((tries + 1))
    [ "$tries" -lt 1000 ] || { fail "$1 was never called"; return 1; }
    sleep 0.005
  done
}

# hold_write_lock FILE: holds the write lock on FILE that another run of velt or veltfmt takes,
# until `release_write_lock`.
hold_write_lock() {
  rm -f "$OUT.held" "$OUT.release"
  python3 - "$1" "$OUT" <<'PY' &
import fcntl, os, struct, sys, time
descriptor = os.open(sys.argv[1], os.O_RDWR)
fcntl.fcntl(descriptor, fcntl.F_OFD_SETLK, struct.pack("hhqqi", fcntl.F_WRLCK, 0, 0, 0, 0))
open(sys.argv[2] + ".held", "w").close()
while not os.path.exists(sys.argv[2] + ".release"):
    time.sleep(0.01)
PY
  LOCK_HOLDER=$!
  until [ -e "$OUT.held" ]; do sleep 0.01; done
}
release_write_lock() {
  : >"$OUT.release"
  wait "$LOCK_HOLDER"
}

needs_root() { [ "$(id -u)" = 0 ] || skip "needs root"; }
needs_tool() { command -v "$1" >/dev/null 2>&1 || skip "needs $1, which is not installed"; }

# expect_errors REGEX: standard error matches the extended regular expression.
expect_errors() {
  grep -Eq -- "$1" "$OUT.err" || fail "standard error does not match /$1/: $(head -c 300 "$OUT.err")"
}
expect_no_errors() { [ ! -s "$OUT.err" ] || fail "standard error: $(head -c 300 "$OUT.err")"; }

# expect_same FILE REFERENCE
expect_same() {
  [ -f "$1" ] || { fail "$1 is missing"; return; }
  cmp -s "$1" "$2" || fail "$1 differs from $2: $(cmp "$1" "$2" 2>&1)"
}

# expect_entries NAME...: the case directory holds exactly these entries, hidden ones too.
expect_entries() {
  local got want
  got=$(find . -mindepth 1 -maxdepth 1 -printf '%P\n' | LC_ALL=C sort | tr '\n' ' ')
  want=$(printf '%s\n' "$@" | LC_ALL=C sort | tr '\n' ' ')
  [ "$got" = "$want" ] || fail "entries: $got expected: $want"
}

forget_case() {
  chmod -R u+w "$CASE_DIR" 2>/dev/null
  rm -rf "$CASE_DIR" "$OUT" "$OUT".*
}

# run_case NAME FUNCTION: runs FUNCTION in a subshell in a fresh directory of its own; its exit
# status is that of its checks (`finish`), or 77 where it cannot run here.
run_case() {
  local name=$1 function=$2
  if [ -n "$ONLY" ] && ! [[ $name =~ $ONLY ]]; then return; fi
  CASE_DIR="$SCRATCH/$function"
  OUT="$SCRATCH/$function.$OUT_SUFFIX"
  mkdir -p "$CASE_DIR"
  case_failed=0
  (cd "$CASE_DIR" && umask 022 && "$function")
  case_failed=$?
  if [ "$case_failed" = 77 ]; then
    skipped=$((skipped + 1))
    printf 'skip %s\n' "$name"
    forget_case
  elif [ "$case_failed" = 0 ]; then
    passed=$((passed + 1))
    forget_case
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

finish() { return "$case_failed"; }

# The counts, and the runner's status: 1 when a case failed, 125 (CTest's skip) when none failed
# and some could not run here, else 0.
finish_run() {
  printf '%d passed, %d failed, %d skipped\n' "$passed" "$failed" "$skipped"
  [ "$failed" = 0 ] || exit 1
  rm -rf "$SCRATCH"
  [ "$skipped" = 0 ] || exit 125
  exit 0
}
