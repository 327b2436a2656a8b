# shellcheck shell=bash
# The command line: standard input, each option, usage errors, messages and exit codes.

help_and_version() {
  fmt --help
  expect_status 0
  expect_no_errors
  grep -q '^Usage: veltfmt \[OPTION\]\.\.\. \[PATH\]\.\.\.' "$OUT" || fail "no usage line"
  for option in --write --list --diff --check --null --indent --tabs --separators --flat-procedures \
    --strict --jobs --stdin-filename --help --version; do
    grep -q -- "$option" "$OUT" || fail "--help says nothing of $option"
  done
  grep -q 'comes from \.editorconfig files:' "$OUT" || fail "--help does not say .editorconfig files are read"
  for property in indent_style indent_size veltfmt_labels veltfmt_continuation veltfmt_separators \
    veltfmt_flat_procedures; do
    grep -qw -- "$property" "$OUT" || fail "--help says nothing of the .editorconfig property $property"
  done
  fmt --version
  expect_status 0
  grep -Eq '^veltfmt [0-9]+\.[0-9]+\.[0-9]+$' "$OUT" || fail "version: $(cat "$OUT")"
  finish
}
run_case "--help and --version" help_and_version

usage_errors() {
  printf "$UNTIDY" >a.bas
  local arguments
  while IFS='|' read -r arguments message; do
    # shellcheck disable=SC2086
    fmt $arguments
    expect_status 2
    expect_output ''
    expect_error_lines 2
    expect_errors "^veltfmt: $message\$"
    expect_errors "^Try 'veltfmt --help' for more information\.\$"
  done <<'CASES'
-x a.bas|invalid option -- 'x'
--frobnicate a.bas|unrecognized option '--frobnicate'
-i 17 a.bas|invalid indent '17': give a number from 0 to 16
--indent=x a.bas|invalid indent 'x': give a number from 0 to 16
-i|option '-i' requires an argument
-j 0 a.bas|invalid number of jobs '0': give a number from 1 to 1024
-w|--write needs files: standard input cannot be rewritten
-w a.bas -|--write needs files: standard input cannot be rewritten
-w -c a.bas|--write and --check cannot be given together
-w -d a.bas|--write and --diff cannot be given together
--write=yes a.bas|option '--write' doesn't allow an argument
CASES
  expect_bytes a.bas "$UNTIDY"
  finish
}
run_case "usage errors: exit 2, the error and a one-line hint" usage_errors

standard_input_to_standard_output() {
  printf "$UNTIDY" >in
  fmt_from in
  expect_status 0
  expect_output "$TIDY"
  expect_no_errors
  fmt_from in -
  expect_output "$TIDY"
  printf "$TIDY" >in
  fmt_from in
  expect_status 0
  expect_output "$TIDY"
  : >in
  fmt_from in
  expect_status 0
  expect_output ''
  printf "$UNTIDY_LF" >in
  fmt_from in -l
  expect_status 0
  expect_output '<standard input>\n'
  fmt_from in -c --stdin-filename src/loop.bas
  expect_status 1
  expect_output 'src/loop.bas\n'
  fmt_from in -d --stdin-filename loop.bas
  expect_status 0
  expect_output '--- loop.bas\n+++ loop.bas\n@@ -1,3 +1,3 @@\n DO\n-\tx = x + 1\n+  x = x + 1\n LOOP UNTIL x > 9\n'
  expect_entries in
  finish
}
run_case "standard input: -, no path, -l, -c, -d, --stdin-filename" standard_input_to_standard_output

# typed ARG...: veltfmt run with ARGs on a terminal of its own (script's), where a program is
# typed and ended with Ctrl-D; what the terminal showed goes to "screen", without CRs.
typed() {
  local command
  printf -v command '%q ' "$VELTFMT" "$@"
  printf 'FOR I = 1 TO 2\nPRINT I\nNEXT\n\004' |
    timeout 60 script -qec "$command" /dev/null >"$OUT" 2>"$OUT.err"
  STATUS=$?
  tr -d '\r' <"$OUT" >screen
}

# `veltfmt` alone at a terminal says where it reads from and how to end it, then reads on.
typed_at_the_terminal() {
  needs_tool script
  local note='veltfmt: reading a program from standard input, the terminal; end it with'
  note+=' Ctrl-D at the start of a line, or name the files to format: veltfmt FILE...'
  typed
  expect_status 0
  grep -qF -- "$note" screen || fail "no note on the terminal: $(head -c 400 screen)"
  grep -qx '  PRINT I' screen || fail "no laid-out program on the terminal: $(head -c 400 screen)"
  typed -  # named, standard input needs no word
  expect_status 0
  ! grep -q 'reading a program' screen || fail "a note for a named standard input: $(cat screen)"
  grep -qx '  PRINT I' screen || fail "no laid-out program after -: $(head -c 400 screen)"
  finish
}
run_posix_case "veltfmt alone at a terminal: a note on how to end the input, then the layout" \
  typed_at_the_terminal

