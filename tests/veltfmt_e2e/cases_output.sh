# shellcheck shell=bash
# A standard output that is closed, full or cut short: exit 2, said once in the system's words,
# or for a reader that went away on purpose, not said at all.

closed_standard_output() {
  printf "$UNTIDY" >a.bas
  printf "$TIDY" >tidy.bas
  $RUNNER "$VELTFMT" a.bas >&- 2>"$OUT.err" </dev/null
  STATUS=$?
  expect_status 2
  expect_error_lines 1
  expect_errors '^veltfmt: standard output: Bad file descriptor$'
  $RUNNER "$VELTFMT" --help >&- 2>"$OUT.err" </dev/null
  STATUS=$?
  expect_status 2
  expect_errors '^veltfmt: standard output: Bad file descriptor$'
  $RUNNER "$VELTFMT" -c tidy.bas >&- 2>"$OUT.err" </dev/null
  STATUS=$?
  expect_status 0  # nothing to print, nothing lost
  expect_no_errors
  $RUNNER "$VELTFMT" -w a.bas >&- 2>"$OUT.err" </dev/null
  STATUS=$?
  expect_status 0
  expect_bytes a.bas "$TIDY"
  finish
}
run_posix_case "a closed standard output: exit 2 and the system's words" closed_standard_output

# make_wide N: N untidy programs whose diffs, together, are far larger than a pipe holds.
make_wide() {
  local i
  mkdir -p wide
  for i in $(seq 1 "$1"); do
    { printf "$UNTIDY"; printf 'PRINT %04000d\r\n' "$i"; printf "$UNTIDY"; } >"wide/p$i.bas"
  done
}

diff_into_a_pipe_cut_short() {
  needs_tool head
  make_wide 300
  $RUNNER "$VELTFMT" -d -j 4 wide 2>"$OUT.err" </dev/null | head -1 >"$OUT"
  STATUS=${PIPESTATUS[0]}
  expect_status 2
  expect_output '--- wide/p1.bas\n'
  expect_no_errors
  finish
}
run_posix_case "-d | head -1: veltfmt stops without a word, exit 2" diff_into_a_pipe_cut_short

write_into_a_pipe_no_one_reads() {
  make_wide 200
  cp -r wide expected
  "$VELTFMT" -w expected >/dev/null 2>&1 </dev/null
  mkfifo pipe
  # The only reader of the pipe is closed before veltfmt starts: every write it makes fails.
  # shellcheck disable=SC2094  # one FIFO opened twice on purpose, and no pipeline
  exec 3<>pipe 4>pipe 3<&-
  $RUNNER "$VELTFMT" -w -l -j 8 wide >&4 2>"$OUT.err" </dev/null
  # shellcheck disable=SC2034  # read by expect_status
  STATUS=$?
  exec 4>&-
  expect_status 2
  expect_no_errors
  diff -r wide expected >/dev/null || fail "not every file was rewritten: $(diff -rq wide expected | head -3)"
  [ -z "$(find wide -name '.*')" ] || fail "temporary files left: $(find wide -name '.*' | head -3)"
  finish
}
run_posix_case "-w -l into a broken pipe: every file rewritten whole, no word, exit 2" write_into_a_pipe_no_one_reads
