# shellcheck shell=bash
# Directory trees: the walk, the order of output with parallel jobs, diffs applied by patch,
# a check in a git work tree.

# make_tree: a tree of programs, tidy and not, with files and entries the walk passes over.
make_tree() {
  mkdir -p tree/src/lib tree/B tree/.hidden tree/docs
  printf "$UNTIDY" >tree/main.bas
  printf "$TIDY" >tree/Tidy.BAS
  printf "$UNTIDY_LF" >tree/src/a.bi
  printf "$UNTIDY_LF" >tree/src/lib/z.bm
  printf "$UNTIDY" >tree/src/lib/Y.Bm
  printf "$UNTIDY" >tree/B/b.bas
  printf "$UNTIDY" >tree/.hidden/skipped.bas
  printf "$UNTIDY" >tree/.dotfile.bas
  printf "$UNTIDY" >tree/docs/notes.txt
  printf "$UNTIDY" >tree/src.bas
}

directory_tree_in_sorted_order() {
  make_tree
  fmt -l tree
  expect_status 0
  expect_no_errors
  # Each directory in byte order of names, files and subdirectories together.
  expect_output 'tree/B/b.bas\ntree/main.bas\ntree/src/a.bi\ntree/src/lib/Y.Bm\ntree/src/lib/z.bm\ntree/src.bas\n'
  fmt -l tree/src/ tree/main.bas
  expect_output 'tree/src/a.bi\ntree/src/lib/Y.Bm\ntree/src/lib/z.bm\ntree/main.bas\n'
  (cd tree && $RUNNER "$VELTFMT" -l . >"$OUT" 2>"$OUT.err" </dev/null)
  expect_output './B/b.bas\n./main.bas\n./src/a.bi\n./src/lib/Y.Bm\n./src/lib/z.bm\n./src.bas\n'
  fmt -w tree
  expect_status 0
  expect_bytes tree/src/lib/z.bm "$TIDY_LF"
  expect_bytes tree/.hidden/skipped.bas "$UNTIDY"
  expect_bytes tree/.dotfile.bas "$UNTIDY"
  expect_bytes tree/docs/notes.txt "$UNTIDY"
  fmt -c tree
  expect_status 0
  finish
}
run_case "a directory tree: sorted, hidden entries and other files skipped" directory_tree_in_sorted_order

links_to_directories_are_not_followed() {
  make_tree
  ln -s ../tree/src tree/zlink
  ln -s src/a.bi tree/linked.bas
  fmt -l tree
  expect_output 'tree/B/b.bas\ntree/main.bas\ntree/src/a.bi\ntree/src/lib/Y.Bm\ntree/src/lib/z.bm\ntree/src.bas\n'
  expect_errors '^tree/linked\.bas: a symbolic link; passed over'
  expect_status 0  # a note, no error
  fmt -l tree/zlink  # named: followed
  expect_output 'tree/zlink/a.bi\ntree/zlink/lib/Y.Bm\ntree/zlink/lib/z.bm\n'
  finish
}
run_posix_case "symbolic links are not followed in a walk; a link to a file gets a note" links_to_directories_are_not_followed

# make_many N: N programs in a few directories, some tidy, some with warnings, one binary.
make_many() {
  local i dir
  for i in $(seq 1 "$1"); do
    dir=d$((i % 4))
    mkdir -p "$dir"
    case $((i % 5)) in
      0) printf "$TIDY" >"$dir/p$i.bas" ;;
      1) printf 'FOR I = 1 TO %d\nPRINT I\n' "$i" >"$dir/p$i.bas" ;;
      2) printf "$UNTIDY_LF" >"$dir/p$i.bas" ;;
      *) { printf "$UNTIDY"; printf '%0*d\r\n' $((i * 37)) 0; } >"$dir/p$i.bas" ;;
    esac
  done
  printf '\374\000BIN' >d1/binary.bas
}

