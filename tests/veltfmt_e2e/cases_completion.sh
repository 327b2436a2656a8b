# shellcheck shell=bash
# What ships for other programs: the bash completion offers exactly the options --help lists,
# the pre-commit hook's command still runs, and so does the README's hook, in pre-commit.

# completed WORD...: what the completion offers for the last WORD after veltfmt, one a line.
completed() {
  bash -c 'source "$1"; shift; COMP_WORDS=(veltfmt "$@"); COMP_CWORD=$#; _veltfmt
    printf "%s\n" "${COMPREPLY[@]}"' completion "$SOURCE_DIR/completion/veltfmt.bash" "$@"
}

# completion_options WORD...: what the completion tells readline (compopt) for the last WORD,
# as "-o nospace", one a line; nothing where it adds a blank after the word as usual.
completion_options() {
  bash -c 'source "$1"; shift; compopt() { printf "%s\n" "$*"; }
    COMP_WORDS=(veltfmt "$@"); COMP_CWORD=$#; _veltfmt' completion \
    "$SOURCE_DIR/completion/veltfmt.bash" "$@"
}

# The options in the help's option lines: "  -w, --write ..." and "      --labels=PLACE ...".
help_options() {
  sed -nE 's/^  (-[[:alnum:]]), (--[a-z-]+).*/\1\n\2/p; s/^      (--[a-z-]+).*/\1/p' "$1"
}

completion_offers_every_option() {
  "$VELTFMT_HELP" >help.txt
  help_options help.txt | LC_ALL=C sort >listed
  completed - | LC_ALL=C sort >offered
  [ "$(wc -l <listed)" -ge 20 ] || fail "too few options read from --help: $(tr '\n' ' ' <listed)"
  cmp -s listed offered ||
    fail "completion and --help differ: $(diff listed offered | grep '^[<>]' | tr '\n' ' ')"
  for option in --jobs --labels --continuation -z --null --lines --exclude --lsp; do
    completed - | grep -qx -- "$option" || fail "$option is not offered"
  done
  # An option that needs its value: `=` and no blank, so that the value follows at once.
  local option
  for option in --indent --labels --continuation --case --spacing --jobs --stdin-filename \
    --lines --exclude; do
    [ "$(completed "${option:0:5}")" = "$option=" ] ||
      fail "${option:0:5} completes to: $(completed "${option:0:5}")"
    [ "$(completion_options "${option:0:5}")" = "-o nospace" ] ||
      fail "${option:0:5}: a blank follows ($(completion_options "${option:0:5}"))"
  done
  [ "$(completed --lab)" = --labels= ] || fail "--lab completes to: $(completed --lab)"
  [ "$(completed --labels = b)" = block ] || fail "--labels=b offers: $(completed --labels = b)"
  [ "$(completed --exc)" = --exclude= ] || fail "--exc completes to: $(completed --exc)"
  # One that stands alone, or many to choose from: as readline has them.
  [ "$(completed --stric)" = --strict ] || fail "--stric completes to: $(completed --stric)"
  [ -z "$(completion_options --stric)" ] || fail "--stric: $(completion_options --stric)"
  [ -z "$(completion_options --l)" ] || fail "--l: $(completion_options --l)"
  [ "$(completed --jobs 1 | head -1)" = 1 ] || fail "--jobs values: $(completed --jobs 1)"
  [ -z "$(completed --lines '')" ] || fail "--lines offers: $(completed --lines '')"
  [ "$(completed --strict = '' | tr '\n' ' ')" = "true false " ] ||
    fail "--strict= offers: $(completed --strict = '')"
  [ "$(completed --tabs = f)" = false ] || fail "--tabs=f offers: $(completed --tabs = f)"
  finish
}
run_case "bash completion: the options --help lists, no more, no fewer" completion_offers_every_option

# The hook's entry, run as pre-commit runs it: its words, then the staged files' names.
pre_commit_hook_runs() {
  local entry words
  entry=$(sed -n 's/^ *entry: *//p' "$SOURCE_DIR/.pre-commit-hooks.yaml")
  [ "${entry%% *}" = veltfmt ] || fail "the hook runs: $entry"
  read -ra words <<<"${entry#veltfmt}"
  printf "$UNTIDY" >a.bas
  printf "$TIDY" >b.BAS
  fmt "${words[@]}" a.bas b.BAS
  expect_status 0
  expect_no_errors
  expect_output 'a.bas\n'  # the file it rewrote, named
  expect_bytes a.bas "$TIDY"
  expect_bytes b.BAS "$TIDY"
  finish
}
run_case "pre-commit: the hook's command lays out the files it is given" pre_commit_hook_runs

# The README's .pre-commit-config.yaml: its lines under "repos:", less the README's indent.
readme_pre_commit_config() {
  sed -n '/^### pre-commit$/,/^### /p' "$SOURCE_DIR/README.md" |
    sed -n '/^    repos:$/,/^[^ ]/{/^    /s/^    //p}'
}

# commit_with_hook: `git commit` of what is staged, with the built veltfmt first on the PATH.
commit_with_hook() {
  PATH="$(dirname "$VELTFMT"):$PATH" git commit -qm change >"$OUT" 2>&1
  # shellcheck disable=SC2034  # read by expect_status
  STATUS=$?
}

# The README's hook in a project of its own: its entry alone, then pre-commit running it at a
# commit, which fails once, names the file it rewrote, and passes once that file is added.
readme_pre_commit_hook_works() {
  local entry words name
  readme_pre_commit_config >config.yaml
  grep -qx '  - repo: local' config.yaml || fail "no local hook in the README: $(cat config.yaml)"
  entry=$(sed -n 's/^ *entry: *//p' config.yaml)
  [ "${entry%% *}" = veltfmt ] || fail "the README's hook runs: $entry"
  read -ra words <<<"${entry#veltfmt}"
  printf "$UNTIDY" >a.bas
  fmt "${words[@]}" a.bas
  expect_status 0
  expect_output 'a.bas\n'
  expect_bytes a.bas "$TIDY"
  needs_tool git
  needs_tool pre-commit
  mkdir project
  cd project || return
  git init -q . && git config user.name velt && git config user.email velt@example.org
  mv ../config.yaml .pre-commit-config.yaml
  printf "$TIDY" >a.bas
  printf "$TIDY" >b.BAS
  printf 'notes\n' >c.txt
  git add . && git commit -qm start --no-verify
  export PRE_COMMIT_HOME=$PWD/../pre-commit-home
  pre-commit install >/dev/null || fail "pre-commit install failed"
  printf "$UNTIDY" >b.BAS
  printf "$UNTIDY" >a.bas
  printf 'more notes\n' >c.txt
  git add .
  commit_with_hook
  expect_status 1
  grep -q 'veltfmt' "$OUT" || fail "the hook did not run: $(head -c 400 "$OUT")"
  for name in a.bas b.BAS; do
    grep -qx "$name" "$OUT" || fail "$name, rewritten, is not named: $(head -c 400 "$OUT")"
  done
  expect_bytes a.bas "$TIDY"
  expect_bytes b.BAS "$TIDY"
  git add a.bas b.BAS
  commit_with_hook
  expect_status 0
  [ -z "$(git status --porcelain)" ] || fail "left after the commit: $(git status --porcelain)"
  finish
}
run_posix_case "pre-commit: the README's local hook, at a commit" readme_pre_commit_hook_works
