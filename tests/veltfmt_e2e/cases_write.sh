# shellcheck shell=bash
# -w: only files that change are written, each whole, with what the file had kept, and a file
# someone else has or changes is left alone.

write_only_what_changes() {
  printf "$UNTIDY" >changes.bas
  printf "$TIDY" >stays.bas
  printf "$UNTIDY_LF" >lf.bas
  touch -d '2001-02-03 04:05:06' changes.bas stays.bas lf.bas
  fmt -w -l changes.bas stays.bas lf.bas
  expect_status 0
  expect_output 'changes.bas\nlf.bas\n'  # -l with -w: what was rewritten
  expect_no_errors
  expect_bytes changes.bas "$TIDY"
  expect_bytes stays.bas "$TIDY"
  expect_bytes lf.bas "$TIDY_LF"
  [ "$(date -r stays.bas +%Y)" = 2001 ] || fail "stays.bas was touched: $(date -r stays.bas)"
  [ "$(date -r changes.bas +%Y)" != 2001 ] || fail "changes.bas keeps its old time"
  expect_entries changes.bas stays.bas lf.bas
  fmt -w changes.bas stays.bas lf.bas
  expect_status 0
  expect_output ''
  finish
}
run_case "-w writes only the files that change; the others keep their time" write_only_what_changes

mode_owner_and_attributes_kept() {
  printf "$UNTIDY" >a.bas
  chmod 640 a.bas
  fmt -w a.bas
  expect_status 0
  [ "$(stat -c %a a.bas)" = 640 ] || fail "mode $(stat -c %a a.bas)"
  needs_root
  needs_tool setfacl
  needs_tool setfattr
  printf "$UNTIDY" >a.bas
  chown 1234:1235 a.bas
  chmod 664 a.bas
  setfacl -m u:1236:--- -m g:1237:r a.bas || skip "no access lists on this file system"
  setfattr -n user.note -v kept a.bas || skip "no extended attributes on this file system"
  getfacl -cp a.bas >acl.before 2>/dev/null
  fmt -w a.bas
  expect_status 0
  expect_bytes a.bas "$TIDY"
  [ "$(stat -c '%u:%g' a.bas)" = 1234:1235 ] || fail "a.bas belongs to $(stat -c '%u:%g' a.bas)"
  getfacl -cp a.bas 2>/dev/null | cmp -s - acl.before || fail "ACL changed: $(getfacl -cp a.bas 2>&1)"
  [ "$(getfattr --only-values -n user.note a.bas 2>/dev/null)" = kept ] || fail "user.note lost"
  finish
}
run_posix_case "-w keeps the mode, owner, group, access list and extended attributes" mode_owner_and_attributes_kept

a_file_the_user_may_not_write() {
  printf "$UNTIDY" >locked.bas
  printf "$UNTIDY" >free.bas
  chmod 444 locked.bas
  fmt -w locked.bas free.bas
  expect_status 2
  expect_errors '^locked\.bas: not writable by this user; not changed$'
  expect_bytes locked.bas "$UNTIDY"
  expect_bytes free.bas "$TIDY"
  expect_entries locked.bas free.bas
  finish
}
run_posix_case "-w refuses a file the user may not write" a_file_the_user_may_not_write

another_users_file_is_refused() {
  needs_root
  needs_tool setpriv
  chmod 755 "$SCRATCH"
  chmod 1777 .
  printf "$UNTIDY" >theirs.bas
  setpriv --reuid=1234 --regid=1234 --clear-groups "$VELTFMT" -w theirs.bas >"$OUT" 2>"$OUT.err" </dev/null
  STATUS=$?
  expect_status 2
  expect_errors '^theirs\.bas: not writable by this user; not changed$'
  expect_bytes theirs.bas "$UNTIDY"
  [ "$(stat -c %u theirs.bas)" = 0 ] || fail "theirs.bas now belongs to $(stat -c %u theirs.bas)"
  expect_entries theirs.bas
  finish
}
run_posix_case "-w refuses another user's file in a directory anyone may write" another_users_file_is_refused

