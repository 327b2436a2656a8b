# shellcheck shell=bash
# -w in a tree that someone else controls, or while others work: no write lands outside the
# tree, no file changes hands, nobody gains a reader, and a save is never lost.

# as_user UID GID GROUPS ARG...: runs veltfmt as another user with those supplementary groups
# ("" for none).
fmt_as_user() {
  local uid=$1 gid=$2 groups=$3
  shift 3
  local group_option=--clear-groups
  [ -n "$groups" ] && group_option=--groups=$groups
  setpriv --reuid="$uid" --regid="$gid" "$group_option" "$VELTFMT" "$@" >"$OUT" 2>"$OUT.err" \
    </dev/null
  STATUS=$?
}

# A case directory that other users may enter.
let_others_in() { chmod 755 "$SCRATCH" .; }

a_directory_swapped_for_a_link() {
  needs_root
  needs_tool setpriv
  needs_tool strace
  strace -f -o /dev/null true 2>/dev/null || skip "strace cannot trace here"
  let_others_in
  mkdir secret && chmod 700 secret
  printf "$UNTIDY" >secret/a.bas
  cp secret/a.bas secret.before
  mkdir -p tree/sub
  printf "$UNTIDY" >tree/sub/a.bas
  chown -R 1234:1234 tree
  local secret_status
  secret_status=$(stat -c '%y %z' secret)
  # Root's run is held at its lock of tree/sub/a.bas (the lock's last step makes the handle the
  # descriptor that holds it) while the tree's owner swaps tree/sub for a link to the secret
  # directory: every later step must stay in the directory it opened.
  ASAN_OPTIONS=$(untraced_leaks) strace -f -o trace -e trace=dup3 \
    -e inject=dup3:delay_enter=500000 "$VELTFMT" -w tree >"$OUT" 2>"$OUT.err" </dev/null &
  local pid=$!
  wait_for_call dup3
  setpriv --reuid=1234 --regid=1234 --clear-groups sh -c \
    'mv -T tree/sub tree/real && ln -s ../secret tree/sub'
  wait "$pid"
  STATUS=$?
  expect_status 0
  expect_same secret/a.bas secret.before
  [ "$(stat -c '%y %z' secret)" = "$secret_status" ] || fail "an entry was made or removed in secret"
  expect_bytes tree/real/a.bas "$TIDY"
  [ "$(stat -c '%u:%g' tree/real/a.bas)" = 1234:1234 ] || fail "tree/real/a.bas changed hands"
  # And over many rounds of a swapper that never rests.
  mv -T tree/real tree/sub.real && rm tree/sub && mv -T tree/sub.real tree/real
  setpriv --reuid=1234 --regid=1234 --clear-groups sh -c '
    cd tree && ln -s ../secret link
    while :; do
      printf "SUB S\r\nPRINT\r\nEND SUB\r\n" >real/a.bas 2>/dev/null
      mv -T real sub 2>/dev/null; mv -T sub real 2>/dev/null
      mv -T link sub 2>/dev/null; mv -T sub link 2>/dev/null
    done' &
  local swapper=$!
  for _ in $(seq 1 40); do "$VELTFMT" -w tree >/dev/null 2>&1 </dev/null; done
  kill "$swapper"
  wait "$swapper" 2>/dev/null
  expect_same secret/a.bas secret.before
  [ "$(stat -c '%y %z' secret)" = "$secret_status" ] || fail "an entry was made or removed in secret"
  finish
}
run_posix_case "a directory swapped for a link while root rewrites the tree changes nothing outside it" a_directory_swapped_for_a_link

