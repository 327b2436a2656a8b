# shellcheck shell=bash
# Vim with editors/vim/veltfmt.vim: gq and writing lay out the buffer as veltfmt does, and a
# veltfmt that is missing or fails leaves the buffer byte for byte as it was.

# vim_with COMMAND...: Vim without a vimrc or viminfo, in Ex mode without a terminal, the recipe
# sourced and file types detected, runs the Ex commands (from a script: -c takes ten at most),
# its messages kept in messages.
vim_with() {
  needs_tool vim
  {
    echo "source $EDITORS/vim/veltfmt.vim"
    echo 'filetype on'
    echo 'redir! > messages'
    printf '%s\n' "$@"
    echo 'redir END'
    echo 'qall!'
  } >script.vim
  in_editor vim -Nu NONE -i NONE -es --not-a-term -S script.vim
}

vim_gq_demo() {
  cp "$EXAMPLE" DEMO.BAS
  formatted DEMO.BAS want
  expect_changes DEMO.BAS want
  vim_with 'edit DEMO.BAS' 'normal! gggqG' 'noautocmd write! out'
  expect_status 0
  expect_same out want
  expect_same DEMO.BAS "$EXAMPLE"
  finish
}
run_case "vim: gq over the example (CRLF) gives what veltfmt prints" vim_gq_demo

vim_gq_lf() {
  printf "$UNTIDY_LF" >show.bas
  formatted show.bas want
  expect_bytes want "$TIDY_LF"
  vim_with 'edit show.bas' 'normal! gggqG' 'noautocmd write! out'
  expect_status 0
  expect_same out want
  finish
}
run_case "vim: gq over a program with LF line ends gives what veltfmt prints" vim_gq_lf

vim_write_formats() {
  printf "$UNTIDY_LF" >show.bas
  vim_with 'edit show.bas' 'write'
  expect_status 0
  expect_bytes show.bas "$TIDY_LF"
  printf "$UNTIDY_LF" >show.bas
  vim_with 'let g:veltfmt_format_on_save = 0' 'edit show.bas' 'write'
  expect_status 0
  expect_bytes show.bas "$UNTIDY_LF"
  finish
}
run_case "vim: writing lays the file out, unless format on save is off" vim_write_formats

vim_options_and_name() {
  printf "$UNTIDY_LF" >show.bas
  printf 'root = true\n[*.bas]\nindent_style = space\nindent_size = 4\n' >.editorconfig
  mkdir elsewhere
  cp show.bas elsewhere/
  formatted show.bas want
  formatted show.bas want-tabs --tabs
  expect_changes want elsewhere/show.bas
  # From elsewhere/, veltfmt finds .editorconfig only by the name Vim passes on.
  cd elsewhere || return
  vim_with 'edit ../show.bas' 'normal! gggqG' 'noautocmd write! ../out'
  expect_status 0
  cd .. || return
  expect_same out want
  vim_with "let g:veltfmt_options = ['--tabs']" 'edit show.bas' 'normal! gggqG' \
    'noautocmd write! out'
  expect_status 0
  expect_same out want-tabs
  finish
}
run_case "vim: the buffer's name reaches veltfmt, and g:veltfmt_options too" vim_options_and_name

vim_detects_any_case() {
  printf "$UNTIDY_LF" >A.BAS
  printf "$UNTIDY_LF" >B.BI
  printf "$UNTIDY_LF" >c.Bm
  printf '\044CONSOLE\nPRINT 1\n' >q.bas  # $CONSOLE: a QB64 metacommand
  printf "$UNTIDY_LF" >d.txt
  local file
  for file in A.BAS B.BI c.Bm q.bas d.txt; do
    vim_with "edit $file" 'echo "[" . &filetype . "|" . &formatexpr . "]"'
    expect_status 0
    case $file in
    q.bas) grep -q '^\[qb64|VeltfmtFormatExpr()\]$' messages || fail "$file: $(cat messages)" ;;
    d.txt) grep -q '^\[[a-z]*|\]$' messages || fail "$file: $(cat messages)" ;;
    *) grep -q '^\[basic|VeltfmtFormatExpr()\]$' messages || fail "$file: $(cat messages)" ;;
    esac
  done
  finish
}
run_case "vim: *.BAS, *.BI and *.BM in any letter case get the set-up, qb64 ones too" \
  vim_detects_any_case