symbolic_link_argument() {
  mkdir real
  printf "$UNTIDY" >real/target.bas
  ln -s real/target.bas link.bas
  fmt -w link.bas
  expect_status 0
  [ -L link.bas ] || fail "link.bas is no longer a symbolic link"
  [ "$(readlink link.bas)" = real/target.bas ] || fail "link.bas leads to $(readlink link.bas)"
  expect_bytes real/target.bas "$TIDY"
  [ "$(ls -A real)" = target.bas ] || fail "real holds $(ls -A real)"
  expect_entries link.bas real
  finish
}
run_posix_case "-w on a symbolic link rewrites its target and the link stays" symbolic_link_argument

hard_links_are_not_parted() {
  printf "$UNTIDY" >one.bas
  ln one.bas two.bas
  printf "$UNTIDY" >single.bas
  fmt -w one.bas single.bas
  expect_status 2
  expect_errors '^one\.bas: has 2 hard links; not changed'
  expect_bytes one.bas "$UNTIDY"
  [ "$(stat -c %h one.bas)" = 2 ] || fail "one.bas has $(stat -c %h one.bas) links"
  expect_bytes single.bas "$TIDY"
  fmt -w two.bas  # a file that would not change is no error, linked or not
  expect_status 2
  printf "$TIDY" >three.bas
  ln three.bas four.bas
  fmt -w three.bas
  expect_status 0
  finish
}
run_posix_case "-w leaves a file with more than one hard link, and says so" hard_links_are_not_parted

# A run whose syncs are held back one second each, so that what another program does once the
# temporary file is there happens, every time, before the rename.
change_while_held() {
  needs_tool strace
  strace -f -o /dev/null true 2>/dev/null || skip "strace cannot trace here"
  ASAN_OPTIONS=$(untraced_leaks) strace -f -o /dev/null -e trace=fsync,syncfs,fdatasync \
    -e inject=fsync,syncfs,fdatasync:delay_enter=1000000 "$VELTFMT" -w a.bas b.bas \
    >"$OUT" 2>"$OUT.err" </dev/null &
  local pid=$! tries=0
  until compgen -G '.a.bas.*' >/dev/null; do
    tries=$((tries + 1))
    [ "$tries" -lt 500 ] || { fail "no temporary file appeared"; break; }
    sleep 0.01
  done
  "$1"
  wait "$pid"
  STATUS=$?
}
save_as_an_editor_does() { printf 'PRINT "saved"\r\n' >saved && cp saved copy && mv copy a.bas; }
append_a_line() { printf 'PRINT "appended"\r\n' >>a.bas && cp a.bas saved; }

a_file_changed_during_the_run() {
  local change
  for change in save_as_an_editor_does append_a_line; do
    printf "$UNTIDY" >a.bas
    printf "$UNTIDY" >b.bas
    change_while_held "$change"
    expect_status 2
    expect_errors '^a\.bas: changed by another program while being formatted; left as it is$'
    expect_same a.bas saved
    expect_bytes b.bas "$TIDY"
    expect_entries a.bas b.bas saved
    rm -f saved
  done
  finish
}
run_posix_case "a file changed or replaced during the run is left as the other program made it" a_file_changed_during_the_run

