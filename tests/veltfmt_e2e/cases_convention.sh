# shellcheck shell=bash
# Each file keeps its own indent step and procedure bodies where nothing fixes them: from the
# command line with no options and from the server with an editor's usual request; .editorconfig
# and -i still win.

# A QB64 program in steps of 4 blanks, with CR LF; the same in tabs; and one whose procedure
# bodies are flat.
FOUR='SUB Draw (N)\r\n    FOR I = 1 TO N\r\n        SELECT CASE I\r\n            CASE 1\r\n                PRINT "one"\r\n            CASE ELSE\r\n                PRINT I\r\n        END SELECT\r\n    NEXT\r\nEND SUB\r\n\r\nFUNCTION Twice (X)\r\n    IF X > 0 THEN\r\n        Twice = 2 * X\r\n    ELSE\r\n        Twice = 0\r\n    END IF\r\nEND FUNCTION\r\n'
FLAT='SUB Draw (N)\nFOR I = 1 TO N\n    IF I > 1 THEN\n        PRINT I\n    END IF\nNEXT\nEND SUB\n\nSUB Pause\nDO\n    x = x + 1\nLOOP UNTIL x > 9\nEND SUB\n'

# write_programs: four.bas, tabs.bas and flat.bas, and each laid out in steps of 2 blanks.
write_programs() {
  printf -- "$FOUR" >four.bas
  sed 's/    /\t/g' four.bas >tabs.bas
  printf -- "$FLAT" >flat.bas
  mkdir -p at2
  sed 's/^\(\( \)*\)\1/\1/' four.bas >at2/four.bas
  cp at2/four.bas at2/tabs.bas
  sed 's/^\(\( \)*\)\1/\1/' flat.bas >at2/flat.bas
}

each_file_keeps_its_own_convention() {
  write_programs
  for file in four.bas tabs.bas flat.bas; do
    fmt "$file"
    expect_status 0
    expect_output_same "$file"
    fmt_from "$file"
    expect_output_same "$file"
    fmt --lines=2:4 "$file"
    expect_output_same "$file"
    fmt -d "$file"
    expect_output ''
  done
  fmt -c four.bas tabs.bas flat.bas
  expect_status 0
  expect_output ''
  cp four.bas kept.bas
  fmt -w kept.bas
  expect_same kept.bas four.bas
  fmt --indent=auto tabs.bas
  expect_output_same tabs.bas
  finish
}
run_case "each file keeps its own step and procedure bodies with no options" \
  each_file_keeps_its_own_convention

options_and_editorconfig_still_win() {
  write_programs
  for file in four.bas tabs.bas flat.bas; do
    fmt -i 2 "$file"
    expect_status 0
    expect_output_same "at2/$file"
  done
  fmt -c -i 2 four.bas
  expect_status 1
  fmt -t four.bas
  sed 's/    /\t/g' four.bas >want.bas
  expect_output_same want.bas
  fmt --flat-procedures four.bas
  expect_status 0
  grep -q $'^FOR I = 1 TO N\r$' "$OUT" || fail "the SUB's body is not flat: $(head -c 200 "$OUT")"
  fmt --flat-procedures=false flat.bas
  grep -q '^    FOR I = 1 TO N$' "$OUT" || fail "the SUB's body is flat: $(head -c 200 "$OUT")"
  printf 'root = true\n[*.bas]\nindent_style = space\nindent_size = 2\n' >.editorconfig
  fmt tabs.bas
  expect_output_same at2/tabs.bas
  fmt -c four.bas tabs.bas
  expect_status 1
  fmt --indent=auto tabs.bas  # the step back to the file
  expect_output_same tabs.bas
  printf 'root = true\n[*.bas]\nindent_size = unset\n' >.editorconfig
  fmt four.bas
  expect_output_same four.bas
  expect_no_errors
  finish
}
run_case "-i, -t, --flat-procedures and .editorconfig fix the step; auto and unset give it back" \
  options_and_editorconfig_still_win

# json_string FILE: the file's text as a JSON string.
json_string() {
  local text
  text=$(cat "$1" && printf x)
  text=${text%x}
  text=${text//\\/\\\\}
  text=${text//\"/\\\"}
  text=${text//$'\t'/\\t}
  text=${text//$'\r'/\\r}
  text=${text//$'\n'/\\n}
  printf '"%s"' "$text"
}

# frame JSON: one message as the server reads it.
frame() { LC_ALL=C printf 'Content-Length: %d\r\n\r\n%s' "${#1}" "$1"; }

# format_by_server FILE TAB_SIZE INSERT_SPACES [SETTINGS]: opens FILE in the server and asks
# for its formatting as an editor does, with the editor's options; the answer is in $OUT.
format_by_server() {
  local uri="file://$PWD/$1" settings=${4:-}
  {
    frame '{"jsonrpc":"2.0","id":1,"method":"initialize","params":{"capabilities":{}}}'
    frame '{"jsonrpc":"2.0","method":"initialized","params":{}}'
    if [ -n "$settings" ]; then
      frame '{"jsonrpc":"2.0","method":"workspace/didChangeConfiguration","params":{"settings":'"$settings"'}}'
    fi
    frame '{"jsonrpc":"2.0","method":"textDocument/didOpen","params":{"textDocument":{"uri":"'"$uri"'","languageId":"qbasic","version":1,"text":'"$(json_string "$1")"'}}}'
    frame '{"jsonrpc":"2.0","id":2,"method":"textDocument/formatting","params":{"textDocument":{"uri":"'"$uri"'"},"options":{"tabSize":'"$2"',"insertSpaces":'"$3"'}}}'
    frame '{"jsonrpc":"2.0","id":3,"method":"shutdown"}'
    frame '{"jsonrpc":"2.0","method":"exit"}'
  } >session.in
  fmt_from session.in --lsp
  expect_status 0
}

expect_no_edits() { grep -q '"id":2,"jsonrpc":"2.0","result":\[\]' "$OUT" || fail "$1: edits $(grep -ao '"id":2.\{0,200\}' "$OUT")"; }
expect_edits() { grep -q '"id":2,"jsonrpc":"2.0","result":\[{' "$OUT" || fail "$1: no edits $(grep -ao '"id":2.\{0,200\}' "$OUT")"; }

the_server_keeps_each_documents_convention() {
  write_programs
  # Vim's request, VS Code's, and what Neovim and Emacs send by default.
  for request in "2 true" "4 true" "8 false"; do
    for file in four.bas tabs.bas flat.bas; do
      # shellcheck disable=SC2086  # the size and the flag, as two words
      format_by_server "$file" $request
      expect_no_edits "$file with tabSize/insertSpaces $request"
    done
  done
  format_by_server four.bas 8 false '{"veltfmt":{"indent":2}}'
  expect_edits "four.bas with the setting indent 2"
  format_by_server four.bas 8 false '{"veltfmt":{"indent":null,"tabs":null}}'
  expect_no_edits "four.bas with the setting indent null"
  finish
}
run_case "the server keeps each document's step under the editor's request" \
  the_server_keeps_each_documents_convention

the_servers_editorconfig_still_wins() {
  write_programs
  printf 'root = true\n[*.bas]\nindent_size = 2\n' >.editorconfig
  format_by_server four.bas 4 true
  expect_edits "four.bas under indent_size = 2"
  printf 'root = true\n[*.bas]\nindent_size = unset\n' >.editorconfig
  format_by_server four.bas 8 false
  expect_no_edits "four.bas under indent_size = unset"
  finish
}
run_posix_case "the server's .editorconfig still fixes the step" the_servers_editorconfig_still_wins