messages_name_the_file_and_line() {
  printf 'PRINT 1\nNEXT\nWHILE X\n' >in
  fmt_from in --stdin-filename prog.bas
  expect_status 0
  expect_output 'PRINT 1\nNEXT\nWHILE X\n'
  expect_error_lines 2
  expect_errors '^prog\.bas:2: NEXT without FOR$'
  expect_errors '^prog\.bas:3: WHILE is never closed$'
  fmt_from in
  expect_errors '^<standard input>:2: NEXT without FOR$'
  finish
}
run_case "messages: FILE:LINE: message on standard error" messages_name_the_file_and_line

layout_options() {
  printf 'SUB A\nPRINT 1\nEND SUB\n' >a.bas
  fmt a.bas
  expect_output 'SUB A\n  PRINT 1\nEND SUB\n'
  fmt -i 4 a.bas
  expect_output 'SUB A\n    PRINT 1\nEND SUB\n'
  fmt --indent=0 a.bas
  expect_output 'SUB A\nPRINT 1\nEND SUB\n'
  fmt -i16 a.bas
  expect_output 'SUB A\n                PRINT 1\nEND SUB\n'
  fmt -t a.bas
  expect_output 'SUB A\n\tPRINT 1\nEND SUB\n'
  fmt -t -i 3 a.bas
  expect_output 'SUB A\n   PRINT 1\nEND SUB\n'
  fmt -i 3 --tabs a.bas
  expect_output 'SUB A\n\tPRINT 1\nEND SUB\n'
  fmt --flat-procedures a.bas
  expect_output 'SUB A\nPRINT 1\nEND SUB\n'
  fmt -s a.bas
  expect_output "'----\nSUB A\n'----\n  PRINT 1\nEND SUB\n"
  cp "$OUT" once
  fmt -s once
  expect_output_same once  # a second run changes nothing
  expect_no_errors
  expect_bytes a.bas 'SUB A\nPRINT 1\nEND SUB\n'  # printing never writes
  finish
}
run_case "-i, -t (the last wins), -s, --flat-procedures" layout_options

strict_warnings_are_errors() {
  printf 'FOR I = 1 TO 3\n PRINT I\n' >open.bas
  printf "$UNTIDY" >good.bas
  cp open.bas original
  fmt --strict open.bas good.bas
  expect_status 2
  expect_output "$TIDY"  # the file with warnings prints nothing
  expect_errors '^open\.bas:1: FOR is never closed$'
  expect_errors '^open\.bas: not changed'
  fmt --strict -w open.bas good.bas
  expect_status 2
  expect_same open.bas original
  expect_bytes good.bas "$TIDY"
  fmt -w open.bas
  expect_status 0  # warnings alone are no error
  expect_bytes open.bas 'FOR I = 1 TO 3\n  PRINT I\n'
  fmt_from original --strict
  expect_status 2
  expect_output_same original  # an editor's buffer is never emptied
  finish
}
run_case "--strict: a file with warnings is not changed, exit 2, standard input copied" strict_warnings_are_errors

# Each on/off option takes =true or =false; the last given counts.
on_off_options_switched_off() {
  printf 'SUB A\nFOR I = 1 TO 3\nPRINT I\n' >open.bas
  fmt -t -s --flat-procedures --strict --tabs=false --sep=false --flat-procedures=false \
    --strict=false open.bas
  expect_status 0
  expect_output 'SUB A\n  FOR I = 1 TO 3\n    PRINT I\n'
  fmt --tabs=true --separators=true --strict=true open.bas
  expect_status 2
  expect_errors '^open\.bas: not changed'
  fmt --tabs=yes open.bas
  expect_status 2
  expect_errors "^veltfmt: invalid value 'yes' for --tabs: give true or false$"
  finish
}
run_case "--tabs, --separators, --flat-procedures and --strict switched off with =false" on_off_options_switched_off

# A program saved by QuickBASIC in its binary form (it begins with FC 00) beside a text one.
binary_saves_are_skipped() {
  mkdir tree
  printf '\374\000\001\002PRINT\r\n' >tree/SAVED.BAS
  cp tree/SAVED.BAS original
  printf "$UNTIDY" >tree/good.bas
  local mode
  for mode in '' -l -c -d -w; do
    # shellcheck disable=SC2086
    fmt $mode tree/SAVED.BAS
    expect_status 0
    expect_output ''
    expect_error_lines 1
    expect_errors "^tree/SAVED\.BAS: binary file, skipped: $BINARY_NOTE\$"
  done
  fmt --check tree
  expect_status 1  # good.bas, not the binary file
  expect_output 'tree/good.bas\n'
  expect_errors "^tree/SAVED\.BAS: binary file, skipped: $BINARY_NOTE\$"
  fmt tree
  expect_status 0
  expect_output "$TIDY"  # the binary file's bytes are not printed
  fmt -w tree
  expect_status 0
  expect_bytes tree/good.bas "$TIDY"
  fmt --check tree
  expect_status 0
  expect_output ''
  expect_error_lines 1
  expect_errors "^tree/SAVED\.BAS: binary file, skipped: $BINARY_NOTE\$"
  expect_same tree/SAVED.BAS original
  # An editor's filter: the bytes come back as they were, and the status says nothing was done.
  fmt_from original
  expect_status 2
  expect_output_same original
  expect_errors "^<standard input>: binary file, not changed: $BINARY_NOTE\$"
  fmt_from original --check
  expect_status 2
  expect_output ''
  expect_entries tree original
  finish
}
run_case "binary saves: skipped with a note, status unchanged; standard input copied, exit 2" binary_saves_are_skipped