many_files_one_sync() {
  needs_tool strace
  strace -f -o /dev/null true 2>/dev/null || skip "strace cannot trace here"
  local i
  mkdir -p one two three
  for i in $(seq 1 30); do printf "$UNTIDY" >"one/p$i.bas"; printf "$UNTIDY" >"two/p$i.bas"; done
  printf "$UNTIDY" >three/p.bas
  ASAN_OPTIONS=$(untraced_leaks) strace -f -o trace \
    -e trace=fsync,fdatasync,syncfs,rename,renameat,renameat2 \
    "$VELTFMT" -w -j 4 one two three >"$OUT" 2>"$OUT.err" </dev/null
  # shellcheck disable=SC2034  # read by expect_status
  STATUS=$?
  expect_status 0
  [ "$(grep -c 'syncfs(' trace)" = 1 ] || fail "syncfs calls: $(grep -c 'syncfs(' trace)"
  [ "$(grep -c 'fsync(' trace)" = 3 ] || fail "fsync calls (one a directory): $(grep -c 'fsync(' trace)"
  # Each new version swaps names with its file, whose old version is then removed.
  [ "$(grep -c 'renameat2(' trace)" = 61 ] || fail "exchanges: $(grep -c 'renameat2(' trace)"
  # The sync of all the data comes before the first rename, the directories' after the last.
  grep -E 'syncfs\(|rename|fsync\(' trace | sed -E 's/.*(syncfs|rename|fsync).*/\1/' | uniq |
    tr '\n' ' ' >order
  [ "$(cat order)" = "syncfs rename fsync " ] || fail "order: $(cat order)"
  for i in 1 30; do expect_bytes "two/p$i.bas" "$TIDY"; done
  [ -z "$(find . -name '.p*')" ] || fail "temporary files left: $(find . -name '.p*')"
  finish
}
run_posix_case "-w on many files: one syncfs, the renames, one sync per directory" many_files_one_sync

editorconfig_indentation() {
  mkdir -p proj/tabbed
  printf 'root = true\n[*.bas]\nindent_size = 4\n[tabbed/*]\nindent_style = tab\n' >proj/.editorconfig
  printf 'SUB A\nPRINT\nEND SUB\n' >proj/a.bas
  cp proj/a.bas proj/tabbed/t.bas
  cp proj/a.bas proj/a.txt
  fmt proj/a.bas proj/tabbed/t.bas proj/a.txt
  expect_status 0
  expect_output 'SUB A\n    PRINT\nEND SUB\nSUB A\n\tPRINT\nEND SUB\nSUB A\n  PRINT\nEND SUB\n'
  fmt -i 1 proj/a.bas
  expect_output 'SUB A\n PRINT\nEND SUB\n'  # -i wins over .editorconfig
  fmt -t proj/a.bas
  expect_output 'SUB A\n\tPRINT\nEND SUB\n'
  fmt_from proj/a.bas --stdin-filename proj/tabbed/new.bas
  expect_output 'SUB A\n\tPRINT\nEND SUB\n'
  fmt_from proj/a.bas
  expect_output 'SUB A\n  PRINT\nEND SUB\n'  # no name: no lookup
  finish
}
run_case ".editorconfig: indent_size and indent_style, unless -i or -t" editorconfig_indentation

