# shellcheck shell=bash
# The re-indenting run: command line, messages, files.

usage_without_a_name() {
  cp "$EXAMPLE" DEMO.BAS
  for tail in "" "/S DEMO" ".BAS"; do
    # shellcheck disable=SC2086
    velt $tail
    expect_status 0
    expect_console "$USAGE"
  done
  expect_same DEMO.BAS "$EXAMPLE"
  finish
}
run_case "usage screen when no name is given" usage_without_a_name

missing_source() {
  velt DEMO
  expect_status 1
  expect_console '\r\nSource file DEMO.BAS not found !'
  expect_no_errors
  : >"*.BAS"
  velt '*'
  expect_status 1
  expect_console '\r\nSource file *.BAS not found !'
  mkdir DEMO.BAS
  velt DEMO
  expect_status 1
  expect_console '\r\nSource file DEMO.BAS not found !'
  expect_entries "*.BAS" DEMO.BAS
  finish
}
run_case "missing source, wildcard, directory named DEMO.BAS" missing_source

hidden_source_is_missing() {
  mkdir SRC
  cp "$EXAMPLE" SRC/.BAS
  velt "SRC\\"
  expect_console '\r\nSource file SRC\\.BAS not found !'
  finish
}
run_case "a hidden file is not found" hidden_source_is_missing

example_reindented() {
  cp "$EXAMPLE" DEMO.BAS
  velt DEMO.BAS
  expect_status 0
  expect_console 'XXXX\r\n '
  expect_no_errors
  expect_same DEMO.BAS "$FIXTURES/DEMO.I2.BAS"
  expect_entries DEMO.BAS
  cp "$EXAMPLE" DEMO.BAS
  velt demo.txt /I:3
  expect_same DEMO.BAS "$FIXTURES/DEMO.I3.BAS"
  finish
}
run_case "the example, with /I:2 and /I:3" example_reindented

thirty_lines() {
  for i in $(seq 1 30); do printf '   PRINT %d  \r\n' "$i"; done >DEMO.BAS
  velt DEMO
  expect_status 0
  expect_console 'XX\r\n '
  expect_bytes DEMO.BAS "$(for i in $(seq 1 30); do printf '\\r\\nPRINT %d' "$i"; done)"
  finish
}
run_case "30 lines: two progress marks" thirty_lines

empty_source() {
  : >DEMO.BAS
  velt DEMO
  expect_status 0
  expect_console '\r\nSorry, read error has been detected\r\n '
  expect_bytes DEMO.BAS ''
  expect_entries DEMO.BAS
  finish
}
run_case "empty source" empty_source

lower_case_source_keeps_its_name() {
  crlf_lines "SUB A" "FOR I = 1 TO 2" "PRINT I" "NEXT" "END SUB" >demo.bas
  chmod 600 demo.bas
  velt DEMO
  expect_status 0
  expect_bytes demo.bas '\r\nSUB A\r\nFOR I = 1 TO 2\r\n  PRINT I\r\nNEXT\r\nEND SUB'
  expect_entries demo.bas
  on_posix expect_mode demo.bas 600
  finish
}
run_case "lower-case demo.bas keeps its name and mode" lower_case_source_keeps_its_name

name_with_blank() {
  crlf_lines "WHILE X" "X = 0" "WEND" >"DEMO X.BAS"
  crlf_lines "PRINT" >DEMO.BAS
  velt DEMO X
  expect_bytes "DEMO X.BAS" '\r\nWHILE X\r\n  X = 0\r\nWEND'
  expect_bytes DEMO.BAS 'PRINT\r\n'
  finish
}
run_case "a blank inside a name" name_with_blank

path_inside_a_directory() {
  mkdir Src
  crlf_lines "  PRINT" >Src/demo.bas
  velt 'SRC\DEMO'
  expect_status 0
  expect_bytes Src/demo.bas '\r\nPRINT'
  [ "$(ls -A Src)" = demo.bas ] || fail "Src holds $(ls -A Src)"
  finish
}
run_case "a path inside a directory, letter case as it comes" path_inside_a_directory

# There are no drive letters on a POSIX host: C: is a directory like any other.
path_with_directories() {
  mkdir -p c:/Src
  crlf_lines "  PRINT" >c:/Src/d.bas
  velt 'C:\SRC\DEMO'
  expect_status 0
  expect_bytes c:/Src/d.bas '\r\nPRINT'
  [ "$(ls -A c:/Src)" = d.bas ] || fail "c:/Src holds $(ls -A c:/Src)"
  finish
}
run_posix_case "a path with directories, C: among them" path_with_directories

