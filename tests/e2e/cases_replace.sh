# shellcheck shell=bash
# Replacing the source among other processes, signals, limits, owners and Unix text files: the
# source's name always leads to a whole file, the old text or the new, and what others did or
# may see is kept.

# expect_one_of FILE CANDIDATE...: FILE holds exactly the bytes of one of the candidate files.
expect_one_of() {
  local file=$1 candidate
  shift
  [ -f "$file" ] || { fail "$file is missing"; return; }
  for candidate in "$@"; do cmp -s "$file" "$candidate" && return; done
  fail "$file is none of $*"
}

# Two runs on the same file at once: the second run's source may be the first one's result.
two_runs_at_once() {
  local size pairs i
  for size in small big; do
    if [ "$size" = small ]; then
      cp "$EXAMPLE" DEMO.BAS && cp DEMO.BAS original && "$VELT" DEMO >/dev/null && mv DEMO.BAS result
      pairs=150
    else
      make_big_source 2000000 21
      pairs=15
    fi
    cp result DEMO.BAS && "$VELT" DEMO >/dev/null && mv DEMO.BAS result_of_result
    for i in $(seq 1 "$pairs"); do
      cp original DEMO.BAS
      rm -f DEMO.LST
      "$VELT" DEMO >/dev/null 2>&1 <&- &
      "$VELT" DEMO >/dev/null 2>&1 <&- &
      wait
      expect_one_of DEMO.BAS original result result_of_result
      # shellcheck disable=SC2154  # set by run_case and fail in e2e_common.sh
      [ "$case_failed" = 0 ] || { fail "$size file, pair $i"; break; }
    done
    rm -f original result result_of_result DEMO.BAS DEMO.LST
  done
  finish
}
run_posix_case "two runs at once never lose or damage the source" two_runs_at_once

# A run killed as it enters the first call of each kind that deletes, renames or syncs: each
# comes before the result takes the source's place, so the source stays as it was.
killed_at_each_step() {
  needs_tool strace
  make_big_source 300000 22
  printf 'old work file\r\n' >old_work
  local calls
  for calls in unlink,unlinkat fsync,fdatasync rename,renameat,renameat2; do
    cp original DEMO.BAS
    cp old_work DEMO.LST
    (strace -f -o /dev/null -e trace="$calls" -e inject="$calls:signal=KILL" "$VELT" DEMO \
      >/dev/null 2>&1 <&-; exit $?) 2>/dev/null
    STATUS=$?
    [ "$STATUS" = 137 ] || fail "not killed at $calls: status $STATUS"
    expect_same DEMO.BAS original
  done
  expect_same DEMO.LST result  # killed as it renamed: the complete result is kept
  finish
}
run_posix_case "a run killed at each delete, rename and sync leaves the source whole" killed_at_each_step

# change_during_run CHANGE: runs velt on a big source, stops it while its work file exists, lets
# CHANGE act on the source, and lets velt go on. A run that a busy machine let finish before it
# could be stopped is tried again.
change_during_run() {
  make_big_source 20000000 23
  local pid
  for _ in 1 2 3 4 5; do
    cp original DEMO.BAS
    "$VELT" DEMO >"$OUT" 2>"$OUT.err" <&- &
    pid=$!
    until [ -e DEMO.LST ]; do :; done
    kill -STOP "$pid"
    [ -e DEMO.LST ] && break
    kill -CONT "$pid"
    wait "$pid"
  done
  "$1"
  kill -CONT "$pid"
  wait "$pid"
  STATUS=$?
}

save_as_an_editor_does() { cp original saved && printf 'PRINT "saved"\r\n' >>saved && cp saved copy && mv copy DEMO.BAS; }
append_a_line() { printf 'PRINT "appended"\r\n' >>DEMO.BAS && cp DEMO.BAS saved; }

changes_during_the_run_survive() {
  local change
  for change in save_as_an_editor_does append_a_line; do
    change_during_run "$change"
    expect_status 1
    expect_console_ending '\r\nRun stopped: Error #000032\r\n\r\n'
    expect_errors '^velt: DEMO\.BAS was changed or replaced by another program during the run, or DEMO\.LST was \(error 32\); velt kept what that program left, and replaced nothing$'
    expect_same DEMO.BAS saved
    # What velt read: the old file, or with the appended line where it was read in time.
    mkdir again && cp saved again/DEMO.BAS && (cd again && "$VELT" DEMO >/dev/null)
    expect_one_of DEMO.LST result again/DEMO.BAS
    rm -rf DEMO.BAS DEMO.LST saved original result again
  done
  finish
}
run_posix_case "an editor's save or an append during the run survives: error 32" changes_during_the_run_survive

