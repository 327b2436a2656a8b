# shellcheck shell=bash
# Memory: a file of any size is rewritten in the same few megabytes, and a file that cannot be
# formatted in the memory there is fails alone.

# The address space the runs below may take, in KiB: half of the large program's size.
ADDRESS_SPACE_KIB=1500000

# fmt_limited ARG...: fmt with the address space limited to ADDRESS_SPACE_KIB.
fmt_limited() {
  (ulimit -v "$ADDRESS_SPACE_KIB" && exec $RUNNER "$VELTFMT" "$@") >"$OUT" 2>"$OUT.err" </dev/null
  STATUS=$?
}

# needs_limited_runs: veltfmt runs with its address space limited (a sanitizer's build does not).
needs_limited_runs() {
  # The subshell waits for it (no exec after the last command), and its report of a crash
  # goes nowhere either.
  (ulimit -v "$ADDRESS_SPACE_KIB" && "$VELTFMT" --version >/dev/null 2>&1; exit) 2>/dev/null ||
    skip "veltfmt does not run with its address space limited here"
}

# needs_free_space GIB: the case directory's file system has that much room.
needs_free_space() {
  local free_kib
  free_kib=$(df -Pk . | awk 'NR == 2 { print $4 }')
  [ "${free_kib:-0}" -ge $(($1 * 1024 * 1024)) ] || skip "needs $1 GiB free on the disk"
}

small_files_beside() {
  printf "$UNTIDY" >a.bas
  printf "$TIDY" >b.bas
  printf "$UNTIDY_LF" >c.bas
}
expect_small_files_tidy() {
  expect_bytes a.bas "$TIDY"
  expect_bytes b.bas "$TIDY"
  expect_bytes c.bas "$TIDY_LF"
}

a_program_twice_the_address_space() {
  needs_tool python3
  needs_limited_runs
  needs_free_space 8
  python3 "$SOURCE_DIR/bench/generate.py" 3000000000 big.bas
  python3 "$SOURCE_DIR/bench/generate.py" 20000000 start.bas
  small_files_beside
  fmt_limited -w -l a.bas big.bas b.bas c.bas
  expect_status 0
  expect_no_errors
  expect_output 'a.bas\nbig.bas\nc.bas\n'
  expect_small_files_tidy
  expect_entries a.bas b.bas big.bas c.bas start.bas
  # Whole procedures repeat: the first megabyte is laid out as the smaller program's is, and
  # nothing anywhere is left to change.
  fmt -w start.bas
  cmp -s -n 1000000 big.bas start.bas || fail "big.bas begins otherwise than start.bas"
  fmt_limited -c big.bas
  expect_status 0
  expect_output ''
  finish
}
run_posix_case "-w on a program of 3 GB in an address space of 1.5 GB, with other files" a_program_twice_the_address_space

a_line_larger_than_the_address_space() {
  needs_limited_runs
  needs_free_space 3
  { printf 'PRINT  \n  PRINT "'; head -c 1600000000 /dev/zero | tr '\0' x; printf '"\n'; } >huge.bas
  local before jobs
  before=$(stat -c '%i %s %Y' huge.bas)
  for jobs in 1 4; do
    small_files_beside
    fmt_limited -w -j "$jobs" a.bas huge.bas b.bas c.bas
    expect_status 2
    expect_errors '^huge\.bas: not changed: out of memory$'
    expect_error_lines 1
    expect_small_files_tidy
    [ "$(stat -c '%i %s %Y' huge.bas)" = "$before" ] || fail "huge.bas was changed (-j $jobs)"
    expect_entries a.bas b.bas c.bas huge.bas  # its temporary file removed
  done
  small_files_beside
  fmt_limited -c a.bas huge.bas c.bas
  expect_status 2
  expect_output 'a.bas\nc.bas\n'
  expect_errors '^huge\.bas: not changed: out of memory$'
  (ulimit -v "$ADDRESS_SPACE_KIB" && exec $RUNNER "$VELTFMT") <huge.bas >"$OUT" 2>"$OUT.err"
  STATUS=$?
  expect_status 2
  expect_errors '^<standard input>: not changed: out of memory$'
  finish
}
run_posix_case "a file with a line of 1.6 GB fails alone, its temporary removed" a_line_larger_than_the_address_space

many_jobs_in_a_small_address_space() {
  needs_tool python3
  needs_limited_runs
  needs_free_space 1
  local i unformatted=0
  mkdir tree
  python3 "$SOURCE_DIR/bench/generate.py" 50000000 tree/big.bas
  for i in $(seq 1 100); do printf "$UNTIDY" >"tree/p$i.bas"; done
  # 64 jobs, each with its threads' stacks and its own heap, need more than there is: the jobs
  # that cannot be had are done without, and a file that finds no memory is named.
  fmt_limited -w -j 64 tree
  [ "$STATUS" = 0 ] || [ "$STATUS" = 2 ] || fail "exit status $STATUS: $(head -c 300 "$OUT.err")"
  for i in $(seq 1 100); do
    cmp -s "tree/p$i.bas" <(printf "$TIDY") && continue
    unformatted=$((unformatted + 1))
    expect_bytes "tree/p$i.bas" "$UNTIDY"
    expect_errors "^tree/p$i\\.bas: not changed: out of memory\$"
  done
  [ "$(grep -vc ': not changed: out of memory$' "$OUT.err")" = 0 ] ||
    fail "other messages: $(grep -v ': not changed: out of memory$' "$OUT.err" | head -3)"
  [ "$unformatted" -lt 100 ] || fail "no file was formatted"
  [ -z "$(find tree -name '.*')" ] || fail "temporary files left: $(find tree -name '.*')"
  finish
}
run_posix_case "-j 64 in a small address space: no file is lost, each left is named" many_jobs_in_a_small_address_space
