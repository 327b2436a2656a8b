# shellcheck shell=bash
# Faults and bad input: the source is never lost or damaged, and every byte is what the rules give.

MODEL="$SOURCE_DIR/tests/e2e/model.py"

# A source of about `size` bytes in many nested blocks, and the result of a clean run on it.
make_big_source() {
  python3 "$MODEL" generate basic "$2" 300000 piece
  local copies=$(( ($1 + 299999) / 300000 ))
  for _ in $(seq 1 "$copies"); do cat piece; done >DEMO.BAS
  rm piece
  cp DEMO.BAS original
  mkdir clean && cp DEMO.BAS clean/ && (cd clean && "$VELT" DEMO >/dev/null) && mv clean/DEMO.BAS result && rmdir clean
}

# expect_full_disk_report REASON: status 1, the report of error 39, and standard error with the
# system's REASON (or the DOS words where the writing thread's failure has none).
expect_full_disk_report() {
  expect_status 1
  expect_console_ending '\r\nRun stopped: Error #000039\r\n\r\n'
  expect_errors "^velt: DEMO\.LST could not be written \(($1|disk full), error 39\); DEMO\.BAS was left as it is, and DEMO\.LST holds what was re-indented before it\$"
}

# expect_prefix FILE WHOLE: FILE holds the first bytes of WHOLE, and not all of them.
expect_partial() {
  local size
  size=$(stat -c %s "$1")
  [ "$size" -lt "$(stat -c %s "$2")" ] || fail "$1 is not shorter than $2"
  cmp -s "$1" <(head -c "$size" "$2") || fail "$1 is not the start of $2"
}

full_disk_by_size_limit() {
  make_big_source 300000 11
  (ulimit -f 64; "$VELT" DEMO >"$OUT" 2>"$OUT.err" <&-)
  STATUS=$?
  expect_full_disk_report "File too large"
  expect_same DEMO.BAS original
  expect_partial DEMO.LST result
  finish
}
run_posix_case "full disk (file size limit): error 39, source untouched" full_disk_by_size_limit

full_disk_by_small_file_system() {
  make_big_source 300000 12
  mkdir small
  mount -t tmpfs -o size=400k tmpfs small 2>/dev/null ||
    skip "cannot mount a small tmpfs here (needs root); the size-limit case covers it"
  cp DEMO.BAS small/
  (cd small && "$VELT" DEMO >"$OUT" 2>"$OUT.err" <&-)
  STATUS=$?
  cp small/DEMO.BAS small/DEMO.LST . 2>/dev/null
  umount small
  expect_full_disk_report "No space left on device"
  expect_same DEMO.BAS original
  expect_partial DEMO.LST result
  finish
}
run_posix_case "full disk (small tmpfs): error 39, source untouched" full_disk_by_small_file_system

killed_at_random_points() {
  make_big_source 20000000 13
  local start end span delay i
  start=$(date +%s%N)
  cp original DEMO.BAS && "$VELT" DEMO >/dev/null
  end=$(date +%s%N)
  span=$(( (end - start) / 1000 + 1 ))  # microseconds
  RANDOM=4242
  for i in $(seq 1 12); do
    cp original DEMO.BAS
    rm -f DEMO.LST
    delay=$(( (RANDOM * 32768 + RANDOM) % span ))
    "$VELT" DEMO >/dev/null <&- &
    local pid=$!
    sleep "$(printf '0.%06d' "$delay")"
    kill -9 "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    if [ -f DEMO.BAS ]; then
      cmp -s DEMO.BAS original || cmp -s DEMO.BAS result || fail "kill $i after ${delay}us: DEMO.BAS damaged"
    else
      fail "kill $i after ${delay}us: DEMO.BAS gone"
    fi
  done
  finish
}
run_posix_case "killed at random points: the source is never lost" killed_at_random_points

# differential KIND SEED SIZE STEP SEPARATORS: velt leaves what the rules give.
differential() {
  local options=("/I:$4")
  [ "$5" = 1 ] && options+=(/S)
  python3 "$MODEL" generate "$1" "$2" "$3" DEMO.BAS
  python3 "$MODEL" expect DEMO.BAS "$4" "$5" "$CASE_DIR.want"
  velt DEMO "${options[@]}"
  expect_status "$(cat "$CASE_DIR.want/status")"
  cmp -s "$OUT" "$CASE_DIR.want/console" || fail "$1 $2: console $(cmp "$OUT" "$CASE_DIR.want/console")"
  expect_same DEMO.BAS "$CASE_DIR.want/DEMO.BAS"
  if [ -f "$CASE_DIR.want/DEMO.LST" ]; then
    expect_same DEMO.LST "$CASE_DIR.want/DEMO.LST"
  else
    [ -e DEMO.LST ] && fail "$1 $2: DEMO.LST left behind"
  fi
  rm -rf "$CASE_DIR.want" DEMO.LST
}

bad_input() {
  differential random 1 100000 2 1
  differential random 2 2000 9 0
  differential nul 0 1000000 2 0
  differential ctrl-z 0 4096 2 0
  differential one-line 0 1000000 2 1
  differential blank-line 3 1000000 4 0
  finish
}
run_case "binary and degenerate files end as the rules say" bad_input

keyword_soup() {
  local seed
  for seed in 1 2 3 4 5 6; do
    differential basic "$seed" 300000 $(( seed % 10 )) $(( seed % 2 ))
  done
  finish
}
run_case "keyword soup of every block form, all settings" keyword_soup

standard_descriptors() {
  cp "$EXAMPLE" DEMO.BAS
  python3 - "$VELT" <<'PY' || fail "run with a pipe whose reader is gone"
import os, subprocess, sys
read_end, write_end = os.pipe()
os.close(read_end)
status = subprocess.run([sys.argv[1], "DEMO"], stdout=write_end, stdin=subprocess.DEVNULL).returncode
sys.exit(status)
PY
  expect_same DEMO.BAS "$FIXTURES/DEMO.I2.BAS"
  # Read-only with every standard descriptor closed: status 1, the work file holds the result
  # and not a byte of console text.
  cp "$EXAMPLE" DEMO.BAS
  chmod 444 DEMO.BAS
  "$VELT" DEMO <&- >&- 2>&-
  # shellcheck disable=SC2034  # read by expect_status
  STATUS=$?
  expect_status 1
  expect_same DEMO.BAS "$EXAMPLE"
  expect_same DEMO.LST "$FIXTURES/DEMO.I2.BAS"
  finish
}
run_posix_case "closed descriptors and a gone reader change nothing" standard_descriptors