source_held_by_another_run() {
  cp "$EXAMPLE" DEMO.BAS
  hold_write_lock DEMO.BAS
  "$VELT" DEMO >"$OUT" 2>"$OUT.err" <&-
  STATUS=$?
  release_write_lock
  expect_status 0
  expect_console ''
  expect_errors 'DEMO.BAS is being re-indented by another run'
  expect_same DEMO.BAS "$EXAMPLE"
  expect_entries DEMO.BAS
  finish
}
run_posix_case "a source locked by another run is left alone" source_held_by_another_run

read_only_work_file_stays() {
  cp "$EXAMPLE" DEMO.BAS
  printf 'keep me\r\n' >DEMO.LST
  chmod 444 DEMO.LST
  velt DEMO
  expect_status 1
  expect_console '\r\n '
  expect_errors '^velt: DEMO\.LST cannot be created \(.+\); DEMO\.BAS was left as it is$'
  expect_same DEMO.BAS "$EXAMPLE"
  expect_bytes DEMO.LST 'keep me\r\n'
  finish
}
run_posix_case "a read-only DEMO.LST is not removed: the work file cannot be created" read_only_work_file_stays

linked_sources() {
  cp "$EXAMPLE" real.bas
  ln -s real.bas DEMO.BAS
  velt DEMO
  expect_status 0
  [ -L DEMO.BAS ] && fail "DEMO.BAS is still a symbolic link"
  expect_same DEMO.BAS "$FIXTURES/DEMO.I2.BAS"
  expect_same real.bas "$EXAMPLE"
  rm DEMO.BAS real.bas
  cp "$EXAMPLE" DEMO.BAS
  ln DEMO.BAS OTHER.BAS
  velt DEMO
  expect_status 0
  expect_same DEMO.BAS "$FIXTURES/DEMO.I2.BAS"
  expect_same OTHER.BAS "$EXAMPLE"
  finish
}
run_posix_case "a linked source: its name gets the result, the other names the old text" linked_sources

# Files that are no DOS text: nothing is re-indented, and standard error says why.
unix_and_binary_files_are_refused() {
  printf 'FOR I = 1 TO 3\nPRINT I\nNEXT I\n' >DEMO.BAS
  cp DEMO.BAS original
  velt DEMO
  expect_status 1
  expect_console '\r\nRun stopped: Error #000013\r\n\r\n'
  expect_errors "Unix \(LF\) line ends.*unix2dos"
  expect_same DEMO.BAS original
  expect_bytes DEMO.LST ''
  printf '\374\000\001\002PRINT\r\n' >DEMO.BAS
  cp DEMO.BAS original
  velt DEMO
  expect_status 1
  expect_console '\r\nRun stopped: Error #000013\r\n\r\n'
  expect_errors 'holds a NUL byte'
  expect_same DEMO.BAS original
  { printf 'PRINT 1\r\n\t'; printf '%0255d\r\n' 0; printf 'PRINT 2\r\n'; } >DEMO.BAS
  cp DEMO.BAS original
  velt DEMO
  expect_status 1
  expect_console '\r\nRun stopped: Error #000303\r\n\r\n'
  expect_same DEMO.BAS original
  expect_bytes DEMO.LST '\r\nPRINT 1'
  finish
}
run_case "an LF file, a binary save and a 256-byte line are refused" unix_and_binary_files_are_refused

full_disk_before_an_over_long_line() {
  make_big_source 300000 24
  printf '%0300d\r\n' 0 >>DEMO.BAS
  cp DEMO.BAS original
  (ulimit -f 64; "$VELT" DEMO >"$OUT" 2>"$OUT.err" <&-)
  STATUS=$?
  expect_full_disk_report "File too large"
  expect_same DEMO.BAS original
  finish
}
run_posix_case "a full disk before an over-long line is reported as 39" full_disk_before_an_over_long_line

# as_user UID GID [GROUP]: runs velt as another user, with GROUP as its only supplementary group.
as_user() {
  local groups=--clear-groups
  [ -n "${3:-}" ] && groups=--groups=$3
  setpriv --reuid="$1" --regid="$2" "$groups" "$VELT" DEMO >"$OUT" 2>"$OUT.err" <&-
  STATUS=$?
}

# A directory that user 1234 may write in, under a scratch directory it may enter.
open_the_case_directory() {
  chmod 755 "$SCRATCH"
  chmod 1777 .
}

owner_group_and_attributes_survive() {
  needs_root
  needs_tool setfacl
  needs_tool setfattr
  cp "$EXAMPLE" DEMO.BAS
  chown 1234:1235 DEMO.BAS
  chmod 640 DEMO.BAS
  setfacl -m u:1236:--- -m g:1237:r DEMO.BAS
  setfattr -n user.note -v kept DEMO.BAS
  getfacl -cp DEMO.BAS >acl.before 2>/dev/null
  velt DEMO
  expect_status 0
  expect_same DEMO.BAS "$FIXTURES/DEMO.I2.BAS"
  [ "$(stat -c '%u:%g %a' DEMO.BAS)" = "1234:1235 640" ] || fail "DEMO.BAS is $(stat -c '%u:%g %a' DEMO.BAS)"
  getfacl -cp DEMO.BAS 2>/dev/null | cmp -s - acl.before || fail "ACL changed: $(getfacl -cp DEMO.BAS 2>&1)"
  [ "$(getfattr --only-values -n user.note DEMO.BAS 2>/dev/null)" = kept ] || fail "user.note lost"
  finish
}
run_posix_case "root keeps the owner, the group, a deny ACL and extended attributes" owner_group_and_attributes_survive