vim_missing_veltfmt() {
  hide_installed_veltfmt
  cp "$EXAMPLE" DEMO.BAS
  printf "$UNTIDY_LF" >show.bas
  vim_with 'edit DEMO.BAS' 'normal! gggqG' 'noautocmd write! out' 'write' \
    'edit show.bas' 'normal! gggqG' 'write'
  expect_status 0
  expect_same out "$EXAMPLE"
  expect_same DEMO.BAS "$EXAMPLE"
  expect_bytes show.bas "$UNTIDY_LF"
  grep -q 'veltfmt: veltfmt is not installed' messages || fail "messages: $(cat messages)"
  finish
}
run_case "vim: with veltfmt not on PATH, gq and writing leave the file as it was" \
  vim_missing_veltfmt

vim_failing_veltfmt() {
  hide_installed_veltfmt
  mkdir bin
  # A veltfmt that prints something and fails: what it printed must not reach the buffer.
  printf '#!/bin/sh\necho half a program\necho broken >&2\nexit 2\n' >bin/veltfmt
  chmod +x bin/veltfmt
  # shellcheck disable=SC2034  # read by in_editor
  EDITOR_PATH=$PWD/bin:$BASE_PATH
  cp "$EXAMPLE" DEMO.BAS
  vim_with 'edit DEMO.BAS' 'normal! gggqG' 'noautocmd write! out' 'write'
  expect_status 0
  expect_same out "$EXAMPLE"
  expect_same DEMO.BAS "$EXAMPLE"
  grep -q 'veltfmt: exit status 2; the buffer is left as it is: broken' messages ||
    fail "messages: $(cat messages)"
  finish
}
run_case "vim: a veltfmt that fails leaves the buffer as it was" vim_failing_veltfmt

vim_refused_program() {
  printf "$BROKEN_LF" >broken.bas
  printf 'PRINT 1\nNEXT\n  PRINT 2\n' >warned.bas
  formatted warned.bas want
  vim_with "let g:veltfmt_options = ['--strict']" 'edit warned.bas' 'normal! gggqG' \
    'noautocmd write! out'
  expect_status 0
  expect_same out warned.bas
  grep -q 'exit status 2.*warned.bas:2: NEXT without FOR' messages ||
    fail "messages: $(cat messages)"
  # Without --strict the warning is shown and the program laid out.
  vim_with 'edit warned.bas' 'normal! gggqG' 'noautocmd write! out'
  expect_status 0
  expect_same out want
  expect_changes warned.bas want
  grep -q '^warned.bas:2: NEXT without FOR' messages || fail "messages: $(cat messages)"
  finish
}
run_case "vim: a program veltfmt refuses under --strict stays as it was" vim_refused_program

vim_binary_program() {
  printf 'PRINT 1\n\000\001  \n  x\n' >binary.bas
  cp binary.bas before
  vim_with 'edit binary.bas' 'normal! gggqG' 'write'
  expect_status 0
  expect_same binary.bas before
  finish
}
run_case "vim: a binary program (a NUL byte) is left as it was" vim_binary_program

vim_gq_some_lines() {
  printf 'DO\nIF x THEN\ny = 1\nEND IF\nLOOP\n' >lines.bas
  vim_with 'edit lines.bas' 'call cursor(2, 1)' 'normal! gq2j' 'noautocmd write! out'
  expect_status 0
  # Those lines as the whole program has them; the others as they were.
  expect_bytes out 'DO\n  IF x THEN\n    y = 1\n  END IF\nLOOP\n'
  finish
}
run_case "vim: gq over some lines lays them out as the whole program has them" vim_gq_some_lines

vim_lines_added() {
  printf 'x = 1\r\nSUB A\r\nPRINT 1\r\nEND SUB\r\nSUB B\r\nEND SUB\r\n' >subs.bas
  formatted subs.bas want --separators
  [ "$(wc -l <want)" = 10 ] || fail "veltfmt -s gave $(wc -l <want) lines, expected 10"
  vim_with "let g:veltfmt_options = ['--separators']" 'edit subs.bas' 'normal! gggqG' \
    'noautocmd write! out'
  expect_status 0
  expect_same out want
  finish
}
run_case "vim: gq where veltfmt adds separator lines gives what veltfmt prints" vim_lines_added

