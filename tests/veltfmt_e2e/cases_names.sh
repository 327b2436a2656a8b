# Names as data: quoted where they could break a line or reach the terminal.

# make_odd_names: untidy programs under names with a blank, an escape, a newline, a double
# quote, a backslash and UTF-8, one tidy, and a binary one named with an escape.
make_odd_names() {
  local name
  for name in 'a b.bas' $'b\033[31m.bas' $'c\nd.bas' 'e"f.bas' 'g\h.bas' $'z\303\251.bas'; do
    printf "$UNTIDY" >"$name"
  done
  printf "$TIDY" >plain.bas
  printf '\374\000BIN' >$'bin\033.bas'
}

odd_names_are_quoted() {
  make_odd_names
  cat >want <<'NAMES'
./a b.bas
"./b\033[31m.bas"
"./c\nd.bas"
"./e\"f.bas"
"./g\\h.bas"
./zé.bas
NAMES
  fmt -c .
  expect_status 2  # the binary file
  expect_output_same want
  expect_error_lines 1
  expect_errors '^"\./bin\\033\.bas": binary file, not changed$'
  fmt -l $'gone\n.bas' 'a b.bas'
  expect_status 2
  expect_output 'a b.bas\n'
  expect_error_lines 1
  expect_errors '^"gone\\n\.bas": no such file or directory$'
  finish
}
run_posix_case "-l, -c and messages quote names with control bytes, quotes, backslashes" odd_names_are_quoted