# veltfmt's own properties, in a section that matches upper-case names too (globs are
# case-sensitive). The programs hold no label and no continued line, so that their layout does
# not depend on where those go.
editorconfig_own_properties() {
  mkdir -p proj/plain proj/odd
  printf '%s\n' 'root = true' '[*.{bas,BAS,bi,BI,bm,BM}]' 'indent_size = 4' \
    'veltfmt_labels = block' 'veltfmt_continuation = indent' 'veltfmt_separators = true' \
    'veltfmt_flat_procedures = true' '[plain/*]' 'veltfmt_separators = false' \
    'veltfmt_flat_procedures = false' '[odd/*]' 'veltfmt_labels = Sideways' \
    'veltfmt_separators = yes' >proj/.editorconfig
  printf 'SUB A\nFOR I = 1 TO 2\nPRINT I\nNEXT\nEND SUB\n' >proj/PROG.BAS
  cp proj/PROG.BAS proj/plain/p.bas
  cp proj/PROG.BAS proj/odd/o.bas
  fmt proj/PROG.BAS
  expect_status 0
  expect_no_errors
  expect_output "'----\nSUB A\n'----\nFOR I = 1 TO 2\n    PRINT I\nNEXT\nEND SUB\n"
  fmt -i 1 proj/PROG.BAS  # the command line wins, option by option
  expect_output "'----\nSUB A\n'----\nFOR I = 1 TO 2\n PRINT I\nNEXT\nEND SUB\n"
  fmt proj/plain/p.bas
  expect_output 'SUB A\n    FOR I = 1 TO 2\n        PRINT I\n    NEXT\nEND SUB\n'
  fmt -s --flat-procedures proj/plain/p.bas
  expect_output "'----\nSUB A\n'----\nFOR I = 1 TO 2\n    PRINT I\nNEXT\nEND SUB\n"
  fmt_from proj/PROG.BAS --stdin-filename proj/plain/new.bas --labels=left --continuation=keep
  expect_status 0
  expect_no_errors
  expect_output 'SUB A\n    FOR I = 1 TO 2\n        PRINT I\n    NEXT\nEND SUB\n'
  # A value a property does not take: said on standard error with its file and line, once in
  # the run, and the default used.
  cp proj/odd/o.bas proj/odd/p.bas
  fmt proj/odd/o.bas proj/odd/p.bas
  expect_status 0
  expect_error_lines 2
  expect_errors '^proj/\.editorconfig:12: veltfmt_labels = Sideways is not as-written, left or block; as-written used$'
  expect_errors '^proj/\.editorconfig:13: veltfmt_separators = yes is not true or false; false used$'
  fmt proj/odd/o.bas
  expect_output 'SUB A\nFOR I = 1 TO 2\n    PRINT I\nNEXT\nEND SUB\n'
  fmt --labels=left proj/odd/o.bas  # a property the command line overrides is not looked at
  expect_error_lines 1
  expect_errors 'veltfmt_separators = yes'
  finish
}
run_case ".editorconfig: veltfmt_* properties, the command line wins, unknown values warned of" editorconfig_own_properties

# What an .editorconfig switches on, the command line switches off.
editorconfig_switched_off_by_the_command_line() {
  mkdir -p proj
  printf '%s\n' 'root = true' '[*.bas]' 'indent_style = tab' 'indent_size = 3' \
    'veltfmt_separators = true' 'veltfmt_flat_procedures = true' >proj/.editorconfig
  printf 'SUB A\nPRINT\nEND SUB\n' >proj/a.bas
  fmt proj/a.bas
  expect_output "'----\nSUB A\n'----\nPRINT\nEND SUB\n"
  fmt --tabs=false --separators=false --flat-procedures=false proj/a.bas
  expect_status 0
  expect_no_errors
  expect_output 'SUB A\n   PRINT\nEND SUB\n'
  finish
}
run_case ".editorconfig: =false on the command line switches its on/off properties off" editorconfig_switched_off_by_the_command_line

# Two workers on one file would each find the other's lock: a file is taken on once. Links are
# made only where the host is POSIX.
one_file_named_twice_is_done_once() {
  local names=(d.bas d.bas ./d.bas) entries=(d.bas)
  if [ "$HOST_KIND" = posix ]; then
    ln -s d.bas link.bas
    names+=(link.bas)
    entries+=(link.bas)
  fi
  for _ in $(seq 1 30); do
    printf "$UNTIDY" >d.bas
    fmt -w -l -j 8 "${names[@]}"
    expect_status 0
    expect_output 'd.bas\n'
    expect_no_errors
    expect_bytes d.bas "$TIDY"
    expect_entries "${entries[@]}"
    # shellcheck disable=SC2154  # set by run_case and fail in e2e_common.sh
    [ "$case_failed" = 0 ] || break
  done
  if [ "$HOST_KIND" = posix ]; then
    [ -L link.bas ] || fail "link.bas is no longer a symbolic link"
    printf "$UNTIDY" >d.bas
    fmt -l -j 8 link.bas d.bas
    expect_output 'link.bas\n'  # the first name wins
  fi
  finish
}
run_case "-w -j 8 on a file named twice and through a link, 30 runs: once, no error" one_file_named_twice_is_done_once