a_group_member_leaves_the_owner_his_file() {
  needs_root
  needs_tool setpriv
  let_others_in
  chmod 1777 .
  printf "$UNTIDY" >shared.bas
  chown 1234:1235 shared.bas
  chmod 664 shared.bas
  fmt_as_user 1236 1236 1235 -w shared.bas
  expect_status 2
  expect_errors '^shared\.bas: its owner, group or access list cannot be kept by this user; not changed$'
  expect_bytes shared.bas "$UNTIDY"
  [ "$(stat -c '%u:%g %a' shared.bas)" = "1234:1235 664" ] ||
    fail "shared.bas is $(stat -c '%u:%g %a' shared.bas)"
  expect_entries shared.bas
  # The owner, in that group, rewrites it and keeps it.
  fmt_as_user 1234 1234 1235 -w shared.bas
  expect_status 0
  expect_bytes shared.bas "$TIDY"
  [ "$(stat -c '%u:%g %a' shared.bas)" = "1234:1235 664" ] ||
    fail "the owner's run left $(stat -c '%u:%g %a' shared.bas)"
  # A group the owner is not in is not dropped for the owner's own.
  printf "$UNTIDY" >shared.bas
  chown 1234:1237 shared.bas
  fmt_as_user 1234 1234 "" -w shared.bas
  expect_status 2
  expect_bytes shared.bas "$UNTIDY"
  [ "$(stat -c '%u:%g' shared.bas)" = "1234:1237" ] || fail "group became $(stat -c %g shared.bas)"
  finish
}
run_posix_case "a group member's run leaves the owner's file the owner's" a_group_member_leaves_the_owner_his_file

a_default_access_list_adds_no_reader() {
  needs_root
  needs_tool setfacl
  needs_tool setpriv
  let_others_in
  mkdir shared
  chmod 755 shared
  setfacl -d -m u:1236:rwx shared 2>/dev/null || skip "no access lists on this file system"
  printf "$UNTIDY" >shared/private.bas
  setfacl -b shared/private.bas
  chmod 640 shared/private.bas
  fmt -w shared/private.bas
  expect_status 0
  expect_bytes shared/private.bas "$TIDY"
  [ "$(stat -c %a shared/private.bas)" = 640 ] || fail "mode $(stat -c %a shared/private.bas)"
  getfacl -cp shared/private.bas 2>/dev/null | grep -q '^user:1236' &&
    fail "user 1236 was given: $(getfacl -cp shared/private.bas 2>&1)"
  setpriv --reuid=1236 --regid=1236 --clear-groups cat shared/private.bas >/dev/null 2>&1 &&
    fail "user 1236 can read shared/private.bas"
  finish
}
run_posix_case "a directory's default access list adds no reader to a rewritten file" a_default_access_list_adds_no_reader

# A save that lands while veltfmt is about to put the new version in place: the swap is held
# back, the save happens, and the swap that follows brings the save out, to be swapped back.
a_save_in_the_last_moment() {
  needs_tool strace
  strace -f -o /dev/null true 2>/dev/null || skip "strace cannot trace here"
  printf "$UNTIDY" >a.bas
  printf 'PRINT "saved"\r\n' >saved
  ASAN_OPTIONS=$(untraced_leaks) strace -f -o trace -e trace=renameat2 \
    -e inject=renameat2:delay_enter=1000000:when=1 "$VELTFMT" -w a.bas \
    >"$OUT" 2>"$OUT.err" </dev/null &
  local pid=$!
  wait_for_call renameat2
  cp saved copy && mv copy a.bas
  wait "$pid"
  STATUS=$?
  grep -q 'RENAME_EXCHANGE.*= 0' trace || skip "this file system cannot exchange two names"
  expect_status 2
  expect_errors '^a\.bas: changed by another program while being formatted; left as it is$'
  expect_same a.bas saved
  expect_entries a.bas saved trace
  finish
}
run_posix_case "a save in the last moment before the swap survives and is reported" a_save_in_the_last_moment