vim_open_and_save() {
  # Laid out as veltfmt's default has it, in 4 blanks that the file's own convention keeps,
  # and under .editorconfig.
  printf "$TIDY_LF" >show.bas
  laid_out_in_four
  vim_with 'edit show.bas' 'echo "modified " . &modified' 'write' 'edit four/four.bas' \
    'echo "modified " . &modified' 'write' 'edit FOUR.BAS' 'echo "modified " . &modified' 'write'
  expect_status 0
  expect_bytes show.bas "$TIDY_LF"
  expect_laid_out_in_four_kept
  [ "$(grep -c '^modified 0$' messages)" = 3 ] || fail "messages: $(cat messages)"
  finish
}
run_case "vim: opening and writing a laid-out program changes nothing" vim_open_and_save

vim_keeps_place() {
  many_procedures MANY.BAS
  formatted MANY.BAS want
  # Line 203 changes, line 201 (a SUB) does not.
  vim_with 'edit MANY.BAS' "call setpos(\"'a\", [0, 203, 3, 0])" \
    "call setpos(\"'b\", [0, 201, 2, 0])" 'call cursor(203, 3)' 'Veltfmt' \
    "echo 'at ' . line('.') . ' ' . line(\"'a\") . ' ' . line(\"'b\")" 'noautocmd write! out'
  expect_status 0
  expect_same out want
  grep -qx 'at 203 203 201' messages || fail "messages: $(cat messages)"
  finish
}
run_case "vim: laying out the whole file keeps the cursor's line and the marks" vim_keeps_place

# A message wider than the screen, as Vim shows it in a terminal: in full, each screen line
# ending between words.
vim_message_in_full() {
  needs_tool vim
  needs_tool tmux
  hide_installed_veltfmt
  mkdir bin
  local said='DEMO.BAS:2: NEXT without FOR, and then a rather long explanation of what went wrong'
  printf '#!/bin/sh\necho half\necho "%s" >&2\nexit 2\n' "$said" >bin/veltfmt
  chmod +x bin/veltfmt
  cp "$EXAMPLE" DEMO.BAS
  printf 'source %s\nfiletype on\n' "$EDITORS/vim/veltfmt.vim" >vimrc
  local tmux=(tmux -S "$CASE_DIR/tmux.socket") action screen word
  for action in 'gggqG' ':w Enter'; do
    "${tmux[@]}" new-session -d -x 60 -y 12 \
      "env -i HOME='$CASE_DIR/home' PATH='$PWD/bin:$BASE_PATH' TERM=xterm LANG=C.UTF-8 vim -Nu vimrc -i NONE DEMO.BAS"
    # Keys wait for the program on the screen.
    for _ in $(seq 100); do
      "${tmux[@]}" capture-pane -p 2>/dev/null | grep -q "^' DEMO.BAS" && break
      sleep 0.1
    done
    # shellcheck disable=SC2086  # the keys, as tmux names them
    "${tmux[@]}" send-keys $action
    screen=
    for _ in $(seq 100); do
      screen=$("${tmux[@]}" capture-pane -p 2>/dev/null)
      grep -q 'Press ENTER' <<<"$screen" && break
      sleep 0.1
    done
    "${tmux[@]}" kill-server 2>/dev/null
    local message
    message=$(grep -A3 '^veltfmt: exit status 2' <<<"$screen" | grep -v 'Press ENTER')
    [ -n "$message" ] || { fail "$action: no message on the screen: $screen"; continue; }
    # Every word on the screen is whole, and all are there.
    for word in $message; do
      grep -qwF -- "$word" <<<"veltfmt: exit status 2; the buffer is left as it is: $said" ||
        fail "$action: \"$word\" is cut: $message"
    done
    [ "$(tr -s ' \n' '  ' <<<"$message" | sed 's/ $//')" = \
      "veltfmt: exit status 2; the buffer is left as it is: $said" ] ||
      fail "$action: the message is not whole: $message"
  done
  expect_same DEMO.BAS "$EXAMPLE"
  finish
}
run_case "vim: a message wider than the screen is shown in full, lines broken between words" \
  vim_message_in_full