a_users_group_is_kept_or_refused() {
  needs_root
  needs_tool setpriv
  open_the_case_directory
  cp "$EXAMPLE" DEMO.BAS
  chown 1234:1235 DEMO.BAS
  chmod 660 DEMO.BAS
  as_user 1234 1234 1235
  expect_status 0
  [ "$(stat -c '%u:%g %a' DEMO.BAS)" = "1234:1235 660" ] || fail "a member: $(stat -c '%u:%g %a' DEMO.BAS)"
  # Not in the group: the file would go to another group, so it is left as it is.
  cp "$EXAMPLE" DEMO.BAS
  chown 1234:1235 DEMO.BAS
  chmod 640 DEMO.BAS
  as_user 1234 1234
  expect_status 1
  expect_console_ending 'Run stopped: Error #000005\r\n\r\n'
  expect_errors '^velt: DEMO\.BAS belongs to another user or group, or has an access list, that velt cannot give its new version \(.+, error 5\); it was left as it is, and DEMO\.LST, readable by you alone, holds the re-indented text$'
  expect_same DEMO.BAS "$EXAMPLE"
  [ "$(stat -c '%u:%g %a' DEMO.BAS)" = "1234:1235 640" ] || fail "no member: $(stat -c '%u:%g %a' DEMO.BAS)"
  expect_same DEMO.LST "$FIXTURES/DEMO.I2.BAS"
  [ "$(stat -c '%u:%g %a' DEMO.LST)" = "1234:1234 600" ] || fail "DEMO.LST is $(stat -c '%u:%g %a' DEMO.LST)"
  # A member of the group, on the owner's file it may write: the owner would be lost.
  rm DEMO.LST
  chmod 664 DEMO.BAS
  as_user 1236 1236 1235
  expect_status 1
  expect_console_ending 'Run stopped: Error #000005\r\n\r\n'
  expect_same DEMO.BAS "$EXAMPLE"
  [ "$(stat -c '%u:%g %a' DEMO.BAS)" = "1234:1235 664" ] || fail "owner lost: $(stat -c '%u:%g %a' DEMO.BAS)"
  finish
}
run_posix_case "a user's group is kept where the user is in it; an owner or group lost is refused with 5" a_users_group_is_kept_or_refused

# A save that lands while velt is about to put the result in place: the swap is held back, the
# save happens, and the swap brings the save out, to be swapped back.
a_save_in_the_last_moment() {
  needs_tool strace
  strace -f -o /dev/null true 2>/dev/null || skip "strace cannot trace here"
  cp "$EXAMPLE" DEMO.BAS
  printf 'PRINT "saved"\r\n' >saved
  ASAN_OPTIONS=$(untraced_leaks) strace -f -o trace -e trace=renameat2 \
    -e inject=renameat2:delay_enter=1000000:when=1 "$VELT" DEMO >"$OUT" 2>"$OUT.err" <&- &
  local pid=$!
  wait_for_call renameat2
  cp saved copy && mv copy DEMO.BAS
  wait "$pid"
  STATUS=$?
  grep -q 'RENAME_EXCHANGE.*= 0' trace || skip "this file system cannot exchange two names"
  expect_status 1
  expect_console_ending 'Run stopped: Error #000032\r\n\r\n'
  expect_same DEMO.BAS saved
  expect_same DEMO.LST "$FIXTURES/DEMO.I2.BAS"
  finish
}
run_posix_case "a save in the last moment before the swap survives, and the run stops with 32" a_save_in_the_last_moment

another_users_file_is_refused() {
  needs_root
  needs_tool setpriv
  open_the_case_directory
  cp "$EXAMPLE" DEMO.BAS
  chmod 644 DEMO.BAS
  as_user 1234 1234
  expect_status 1
  expect_console 'XXXX\r\n \r\nRun stopped: Error #000005\r\n\r\n'
  expect_same DEMO.BAS "$EXAMPLE"
  [ "$(stat -c '%u:%g' DEMO.BAS)" = "0:0" ] || fail "DEMO.BAS now belongs to $(stat -c '%u:%g' DEMO.BAS)"
  expect_same DEMO.LST "$FIXTURES/DEMO.I2.BAS"
  finish
}
run_posix_case "another user's file in a shared directory is refused with 5" another_users_file_is_refused
