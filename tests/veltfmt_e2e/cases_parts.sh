# shellcheck shell=bash
# Laying out parts: some lines of a file (--lines), a tree without its vendored code
# (--exclude), and a buffer not saved yet under its .editorconfig.

lines_of_a_file_and_of_standard_input() {
  printf "$UNTIDY" >p.bas
  fmt --lines=2:3 p.bas
  expect_status 0
  expect_no_errors
  expect_output 'SUB Show (N)\r\n  FOR I = 1 TO N\r\n    PRINT I\r\n    NEXT\r\nEND SUB\r\n'
  fmt --lines 4:4 --lines=1:1 p.bas
  expect_output 'SUB Show (N)\r\nFOR I = 1 TO N\r\nPRINT I   \r\n  NEXT\r\nEND SUB\r\n'
  fmt_from p.bas --lines=3:3
  expect_status 0
  expect_output 'SUB Show (N)\r\nFOR I = 1 TO N\r\n    PRINT I\r\n    NEXT\r\nEND SUB\r\n'
  fmt -c --lines=5:9 p.bas  # END SUB is laid out already
  expect_status 0
  expect_output ''
  fmt -d --lines=3:3 p.bas
  expect_output '--- p.bas\n+++ p.bas\n@@ -1,5 +1,5 @@\n SUB Show (N)\r\n FOR I = 1 TO N\r\n-PRINT I   \r\n+    PRINT I\r\n     NEXT\r\n END SUB\r\n'
  fmt -w --lines=2:2 p.bas
  expect_status 0
  expect_bytes p.bas 'SUB Show (N)\r\n  FOR I = 1 TO N\r\nPRINT I   \r\n    NEXT\r\nEND SUB\r\n'
  expect_entries p.bas
  finish
}
run_case "--lines: only those lines, on a file, standard input, -c, -d and -w" lines_of_a_file_and_of_standard_input

lines_refuse_directories_and_bad_ranges() {
  mkdir tree
  printf "$UNTIDY" >tree/a.bas
  cp tree/a.bas a.bas
  fmt -w --lines=1:2 a.bas tree
  expect_status 2
  expect_output ''
  expect_errors "^veltfmt: --lines takes files, not a directory: tree$"
  expect_bytes a.bas "$UNTIDY"  # nothing done
  expect_bytes tree/a.bas "$UNTIDY"
  for range in 0:3 5:2 x; do
    fmt --lines="$range" a.bas
    expect_status 2
    expect_errors "^veltfmt: invalid line range '$range' for --lines: give FIRST:LAST"
    expect_error_lines 2
  done
  finish
}
run_case "--lines: a directory or a bad range is a usage error, exit 2" lines_refuse_directories_and_bad_ranges

exclude_vendored_code() {
  mkdir -p proj/src/vendor/lib proj/vendor proj/gen
  for file in proj/main.bas proj/src/a.bas proj/src/vendor/lib/v.bas proj/vendor/w.bi proj/gen/t.bi; do
    printf "$UNTIDY" >"$file"
  done
  fmt -l --exclude=vendor proj
  expect_status 0
  expect_no_errors
  expect_output 'proj/gen/t.bi\nproj/main.bas\nproj/src/a.bas\n'
  fmt -l --exclude=/vendor --exclude 'gen/*.bi' proj/
  expect_output 'proj/main.bas\nproj/src/a.bas\nproj/src/vendor/lib/v.bas\n'
  (cd proj && $RUNNER "$VELTFMT" -c --exclude='src/**' . >"$OUT" 2>"$OUT.err" </dev/null)
  expect_output './gen/t.bi\n./main.bas\n./vendor/w.bi\n'
  # A path as that listing shows it, `./` and all, leaves out what it names.
  (cd proj && $RUNNER "$VELTFMT" -c --exclude=./src --exclude=./gen/t.bi --exclude=./main.bas \
    . ./main.bas >"$OUT" 2>"$OUT.err" </dev/null)
  expect_output './vendor/w.bi\n'
  fmt -w --exclude=vendor proj proj/vendor/w.bi
  expect_status 0
  expect_no_errors
  expect_bytes proj/src/a.bas "$TIDY"
  expect_bytes proj/src/vendor/lib/v.bas "$UNTIDY"
  expect_bytes proj/vendor/w.bi "$UNTIDY"  # named, and matched as given
  finish
}
run_case "--exclude: a vendored subtree left out, anchored and not" exclude_vendored_code

exclude_patterns_of_many_stars() {
  local name deep=proj stars='' directories=''
  name=$(printf 'a%.0s' $(seq 250)).bas
  mkdir proj
  printf "$UNTIDY" >"proj/$name"
  for _ in $(seq 40); do deep=$deep/d; done
  mkdir -p "$deep"
  printf "$UNTIDY" >"$deep/y.bas"
  for _ in $(seq 5); do stars="$stars*a"; done
  # A Windows command line holds at most 32,767 characters.
  local count=40000
  [ "$HOST_KIND" = posix ] || count=4000
  for _ in $(seq "$count"); do directories="$directories**/"; done
  # Each star tried at every length took about 50 times longer for each `*a`, and as long for
  # each `**/`: a guard against such a hang, not a measure of time.
  RUNNER="timeout 120 $RUNNER" fmt -l --exclude="${stars}b" --exclude="${directories}x.bas" proj
  expect_status 0
  expect_no_errors
  expect_output "proj/$name\n$deep/y.bas\n"
  RUNNER="timeout 120 $RUNNER" fmt -l --exclude="${stars}.bas" --exclude="${directories}y.bas" proj
  expect_status 0
  expect_output ''
  finish
}
run_case "--exclude: runs of stars and 40,000 **/ against long names and deep paths" exclude_patterns_of_many_stars

exclude_a_directory_that_cannot_be_read() {
  needs_root  # to act as another user, whom permissions stop
  needs_tool setpriv
  let_others_in
  mkdir -p tree/locked
  printf "$UNTIDY" >tree/a.bas
  chmod 000 tree/locked
  fmt_as_user 1234 1234 "" -l --exclude=locked tree
  expect_status 0
  expect_no_errors
  expect_output 'tree/a.bas\n'
  fmt_as_user 1234 1234 "" -l tree
  expect_status 2
  expect_errors '^tree/locked: cannot list the directory'
  finish
}
run_posix_case "--exclude: an excluded directory is not even opened" exclude_a_directory_that_cannot_be_read

editorconfig_of_a_buffer_not_saved() {
  mkdir -p proj/src
  printf 'root = true\n[*.bas]\nindent_size = 4\n' >proj/.editorconfig
  printf 'SUB A\nPRINT\nEND SUB\n' >in
  fmt_from in --stdin-filename proj/src/unsaved.bas
  expect_status 0
  expect_no_errors
  expect_output 'SUB A\n    PRINT\nEND SUB\n'
  fmt_from in --stdin-filename proj/new/dir/x.bas  # directories not made yet
  expect_output 'SUB A\n    PRINT\nEND SUB\n'
  (cd proj/src && $RUNNER "$VELTFMT" --stdin-filename ../new/y.bas <../../in >"$OUT" 2>"$OUT.err")
  expect_output 'SUB A\n    PRINT\nEND SUB\n'
  fmt_from in --stdin-filename proj/new/dir/x.txt  # the sections still count
  expect_output 'SUB A\n  PRINT\nEND SUB\n'
  expect_entries in proj
  finish
}
run_case "--stdin-filename: an unsaved name still takes its .editorconfig" editorconfig_of_a_buffer_not_saved
