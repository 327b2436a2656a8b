#!/usr/bin/env bash
# End-to-end tests of the editor set-ups in editors/: runs the real Vim, Neovim and Emacs
# headless in a fresh scratch directory for each case, with veltfmt found on PATH as it is for
# users, and compares the bytes the editor writes with what veltfmt prints for the same file.
#
#   run_editors_e2e.sh PATH/TO/veltfmt [NAME_REGEX]
#
# A case whose editor is missing, or that needs `veltfmt --lsp` from a veltfmt without it, says
# so and counts as skipped; when any was skipped and none failed, the runner exits with 125,
# CTest's code for a skipped test. Every editor runs under a timeout, so that a hung one fails
# its case instead of the run.
# shellcheck disable=SC2317  # the helpers here are called from the cases sourced at the end
set -u
VELTFMT=$(realpath "$1")
ONLY=${2:-}
# shellcheck disable=SC2034  # read by e2e_common.sh
HOST_KIND=posix
SOURCE_DIR=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck disable=SC2034  # read by the cases
EDITORS=$SOURCE_DIR/editors
# shellcheck disable=SC2034  # read by the cases
EXAMPLE=$SOURCE_DIR/examples/DEMO.BAS
SCRATCH=$(mktemp -d "${TMPDIR:-/tmp}/velt-editors.XXXXXX")
# shellcheck disable=SC2034  # read by e2e_common.sh
OUT_SUFFIX=out
# How long an editor may take for a case, in seconds.
EDITOR_TIMEOUT=${VELT_EDITOR_TIMEOUT:-60}
# shellcheck source=../e2e_common.sh
source "$SOURCE_DIR/tests/e2e_common.sh"

# A directory with only veltfmt in it, for PATH: the editors find it as users' editors do.
TOOLS=$SCRATCH/tools
mkdir -p "$TOOLS" "$SCRATCH/no-tools"
ln -s "$VELTFMT" "$TOOLS/veltfmt"
# The PATH a case's editor gets: veltfmt's directory (or, where a case makes it so, a directory
# without it) before the system's directories, whose veltfmt, if installed, must not be found.
BASE_PATH=/usr/local/bin:/usr/bin:/bin
EDITOR_PATH=$TOOLS:$BASE_PATH

# A program used by many cases, with LF line ends, as people leave it and as veltfmt lays it out.
# shellcheck disable=SC2034  # read by the cases
UNTIDY_LF='SUB Show (N)\nFOR I = 1 TO N\n\tPRINT I   \n    NEXT\nEND SUB\n'
# shellcheck disable=SC2034  # read by the cases
TIDY_LF='SUB Show (N)\n  FOR I = 1 TO N\n    PRINT I\n  NEXT\nEND SUB\n'
# shellcheck disable=SC2034  # read by the cases
BROKEN_LF='PRINT 1\nNEXT\n'

# The help, once, for the cases that need the language server.
VELTFMT_HELP_TEXT=$("$VELTFMT" --help 2>/dev/null </dev/null)

needs_lsp() {
  grep -q -- '--lsp' <<<"$VELTFMT_HELP_TEXT" ||
    skip "this veltfmt has no language server (veltfmt --help does not list --lsp)"
}

# hide_installed_veltfmt: skips the case where the system's directories hold a veltfmt, which
# a case that takes veltfmt away from the editor would find.
hide_installed_veltfmt() {
  ! PATH=$BASE_PATH command -v veltfmt >/dev/null 2>&1 ||
    skip "a veltfmt is installed in $BASE_PATH, so it cannot be taken away from the editor"
  EDITOR_PATH=$SCRATCH/no-tools:$BASE_PATH
}

