# shellcheck shell=bash
# A folder that may be entered but not listed: its files are read and rewritten by their names.

unlisted_folder_by_name() {
  needs_root
  needs_tool setpriv
  chmod 755 "$SCRATCH" .
  mkdir folder
  printf "$UNTIDY" >folder/a.bas
  chown -R 1331:1331 folder && chmod 300 folder
  setpriv --reuid=1331 --regid=1331 --clear-groups "$VELTFMT" folder/a.bas >"$OUT" 2>"$OUT.err" \
    </dev/null
  # shellcheck disable=SC2034  # read by expect_status
  STATUS=$?
  expect_status 0
  expect_output "$TIDY"
  expect_no_errors
  setpriv --reuid=1331 --regid=1331 --clear-groups "$VELTFMT" -w folder/a.bas >"$OUT" \
    2>"$OUT.err" </dev/null
  # shellcheck disable=SC2034  # read by expect_status
  STATUS=$?
  expect_status 2
  expect_errors '^folder: it may be entered but not listed, and so cannot be synced: the new names in it are durable once the system writes it out$'
  chmod 755 folder
  expect_bytes folder/a.bas "$TIDY"
  finish
}
run_posix_case "a folder that may be entered but not listed: its file is printed and rewritten" unlisted_folder_by_name
