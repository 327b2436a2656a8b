# shellcheck shell=bash
# -w and the lock against other runs: only a writer of the file can hold veltfmt off.

readers_lock_holds_no_rewrite_off() {
  needs_tool flock
  local lock
  for lock in --shared --exclusive; do
    printf "$UNTIDY" >a.bas
    flock "$lock" a.bas "$VELTFMT" -w a.bas >"$OUT" 2>"$OUT.err" </dev/null
    # shellcheck disable=SC2034  # read by expect_status
    STATUS=$?
    expect_status 0
    expect_no_errors
    expect_bytes a.bas "$TIDY"
  done
  # Another run's write lock does.
  printf "$UNTIDY" >a.bas
  hold_write_lock a.bas
  fmt -w a.bas
  release_write_lock
  expect_status 2
  expect_errors 'a\.bas: being rewritten by another program; left as it is'
  expect_bytes a.bas "$UNTIDY"
  expect_entries a.bas
  finish
}
run_posix_case "a reader's flock holds no -w off; another run's write lock does" readers_lock_holds_no_rewrite_off
