# shellcheck shell=bash
# Names as data: quoted where they could break a line, reach the terminal or mislead patch, and
# written raw after -z.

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
  expect_status 1  # the binary file is skipped: the others decide
  expect_output_same want
  expect_error_lines 1
  expect_errors '^"\./bin\\033\.bas": binary file, skipped: '"$BINARY_NOTE\$"
  fmt -l $'gone\n.bas' 'a b.bas'
  expect_status 2
  expect_output 'a b.bas\n'
  expect_error_lines 1
  expect_errors '^"gone\\n\.bas": No such file or directory$'
  finish
}
run_posix_case "-l, -c and messages quote names with control bytes, quotes, backslashes" odd_names_are_quoted

null_ended_names_for_xargs() {
  needs_tool xargs
  make_odd_names
  rm $'bin\033.bas'
  fmt -l -z .
  expect_status 0
  printf './%s\0' 'a b.bas' $'b\033[31m.bas' $'c\nd.bas' 'e"f.bas' 'g\h.bas' $'z\303\251.bas' >want
  expect_output_same want
  xargs -0 "$VELTFMT" -w <"$OUT" 2>"$OUT.err" || fail "xargs -0 veltfmt -w: status $?"
  expect_no_errors
  local name
  for name in 'a b.bas' $'b\033[31m.bas' $'c\nd.bas' 'e"f.bas' 'g\h.bas' $'z\303\251.bas'; do
    expect_bytes "$name" "$TIDY"
  done
  fmt --check --null .
  expect_status 0
  expect_output ''
  finish
}
run_posix_case "-z: names end with NUL, unquoted, for xargs -0" null_ended_names_for_xargs

# A name that holds a line of a diff's header must not make patch write another file.
diff_headers_keep_patch_to_the_named_files() {
  needs_tool patch
  mkdir d
  printf 'all:\n\ttrue\n' >Makefile
  cp Makefile d/Makefile
  cp Makefile kept
  local crafted=$'d/x\n+++ Makefile\ny.bas'
  printf "$UNTIDY" >"$crafted"
  printf "$UNTIDY" >'d/a b.bas'
  printf "$UNTIDY" >$'d/tab\there.bas'
  fmt -d d
  expect_status 0
  grep -q '^--- "d/x\\n+++ Makefile\\ny\.bas"$' "$OUT" || fail "header: $(grep -a '^---' "$OUT" | head -3)"
  grep -q '^+++ "d/a b\.bas"$' "$OUT" || fail "header: $(grep -a '^+++' "$OUT" | head -3)"
  cp "$OUT" x.diff
  if patch -p0 <x.diff >patch.out 2>&1; then
    expect_bytes "$crafted" "$TIDY"
  else
    expect_bytes "$crafted" "$UNTIDY"  # refused: left alone
  fi
  expect_same Makefile kept
  expect_same d/Makefile kept
  expect_bytes 'd/a b.bas' "$TIDY"
  expect_bytes $'d/tab\there.bas' "$TIDY"
  expect_entries Makefile kept d x.diff patch.out
  finish
}
run_posix_case "-d: patch -p0 patches names with blanks and newlines, and no other file" diff_headers_keep_patch_to_the_named_files