list_check_and_exit_codes() {
  printf "$UNTIDY" >b.bas
  printf "$TIDY" >a.bas
  printf "$UNTIDY_LF" >c.BI
  fmt -l a.bas b.bas c.BI
  expect_status 0
  expect_output 'b.bas\nc.BI\n'
  fmt -c a.bas b.bas c.BI
  expect_status 1
  expect_output 'b.bas\nc.BI\n'
  expect_no_errors
  fmt -c a.bas
  expect_status 0
  expect_output ''
  fmt --check b.bas missing.bas a.bas
  expect_status 2  # an error outweighs a change
  expect_output 'b.bas\n'
  expect_errors "^missing\\.bas: $NOT_FOUND\$"
  fmt -l -d b.bas
  expect_status 0
  expect_output 'b.bas\n--- b.bas\n+++ b.bas\n@@ -1,5 +1,5 @@\n SUB Show (N)\r\n-FOR I = 1 TO N\r\n-PRINT I   \r\n-    NEXT\r\n+  FOR I = 1 TO N\r\n+    PRINT I\r\n+  NEXT\r\n END SUB\r\n'
  expect_bytes b.bas "$UNTIDY"
  finish
}
run_case "-l, -c, -l -d and the exit codes 0, 1 and 2" list_check_and_exit_codes

named_files_whatever_their_extension() {
  printf "$UNTIDY_LF" >loop.txt
  printf "$UNTIDY_LF" >LOOP
  fmt loop.txt LOOP
  expect_status 0
  expect_output "$TIDY_LF$TIDY_LF"
  mkdir dir.bas
  fmt -l dir.bas
  expect_status 0
  expect_output ''
  finish
}
run_case "a named file is formatted whatever its extension" named_files_whatever_their_extension

unreadable_file_among_good_ones() {
  printf "$UNTIDY" >a.bas
  printf "$UNTIDY" >c.bas
  fmt -l a.bas gone.bas c.bas
  expect_status 2
  expect_output 'a.bas\nc.bas\n'
  expect_errors "^gone\\.bas: $NOT_FOUND\$"
  fmt -w a.bas gone.bas c.bas
  expect_status 2
  expect_bytes a.bas "$TIDY"
  expect_bytes c.bas "$TIDY"
  expect_entries a.bas c.bas
  finish
}
run_case "a missing file among good ones: reported, the others done, exit 2" unreadable_file_among_good_ones

permission_denied_among_good_ones() {
  needs_root
  needs_tool setpriv
  chmod 755 "$SCRATCH"
  chmod 1777 .
  printf "$UNTIDY" >a.bas
  printf "$UNTIDY" >secret.bas
  printf "$UNTIDY" >z.bas
  mkdir closed && printf "$UNTIDY" >closed/x.bas
  chmod 600 secret.bas
  chmod 700 closed
  setpriv --reuid=1234 --regid=1234 --clear-groups "$VELTFMT" -l . >"$OUT" 2>"$OUT.err" </dev/null
  STATUS=$?
  expect_status 2
  expect_output './a.bas\n./z.bas\n'
  expect_errors '^\./secret\.bas: cannot read: Permission denied$'
  expect_errors '^\./closed: cannot list the directory: Permission denied$'
  finish
}
run_posix_case "an unreadable file and directory among good ones: exit 2" permission_denied_among_good_ones

standard_output_refused() {
  [ -w /dev/full ] || skip "no /dev/full"
  printf "$UNTIDY" >a.bas
  "$VELTFMT" a.bas >/dev/full 2>"$OUT.err" </dev/null
  # shellcheck disable=SC2034  # read by expect_status
  STATUS=$?
  expect_status 2
  expect_errors '^veltfmt: standard output: No space left on device$'
  expect_error_lines 1
  finish
}
run_posix_case "a standard output that refuses the result: exit 2" standard_output_refused

failures_in_the_systems_words() {
  local long
  long=$(printf 'x%.0s' $(seq 1 300))
  fmt "$long.bas"
  expect_status 2
  expect_errors "^$long\\.bas: File name too long$"
  finish
}
run_posix_case "a failure is told in the system's words" failures_in_the_systems_words
