# shellcheck shell=bash
# Files and names that others control or that fit the DOS rules badly: links, other users'
# files, locks, folders that cannot be listed, names that differ in letter case only.

RESULT=$FIXTURES/DEMO.I2.BAS

# velt_as UID ARG...: runs velt as the user UID (group UID, no other groups).
velt_as() {
  local uid=$1
  shift
  setpriv --reuid="$uid" --regid="$uid" --clear-groups "$VELT" "$@" >"$OUT" 2>"$OUT.err" <&-
  STATUS=$?
}

# A case directory that other users may enter.
open_to_others() { chmod 755 "$SCRATCH" .; }

source_leads_to_its_work_file() {
  local long
  long=$(printf 'PRINT "%0300d"' 0)
  for text in "$(cat "$EXAMPLE")" "$long"; do
    rm -f ./*
    printf '%s' "$text" >DEMO.LST
    cp DEMO.LST original
    ln -s DEMO.LST DEMO.BAS
    velt DEMO
    expect_status 1
    expect_console ''
    expect_errors '^velt: DEMO\.BAS leads to DEMO\.LST, the work file that would receive the result; nothing was changed$'
    expect_same DEMO.LST original
    expect_entries DEMO.BAS DEMO.LST original
  done
  # Through a chain of links, and through a link in the work file's place.
  rm -f ./* && cp "$EXAMPLE" real.bas
  ln -s real.bas DEMO.LST && ln -s link DEMO.BAS && ln -s DEMO.LST link
  velt DEMO
  expect_status 1
  expect_same real.bas "$EXAMPLE"
  [ "$(readlink DEMO.LST)" = real.bas ] || fail "DEMO.LST no longer leads to real.bas"
  finish
}
run_posix_case "a source that leads to its own work file stops before the work file: status 1" source_leads_to_its_work_file

link_in_a_shared_folder() {
  needs_root
  needs_tool setpriv
  open_to_others
  mkdir team victim && chmod 777 team && chmod 755 victim
  cp "$EXAMPLE" victim/private.bas && chmod 600 victim/private.bas
  chown -R 1321:1321 victim
  local acl=
  if command -v setfacl >/dev/null && setfacl -m u:1323:r victim/private.bas 2>/dev/null; then
    acl=$(getfacl -c victim/private.bas 2>/dev/null)
  fi
  setpriv --reuid=1322 --regid=1322 --clear-groups ln -s "$PWD/victim/private.bas" team/PROG.BAS
  local before
  before=$(stat -c '%u:%g %a' victim/private.bas)
  cd team && velt_as 1321 PROG && cd ..
  expect_status 0
  expect_same team/PROG.BAS "$RESULT"
  [ ! -L team/PROG.BAS ] || fail "team/PROG.BAS is still a link"
  [ "$(stat -c '%u:%g %a' team/PROG.BAS)" = "$before" ] ||
    fail "team/PROG.BAS is $(stat -c '%u:%g %a' team/PROG.BAS), expected $before"
  if [ -n "$acl" ]; then
    [ "$(getfacl -c team/PROG.BAS 2>/dev/null)" = "$acl" ] || fail "the access list was not kept"
  fi
  setpriv --reuid=1322 --regid=1322 --clear-groups cat team/PROG.BAS >/dev/null 2>&1 &&
    fail "the team member who planted the link reads the private text"
  expect_same victim/private.bas "$EXAMPLE"
  finish
}
run_posix_case "a link in a shared folder: the result keeps the private file's owner, mode and ACL" link_in_a_shared_folder

modes_kept_for_root() {
  needs_root
  local modes mode kept
  # setuid is never kept on a new file.
  for modes in 464:464 060:60 422:422 644:644 600:600 4755:755; do
    mode=${modes%:*} kept=${modes#*:}
    rm -f ./* && cp "$EXAMPLE" DEMO.BAS && chmod "$mode" DEMO.BAS
    velt DEMO
    expect_status 0
    expect_same DEMO.BAS "$RESULT"
    expect_mode DEMO.BAS "$kept"
  done
  finish
}
run_posix_case "run by root, velt keeps the mode exactly" modes_kept_for_root

locks_readers_and_writers() {
  needs_tool flock
  # A reader's lock does not hold velt off.
  local lock
  for lock in --shared --exclusive; do
    cp "$EXAMPLE" DEMO.BAS
    flock "$lock" DEMO.BAS "$VELT" DEMO >"$OUT" 2>"$OUT.err" <&-
    # shellcheck disable=SC2034  # read by expect_status
    STATUS=$?
    expect_status 0
    expect_same DEMO.BAS "$RESULT"
  done
  # Another run's write lock does.
  cp "$EXAMPLE" DEMO.BAS
  hold_write_lock DEMO.BAS
  velt DEMO
  release_write_lock
  expect_status 0
  expect_console ''
  expect_errors '^velt: DEMO\.BAS is being re-indented by another run; it was left as it is$'
  expect_same DEMO.BAS "$EXAMPLE"
  expect_entries DEMO.BAS
  finish
}
run_posix_case "a reader's flock holds no run off; another run's write lock does" locks_readers_and_writers

a_reader_cannot_lock_the_source() {
  needs_root
  needs_tool setpriv
  needs_tool flock
  open_to_others
  cp "$EXAMPLE" DEMO.BAS && chmod 644 DEMO.BAS
  # The lock is held by another user, who may only read the file, while root's run goes on.
  setpriv --reuid=1324 --regid=1324 --clear-groups flock DEMO.BAS sleep 3 &
  local reader=$! tries=0
  while flock --nonblock DEMO.BAS true; do
    tries=$((tries + 1))
    [ "$tries" -lt 500 ] || { fail "the reader never took its lock"; return 1; }
    sleep 0.01
  done
  velt DEMO
  kill "$reader" 2>/dev/null
  wait
  expect_status 0
  expect_no_errors
  expect_same DEMO.BAS "$RESULT"
  finish
}
run_posix_case "another user who may only read the source cannot hold velt off" a_reader_cannot_lock_the_source

# unlisted_folder MODE OWNER NAME...: a folder of that mode and owner holding each NAME, a copy
# of the example, where the user 1325 runs velt with the remaining arguments.
unlisted_folder() {
  local mode=$1 owner=$2 name
  shift 2
  rm -rf folder && mkdir folder
  for name in $NAMES; do cp "$EXAMPLE" "folder/$name"; done
  chown -R 1325:1325 folder/ && chown "$owner:$owner" folder && chmod "$mode" folder
  cd folder && velt_as 1325 "$@"
  cd .. && chmod 755 folder
}

folder_entered_but_not_listed() {
  needs_root
  needs_tool setpriv
  open_to_others
  local mode owner
  for mode_owner in 300:1325 733:1326; do
    mode=${mode_owner%:*} owner=${mode_owner#*:}
    NAMES="DEMO.BAS" unlisted_folder "$mode" "$owner" DEMO
    expect_status 0
    expect_same folder/DEMO.BAS "$RESULT"
    expect_errors '^velt: the folder of DEMO\.BAS may be entered but not listed, and so cannot be synced'
    [ "$(stat -c '%u:%g %a' folder/DEMO.BAS)" = "1325:1325 644" ] || fail "folder/DEMO.BAS changed hands"
    # Its lower-case form, then the name as typed.
    NAMES="demo.bas" unlisted_folder "$mode" "$owner" Demo
    expect_status 0
    expect_same folder/demo.bas "$RESULT"
    NAMES="Demo.Bas" unlisted_folder "$mode" "$owner" Demo.Bas
    expect_status 0
    expect_same folder/Demo.Bas "$RESULT"
    NAMES="Demo.Bas" unlisted_folder "$mode" "$owner" Demo
    expect_status 1
    expect_console '\r\nSource file DEMO.BAS not found !'
    expect_same folder/Demo.Bas "$EXAMPLE"
  done
  finish
}
run_posix_case "a folder that may be entered but not listed: the name stands as given" folder_entered_but_not_listed

case_twins() {
  local typed
  for typed in DEMO demo demo.bas DEMO.BAS; do
    rm -f ./* && cp "$EXAMPLE" demo.bas && cp "$EXAMPLE" DEMO.BAS
    velt "$typed"
    expect_status 0
    expect_errors '^velt: DEMO\.BAS matches DEMO\.BAS, demo\.bas, which differ in letter case only; velt took DEMO\.BAS$'
    expect_same DEMO.BAS "$RESULT"
    expect_same demo.bas "$EXAMPLE"
    expect_entries DEMO.BAS demo.bas
  done
  # None is the DOS name itself: none is taken, and standard error says why.
  rm -f ./* && cp "$EXAMPLE" dEMO.bas && cp "$EXAMPLE" Demo.bas && cp "$EXAMPLE" demo.BAS
  for typed in demo demo.bas; do
    velt "$typed"
    expect_status 1
    expect_console '\r\nSource file DEMO.BAS not found !'
    expect_errors '^velt: DEMO\.BAS matches Demo\.bas, dEMO\.bas, demo\.BAS, which differ in letter case only; none is named exactly so, and velt took none$'
    expect_same Demo.bas "$EXAMPLE"
    expect_same dEMO.bas "$EXAMPLE"
    expect_same demo.BAS "$EXAMPLE"
    expect_entries Demo.bas dEMO.bas demo.BAS
  done
  finish
}
run_posix_case "names that differ in letter case only: the one named exactly so, and a note" case_twins

compiled_program_beside_its_source() {
  cp "$EXAMPLE" demo.bas
  printf '\177ELF' >demo && chmod 755 demo && cp demo program
  velt demo
  expect_status 0
  expect_no_errors
  expect_same demo.bas "$RESULT"
  expect_same demo program
  # A path is still a path.
  cp "$EXAMPLE" demo.bas
  velt ./demo
  expect_status 2
  expect_errors "'\./demo' is there"
  expect_same demo.bas "$EXAMPLE"
  finish
}
run_posix_case "a program QB64 compiled beside its source: velt demo re-indents demo.bas" compiled_program_beside_its_source

dash_h_names_a_source() {
  velt -h
  expect_status 1
  expect_console '\r\nSource file -H.BAS not found !'
  expect_errors '^velt: -h was taken as the name of the source -H\.BAS; velt takes --help for its help, and --version for its version$'
  printf 'PRINT\r\n' >-H.BAS
  velt -h
  expect_status 0
  expect_bytes ./-H.BAS '\r\nPRINT'
  finish
}
run_posix_case "-h is the source -H.BAS; a note says velt takes --help" dash_h_names_a_source

options_lost_to_the_cut() {
  cp "$EXAMPLE" DEMO.BAS
  # shellcheck disable=SC2046  # 24 words
  velt DEMO $(printf '/I:4 %.0s' $(seq 1 24)) /S
  expect_status 0
  expect_errors '^velt: the command line is cut after the 126 characters that DOS passes on; lost: /S$'
  finish
}
run_case "options cut off the command tail are named as lost" options_lost_to_the_cut
