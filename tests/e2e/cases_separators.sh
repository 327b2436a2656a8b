# shellcheck shell=bash
# The /S option: separator lines around SUB and FUNCTION headers.

separators_second_run() {
  crlf_lines "SUB" "PRINT" "END SUB" "FOR I = 1 TO 2" "SUB Inner" "NEXT" "FUNCTION F (X)" "END FUNCTION" >DEMO.BAS
  velt DEMO /S
  expect_status 0
  expect_bytes DEMO.BAS "\r\n'--\r\nSUB\r\n'--\r\nPRINT\r\nEND SUB\r\nFOR I = 1 TO 2\r\n'----------\r\n  SUB Inner\r\n'----------\r\nNEXT\r\n'-------------\r\nFUNCTION F (X)\r\n'-------------\r\nEND FUNCTION"
  # A second run frames nothing again but the bare SUB, whose separators are too short to count;
  # the earlier separators are re-indented like any comment.
  velt DEMO/S
  expect_status 0
  expect_bytes DEMO.BAS "\r\n\r\n'--\r\n'--\r\nSUB\r\n'--\r\n'--\r\nPRINT\r\nEND SUB\r\nFOR I = 1 TO 2\r\n  '----------\r\n  SUB Inner\r\n  '----------\r\nNEXT\r\n'-------------\r\nFUNCTION F (X)\r\n'-------------\r\nEND FUNCTION"
  finish
}
run_case "second /S run over the output of a first" separators_second_run

separators_on_the_example() {
  cp "$EXAMPLE" demo.bas
  velt demo /s /i:4
  expect_status 0
  expect_console 'XXXX\r\n '
  expect_same demo.bas "$FIXTURES/DEMO.I4S.BAS"
  expect_entries demo.bas
  finish
}
run_case "the example with /S /I:4" separators_on_the_example

separator_reaches_the_limit() {
  { crlf_lines "PRINT"; printf 'SUB %0251d\r\n' 0; } >DEMO.BAS  # 255 characters with its frame
  cp DEMO.BAS original
  velt DEMO /S
  expect_status 1
  expect_console '\r\nRun stopped: Error #000303\r\n\r\n'
  expect_same DEMO.BAS original
  expect_bytes DEMO.LST '\r\nPRINT'
  finish
}
run_case "a separator meets the 303 limit first" separator_reaches_the_limit