# in_editor PROGRAM ARG...: runs the editor with a scratch home, the case's PATH and a timeout,
# its output in editor.log; STATUS is its exit status (124 where it timed out).
in_editor() {
  local program
  program=$(command -v "$1")
  shift
  mkdir -p "$CASE_DIR/home"
  env -i ASAN_OPTIONS="${ASAN_OPTIONS:-}" UBSAN_OPTIONS="${UBSAN_OPTIONS:-}" HOME="$CASE_DIR/home" PATH="$EDITOR_PATH" SHELL=/bin/sh TERM=dumb LANG=C.UTF-8 \
    XDG_CONFIG_HOME="$CASE_DIR/home/.config" XDG_DATA_HOME="$CASE_DIR/home/.local/share" \
    XDG_STATE_HOME="$CASE_DIR/home/.local/state" XDG_CACHE_HOME="$CASE_DIR/home/.cache" \
    timeout -k 5 "$EDITOR_TIMEOUT" "$program" "$@" >editor.log 2>&1 </dev/null
  STATUS=$?
}

expect_status() {
  [ "$STATUS" = "$1" ] || fail "exit status $STATUS, expected $1: $(head -c 600 editor.log)"
}

# expect_log REGEX: what the editor printed matches the extended regular expression.
expect_log() {
  grep -Eq -- "$1" editor.log || fail "the editor's output does not match /$1/: $(head -c 600 editor.log)"
}

# formatted FILE OUTPUT ARG...: what `veltfmt ARG... --stdin-filename FILE` prints for FILE.
formatted() {
  local file=$1 output=$2
  shift 2
  # shellcheck disable=SC2094  # FILE is read, OUTPUT written
  "$VELTFMT" "$@" --stdin-filename "$file" <"$file" >"$output" 2>"$output.err" ||
    fail "veltfmt $* --stdin-filename $file exited with $?"
}

# expect_bytes FILE FORMAT: FILE holds exactly the bytes printf makes of FORMAT.
expect_bytes() {
  printf -- "$2" >"$OUT.want"
  [ -f "$1" ] || { fail "$1 is missing"; return; }
  cmp -s "$1" "$OUT.want" || fail "$1 differs: $(od -c "$1" | head -5)"
}

# expect_changes FILE REFERENCE: the case means something only where veltfmt changes FILE.
expect_changes() {
  ! cmp -s "$1" "$2" || fail "$1 is laid out already; the case shows nothing"
}

# many_procedures FILE: 60 procedures of 5 lines, none indented: a whole-file change of 300
# lines, more than the server sends as edits of their own. Line 5 N + 1 opens a SUB, 5 N + 2 a
# FOR block.
many_procedures() {
  local n
  for n in $(seq 0 59); do
    printf 'SUB S%d\nFOR I = 1 TO 2\nPRINT I\nNEXT\nEND SUB\n' "$n"
  done >"$1"
}

# laid_out_in_four: two programs laid out in 4 blanks, FOUR.BAS by the convention it keeps and
# four/four.bas (CR LF) under .editorconfig, with copies to compare them with.
laid_out_in_four() {
  printf 'SUB Show (N)\n    FOR I = 1 TO N\n        IF I > 1 THEN\n            PRINT I\n        END IF\n    NEXT\nEND SUB\nSUB Count (N)\n    DO WHILE N > 0\n        N = N - 1\n    LOOP\nEND SUB\n' >FOUR.BAS
  mkdir four
  printf 'root = true\n[*.bas]\nindent_style = space\nindent_size = 4\n' >four/.editorconfig
  printf 'SUB Show (N)\r\n    FOR I = 1 TO N\r\n        PRINT I\r\n    NEXT\r\nEND SUB\r\n' >four/four.bas
  cp FOUR.BAS plain-four-before
  cp four/four.bas four-before
}

# expect_laid_out_in_four_kept: the programs of laid_out_in_four are as they were written.
expect_laid_out_in_four_kept() {
  expect_same FOUR.BAS plain-four-before
  expect_same four/four.bas four-before
}

for file in "$(dirname "$0")"/cases_*.sh; do
  # shellcheck source=/dev/null
  source "$file"
done

finish_run
