# shellcheck shell=bash
# What velt says on standard error, and its exit status, for every outcome of a run; standard
# output and the files stay what the DOS rules give.

RUN_ENDS='XXXX\r\n '
stop_report() { printf '\\r\\nRun stopped: Error #%06d\\r\\n\\r\\n' "$1"; }

as_it_is() { :; }
no_source() { rm DEMO.BAS; }
directory_source() { rm DEMO.BAS && mkdir DEMO.BAS; }
directory_work_file() { mkdir DEMO.LST; }
old_work_file() { printf 'old\r\n' >DEMO.LST; }
read_only_work_file() { old_work_file && chmod 444 DEMO.LST; }
read_only_source() { chmod 444 DEMO.BAS; }
line_of_300() { crlf_lines "PRINT 1" "$(printf '%0300d' 0)" >DEMO.BAS; }
line_too_long_once_indented() {
  { crlf_lines "FOR I = 1 TO 3" "PRINT I"; printf '%0253d\r\n' 0; crlf_lines "NEXT"; } >DEMO.BAS
}
unix_line_ends() { printf 'FOR I = 1 TO 3\nPRINT I\nNEXT I\n' >DEMO.BAS; }
nul_byte() { printf 'PRINT\r\n\000\r\n' >DEMO.BAS; }

# says SETUP STATUS STDOUT STDERR ARG...: with the example as DEMO.BAS, changed by SETUP, velt
# ARG... ends with STATUS, writes exactly the bytes of the printf format STDOUT, and its standard
# error matches the extended regular expression STDERR ("" for nothing at all).
says() {
  local setup=$1 status=$2 stdout=$3 errors=$4
  shift 4
  chmod -R u+w . && rm -rf ./* && cp "$EXAMPLE" DEMO.BAS
  "$setup"
  velt "$@"
  # shellcheck disable=SC2153  # STATUS is set by velt(), status is the one expected
  [ "$STATUS" = "$status" ] || fail "$setup, velt $*: status $STATUS, expected $status"
  printf "$stdout" >"$OUT.want"
  cmp -s "$OUT" "$OUT.want" || fail "$setup, velt $*: standard output $(od -c "$OUT" | head -3)"
  if [ -z "$errors" ]; then
    [ ! -s "$OUT.err" ] || fail "$setup, velt $*: standard error $(head -c 300 "$OUT.err")"
  else
    grep -Eq -- "$errors" "$OUT.err" || fail "$setup, velt $*: standard error $(head -c 300 "$OUT.err")"
    [ "$(wc -l <"$OUT.err")" = 1 ] || fail "$setup, velt $*: not one line: $(cat "$OUT.err")"
  fi
}

every_outcome_said() {
  says as_it_is 0 "$RUN_ENDS" "" DEMO
  says as_it_is 0 "$USAGE" "" /S
  says no_source 1 '\r\nSource file DEMO.BAS not found !' "" DEMO
  says directory_source 1 '\r\nSource file DEMO.BAS not found !' "" DEMO
  says directory_work_file 1 '\r\n ' \
    '^velt: DEMO\.LST cannot be created \(.+\); DEMO\.BAS was left as it is$' DEMO
  says old_work_file 0 "$RUN_ENDS" '^velt: the existing DEMO\.LST was replaced by the work file$' DEMO
  says read_only_source 1 "$RUN_ENDS$(stop_report 5)" \
    '^velt: DEMO\.BAS is read-only, or not yours to replace \(.+, error 5\); it was left as it is, and DEMO\.LST holds the re-indented text$' DEMO
  says line_of_300 1 "$(stop_report 303)" \
    '^velt: line 2 is longer than 254 characters \(error 303\); DEMO\.BAS was left as it is, and DEMO\.LST holds what was re-indented before it$' DEMO
  says line_too_long_once_indented 1 "$(stop_report 303)" \
    '^velt: line 3 would be longer than 254 characters once indented \(error 303\); DEMO\.BAS was left as it is, and DEMO\.LST holds what was re-indented before it$' DEMO
  says unix_line_ends 1 "$(stop_report 13)" \
    "^velt: DEMO\.BAS has Unix \(LF\) line ends \(error 13\), which would run its lines together; it was left as it is\. Convert it first: unix2dos 'DEMO\.BAS'" DEMO
  says nul_byte 1 "$(stop_report 13)" '^velt: DEMO\.BAS holds a NUL byte \(error 13\)' DEMO
  says as_it_is 0 "$RUN_ENDS" '^velt: /I:x is not a step from 0 to 9; the step is 0$' DEMO /I:x
  says as_it_is 0 "$RUN_ENDS" '^velt: /I:10 is read as /I:1 \(one digit\)$' DEMO /I:10
  says as_it_is 0 "$RUN_ENDS" '^velt: /X is no option of velt \(/I:n, /S\); it was ignored$' DEMO /X
  says as_it_is 1 '\r\nSource file DEMO -I .BAS not found !' \
    '^velt: -i 4: velt takes its options the DOS way \(/I:n, /S\), after the name, and took the name DEMO -I \.BAS from this line; type instead: velt DEMO /I:4$' DEMO -i 4
  says as_it_is 1 '\r\nSource file T --INDE.BAS not found !' \
    'type instead: velt T /I:4 /S$' T --indent=4 -s
  finish
}
run_case "every outcome has its status, and its line on standard error where it needs one" every_outcome_said

# The two that only a POSIX host can set up: permission bits, and a name that is a Unix path.
posix_outcomes_said() {
  says read_only_work_file 1 '\r\n ' \
    '^velt: DEMO\.LST cannot be created \(.+\); DEMO\.BAS was left as it is$' DEMO
  mkdir -p ../elsewhere && cp "$EXAMPLE" ../elsewhere/prog.bas
  says as_it_is 2 '' "is there, but velt reads names the DOS way" ../elsewhere/prog.bas
  rm -rf ../elsewhere
  finish
}
run_posix_case "a read-only old work file, and a Unix path: status 1 and 2" posix_outcomes_said

source_refused_for_reading() {
  cp "$EXAMPLE" DEMO.BAS
  if [ "$(id -u)" = 0 ]; then
    needs_tool setpriv
    open_the_case_directory
    chmod 600 DEMO.BAS
    as_user 1234 1234
  else
    chmod 000 DEMO.BAS
    velt DEMO
  fi
  expect_status 1
  expect_console ''
  expect_errors '^velt: DEMO\.BAS cannot be read \(Permission denied\); nothing was changed$'
  chmod 644 DEMO.BAS
  expect_same DEMO.BAS "$EXAMPLE"
  expect_entries DEMO.BAS
  finish
}
run_posix_case "a source you may not read: status 1, and why" source_refused_for_reading