existing_work_file() {
  cp "$EXAMPLE" DEMO.BAS
  printf 'old work file\r\n' >DEMO.LST
  velt DEMO
  expect_status 0
  expect_errors '^velt: the existing DEMO\.LST was replaced by the work file$'
  expect_same DEMO.BAS "$FIXTURES/DEMO.I2.BAS"
  expect_entries DEMO.BAS
  finish
}
run_case "an existing DEMO.LST is replaced" existing_work_file

work_file_cannot_be_created() {
  cp "$EXAMPLE" DEMO.BAS
  mkdir DEMO.LST
  velt DEMO
  expect_status 1
  expect_console '\r\n '
  expect_errors 'DEMO\.LST cannot be created'
  expect_same DEMO.BAS "$EXAMPLE"
  expect_entries DEMO.BAS DEMO.LST
  finish
}
run_case "a directory named DEMO.LST: the work file cannot be created" work_file_cannot_be_created

hard_linked_work_file() {
  cp "$EXAMPLE" DEMO.BAS
  ln DEMO.BAS DEMO.LST
  velt DEMO
  expect_status 0
  expect_console 'XXXX\r\n '
  expect_same DEMO.BAS "$FIXTURES/DEMO.I2.BAS"
  expect_entries DEMO.BAS
  finish
}
run_posix_case "DEMO.LST a hard link to DEMO.BAS" hard_linked_work_file

symlinked_work_file() {
  cp "$EXAMPLE" DEMO.BAS
  printf 'keep me\r\n' >OTHER.TXT
  ln -s OTHER.TXT DEMO.LST
  velt DEMO
  expect_status 0
  expect_same DEMO.BAS "$FIXTURES/DEMO.I2.BAS"
  expect_bytes OTHER.TXT 'keep me\r\n'
  expect_entries DEMO.BAS OTHER.TXT
  finish
}
run_posix_case "DEMO.LST a symbolic link to another file" symlinked_work_file

read_only_source() {
  cp "$EXAMPLE" DEMO.BAS
  chmod 444 DEMO.BAS
  velt DEMO
  expect_status 1
  expect_console 'XXXX\r\n \r\nRun stopped: Error #000005\r\n\r\n'
  expect_same DEMO.BAS "$EXAMPLE"
  expect_same DEMO.LST "$FIXTURES/DEMO.I2.BAS"
  on_posix expect_mode DEMO.BAS 444
  on_posix expect_mode DEMO.LST 644
  finish
}
run_case "read-only source: error 5, source unchanged, result in the work file" read_only_source

over_long_line() {
  # 253 characters at level 2 make a line of 255
  { crlf_lines "FOR I = 1 TO 3" "PRINT I"; printf '%0253d\r\n' 0; crlf_lines "NEXT"; } >DEMO.BAS
  cp DEMO.BAS original
  velt DEMO
  expect_status 1
  expect_console '\r\nRun stopped: Error #000303\r\n\r\n'
  expect_same DEMO.BAS original
  expect_bytes DEMO.LST '\r\nFOR I = 1 TO 3\r\n  PRINT I'
  finish
}
run_case "over-long line: 303, source untouched, lines before in the work file" over_long_line

console_that_refuses_output() {
  cp "$EXAMPLE" DEMO.BAS
  "$VELT" DEMO >/dev/full <&-
  STATUS=$?
  expect_status 0
  expect_same DEMO.BAS "$FIXTURES/DEMO.I2.BAS"
  cp "$EXAMPLE" DEMO.BAS
  "$VELT" DEMO <&- >&- 2>&-
  # shellcheck disable=SC2034  # read by expect_status
  STATUS=$?
  expect_status 0
  expect_same DEMO.BAS "$FIXTURES/DEMO.I2.BAS"
  expect_entries DEMO.BAS
  finish
}
run_posix_case "output to /dev/full or closed still re-indents" console_that_refuses_output

control_bytes_in_the_name() {
  velt $'d\x01\x1b\x7f\x07' $'\xe9/S'
  expect_console '\r\nSource file D\342\230\272\342\206\220\342\214\202\a \316\230.BAS not found !'
  finish
}
run_posix_case "control bytes in a name are shown as glyphs" control_bytes_in_the_name