# A run killed as it enters each step of making the new version: whatever is left is readable
# by no one who may not read the file.
killed_runs_leave_nothing_readable() {
  needs_root
  needs_tool strace
  needs_tool setpriv
  strace -f -o /dev/null true 2>/dev/null || skip "strace cannot trace here"
  let_others_in
  mkdir shared
  chown 0:1235 shared
  chmod 2775 shared  # new files get group 1235, whose members may not read the file
  local call nth leftover
  for call in openat fchown fchmod fsetxattr fremovexattr write fsync syncfs renameat2 unlinkat; do
    for nth in $(seq 1 40); do
      printf "$UNTIDY" >shared/a.bas
      chown 1234:1236 shared/a.bas
      chmod 640 shared/a.bas
      (ASAN_OPTIONS=$(untraced_leaks) strace -f -o /dev/null -e trace="$call" \
        -e inject="$call:signal=KILL:when=$nth" "$VELTFMT" -w shared/a.bas >/dev/null 2>&1 \
        </dev/null; exit $?) 2>/dev/null
      STATUS=$?
      for leftover in shared/.a.bas.*; do
        [ -e "$leftover" ] || continue
        setpriv --reuid=1237 --regid=1235 --clear-groups cat "$leftover" >/dev/null 2>&1 &&
          fail "killed at $call $nth: $leftover ($(stat -c '%u:%g %a' "$leftover")) is readable"
        rm -f "$leftover"
      done
      if ! cmp -s shared/a.bas <(printf "$UNTIDY") && ! cmp -s shared/a.bas <(printf "$TIDY"); then
        fail "killed at $call $nth: shared/a.bas is neither version"
      fi
      [ "$STATUS" = 137 ] || break  # no such call left to be killed at
    done
  done
  finish
}
run_posix_case "a run killed at each step leaves no temporary that others may read" killed_runs_leave_nothing_readable

links_to_files_in_a_tree_are_passed_over() {
  mkdir -p tree/src
  printf "$UNTIDY" >tree/src/a.bas
  ln -s src/a.bas tree/link.bas
  fmt -w tree
  expect_status 0
  expect_errors '^tree/link\.bas: a symbolic link; passed over \(name its file to format it\)$'
  expect_error_lines 1
  expect_bytes tree/src/a.bas "$TIDY"
  [ -L tree/link.bas ] || fail "tree/link.bas is no longer a link"
  finish
}
run_posix_case "a symbolic link to a file met in a tree is passed over with a note" links_to_files_in_a_tree_are_passed_over

a_link_planted_in_a_shared_folder() {
  needs_root
  needs_tool setpriv
  let_others_in
  mkdir victim team && chmod 1777 team
  printf 'def area(r):\n    return 3 * r * r\n' >victim/app.py
  printf "$UNTIDY" >victim/mine.bas
  cp victim/app.py app.before
  chown -R 1239:1239 victim && chmod 700 victim
  # A team member plants a link to the victim's file; the victim links their own program.
  setpriv --reuid=1238 --regid=1238 --clear-groups ln -s "$PWD/victim/app.py" team/evil.bas
  setpriv --reuid=1239 --regid=1239 --clear-groups ln -s "$PWD/victim/mine.bas" team/mine.bas
  fmt_as_user 1239 1239 "" -w team/evil.bas team/mine.bas
  expect_status 0
  expect_same victim/app.py app.before
  expect_errors '^team/evil\.bas: a symbolic link owned by neither you nor the owner of what it leads to; passed over$'
  expect_bytes victim/mine.bas "$TIDY"
  [ -L team/mine.bas ] || fail "team/mine.bas is no longer a link"
  # Root is held to the same rule; the planter may follow their own link (and is refused the
  # file by its mode).
  "$VELTFMT" -w team/evil.bas >"$OUT" 2>"$OUT.err" </dev/null
  STATUS=$?
  expect_status 0
  expect_same victim/app.py app.before
  expect_errors 'team/evil\.bas: a symbolic link owned by neither you nor the owner'
  fmt_as_user 1238 1238 "" -w team/evil.bas
  expect_same victim/app.py app.before
  if grep -q 'owned by neither' "$OUT.err"; then fail "the planter's own link was refused"; fi
  finish
}
run_posix_case "a link planted in a shared folder to another user's file is passed over with a note" a_link_planted_in_a_shared_folder