parallel_jobs_keep_the_order() {
  make_many 120
  local option
  for option in -l -d ''; do
    # shellcheck disable=SC2086
    fmt -j 1 $option .
    mv "$OUT" one.out
    mv "$OUT.err" one.err
    for jobs in 3 8; do
      # shellcheck disable=SC2086
      fmt -j "$jobs" $option .
      expect_status 0  # the binary file is skipped, the warnings are no errors
      cmp -s "$OUT" one.out || fail "-j $jobs $option: standard output differs from -j 1"
      cmp -s "$OUT.err" one.err || fail "-j $jobs $option: standard error differs from -j 1"
    done
    rm one.out one.err
  done
  grep -q 'd1/binary.bas: binary file, skipped' "$OUT.err" || fail "no message for the binary file"
  [ "$(grep -c 'FOR is never closed' "$OUT.err")" = 24 ] || fail "not every warning: $(grep -c 'FOR is never closed' "$OUT.err")"
  finish
}
run_case "-j: output, messages and diffs in the order of -j 1" parallel_jobs_keep_the_order

diff_applies_with_patch() {
  needs_tool patch
  make_tree
  printf 'SUB NoEnd\nPRINT' >tree/noend.bas            # no final line end
  printf 'WHILE 1\r\n\tx = 1 \r\r\nWEND\r\n' >tree/cr.bas  # a CR that is a byte of its line
  printf '\357\273\277  SUB Bom\r\nPRINT\r\nEND SUB\r\n' >tree/bom.bas
  cp -r tree expected
  fmt -s -w expected
  fmt -s -d tree
  expect_status 0
  cp "$OUT" changes.diff
  patch -p0 --dry-run <changes.diff >/dev/null 2>&1 || fail "patch -p0 refuses the diff"
  patch -p0 <changes.diff >/dev/null 2>&1
  diff -r tree expected >/dev/null || fail "the patched tree is not the formatted one: $(diff -r tree expected | head -5)"
  fmt -s -d tree
  expect_output ''
  finish
}
run_case "-d: patch -p0 applies the diff of a tree, CR LF, no final line end, BOM" diff_applies_with_patch

check_in_a_git_work_tree() {
  needs_tool git
  make_tree
  cd tree || return 1
  # shellcheck disable=SC2015  # any of the three failing means no repository here
  git init -q . && git add -A && git -c user.name=t -c user.email=t@example.org commit -qm init ||
    skip "git cannot make a repository here"
  $RUNNER "$VELTFMT" --check . >"$OUT" 2>"$OUT.err" </dev/null
  STATUS=$?
  expect_status 1
  expect_output './B/b.bas\n./main.bas\n./src/a.bi\n./src/lib/Y.Bm\n./src/lib/z.bm\n./src.bas\n'
  [ -z "$(git status --porcelain)" ] || fail "--check changed the work tree: $(git status --porcelain)"
  $RUNNER "$VELTFMT" -w . >"$OUT" 2>"$OUT.err" </dev/null
  [ "$(git diff --name-only | tr '\n' ' ')" = "B/b.bas main.bas src.bas src/a.bi src/lib/Y.Bm src/lib/z.bm " ] ||
    fail "git sees these changed: $(git diff --name-only | tr '\n' ' ')"
  git fsck --no-progress >/dev/null 2>&1 || fail "the repository is damaged"
  $RUNNER "$VELTFMT" --check . >"$OUT" 2>"$OUT.err" </dev/null
  # shellcheck disable=SC2034  # read by expect_status
  STATUS=$?
  expect_status 0
  expect_output ''
  finish
}
run_case "--check in a git work tree: exit 1, nothing written, .git skipped" check_in_a_git_work_tree

# Each directory of a batch stays open until its files are in place: the batch goes in place
# before they would run out.
many_directories_few_open_files() {
  local i
  for i in $(seq 1 300); do
    mkdir "d$i"
    printf "$UNTIDY" >"d$i/a.bas"
  done
  (ulimit -n 64 && "$VELTFMT" -w -j 8 . >"$OUT" 2>"$OUT.err" </dev/null)
  # shellcheck disable=SC2034  # read by expect_status
  STATUS=$?
  expect_status 0
  expect_no_errors
  for i in 1 150 300; do expect_bytes "d$i/a.bas" "$TIDY"; done
  finish
}
run_posix_case "-w on a tree of many directories under a small limit on open files" many_directories_few_open_files
