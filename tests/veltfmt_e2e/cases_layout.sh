# shellcheck shell=bash
# Where labels, continued lines and the comments before a closing keyword stand, from the
# command line and from .editorconfig.

# A label written in the first column, one written indented, a sum continued under its first
# string, and a comment at the column of the ELSE it leads into.
AUTHORS='IF a THEN\nTop:\n    Inner: PRINT 1\n  s$ = "x" + _\n       "y"\n'"'"' the other way\nELSE\n  GOTO Top\nEND IF\n'

labels_continued_lines_and_comments() {
  printf "$AUTHORS" >a.bas
  fmt a.bas
  expect_status 0
  expect_output 'IF a THEN\nTop:\n  Inner: PRINT 1\n  s$ = "x" + _\n       "y"\n'"'"' the other way\nELSE\n  GOTO Top\nEND IF\n'
  fmt --labels=left --continuation=indent a.bas
  expect_output 'IF a THEN\nTop:\nInner: PRINT 1\n  s$ = "x" + _\n    "y"\n'"'"' the other way\nELSE\n  GOTO Top\nEND IF\n'
  fmt -i 4 --labels=block a.bas
  expect_output 'IF a THEN\n    Top:\n    Inner: PRINT 1\n    s$ = "x" + _\n         "y"\n'"'"' the other way\nELSE\n    GOTO Top\nEND IF\n'
  finish
}
run_case "labels, continued lines and comments before ELSE, under each placement" labels_continued_lines_and_comments

layout_properties_of_editorconfig() {
  printf "$AUTHORS" >PROG.BAS
  printf 'root = true\n[*.{bas,BAS}]\nindent_size = 4\nveltfmt_labels = block\n' >.editorconfig
  fmt PROG.BAS
  expect_status 0
  expect_output 'IF a THEN\n    Top:\n    Inner: PRINT 1\n    s$ = "x" + _\n         "y"\n'"'"' the other way\nELSE\n    GOTO Top\nEND IF\n'
  fmt --labels=as-written PROG.BAS  # the command line wins
  expect_output 'IF a THEN\nTop:\n    Inner: PRINT 1\n    s$ = "x" + _\n         "y"\n'"'"' the other way\nELSE\n    GOTO Top\nEND IF\n'
  finish
}
run_case ".editorconfig: veltfmt_labels, unless --labels" layout_properties_of_editorconfig

# Keywords, a name like one, a string and a comment, and a metacommand comment; the "$" are
# BASIC's.
# shellcheck disable=SC2016
LOWER='$dynamic\nif a then print left$(b$, 1); "if" '"'"' if\nLoop1: goto Loop1\n'"'"'$include: '"'"'x.bi'"'"'\nend\n'

# shellcheck disable=SC2016
keyword_case_from_the_command_line_and_editorconfig() {
  printf "$LOWER" >a.bas
  fmt --case=upper a.bas
  expect_status 0
  expect_output '$DYNAMIC\nIF a THEN PRINT LEFT$(b$, 1); "if" '"'"' if\nLoop1: GOTO Loop1\n'"'"'$INCLUDE: '"'"'x.bi'"'"'\nEND\n'
  fmt --case=camel a.bas
  expect_output '$Dynamic\nIf a Then Print Left$(b$, 1); "if" '"'"' if\nLoop1: GoTo Loop1\n'"'"'$Include: '"'"'x.bi'"'"'\nEnd\n'
  printf 'root = true\n[*.bas]\nveltfmt_case = upper\n' >.editorconfig
  fmt -c a.bas
  expect_status 1
  fmt --case=keep a.bas  # the command line wins
  expect_status 0
  expect_output "$LOWER"
  fmt --case=title a.bas
  expect_status 2
  finish
}
run_case "--case and veltfmt_case, unless --case" keyword_case_from_the_command_line_and_editorconfig

# The blanks between tokens; a string, the gap before a comment and DATA keep theirs.
# shellcheck disable=SC2016
CRAMPED='for i=1 to 3\nprint#1,left$( a$ ,i);"a  b"    '"'"' x\nnext\ndata  1 ,2\n'

# shellcheck disable=SC2016
spacing_from_the_command_line_and_editorconfig() {
  printf "$CRAMPED" >a.bas
  fmt --spacing=normal --case=upper -w a.bas
  expect_status 0
  expect_bytes a.bas 'FOR i = 1 TO 3\n  PRINT #1, LEFT$(a$, i); "a  b"    '"'"' x\nNEXT\nDATA  1 ,2\n'
  fmt --spacing=normal --case=upper -c a.bas  # laid out already
  expect_status 0
  printf "$CRAMPED" >a.bas
  printf 'root = true\n[*.bas]\nveltfmt_spacing = normal\n' >.editorconfig
  fmt -c a.bas
  expect_status 1
  fmt --spacing=keep a.bas  # the command line wins
  expect_status 0
  expect_output 'for i=1 to 3\n  print#1,left$( a$ ,i);"a  b"    '"'"' x\nnext\ndata  1 ,2\n'
  fmt --spacing=tight a.bas
  expect_status 2
  finish
}
run_case "--spacing and veltfmt_spacing, unless --spacing" spacing_from_the_command_line_and_editorconfig

# Whole programs laid out the way their authors' tools lay them out come out as they are, and
# come back to it after their keywords and blanks are scrambled; DATA items keep their blanks.
INSIDE=$SOURCE_DIR/tests/fixtures/inside

# scramble FILE: its keywords in lower case, blanks taken from around "=", "," and "+" and
# added inside "(", outside strings and DATA.
scramble() {
  fmt --case=lower "$1"
  sed -e '/^ *[Dd][Aa][Tt][Aa]/b' -e '/"/!s/ = /=/g' -e '/"/!s/, /,/g' -e '/"/!s/ + /+/g' \
    -e 's/(/( /g' "$OUT" >scrambled.bas
}

whole_programs_keep_their_style() {
  local program options
  for program in CAMEL:--case=camel UPPER:--case=upper; do
    options=${program#*:}
    fmt "$options" --spacing=normal -i 4 "$INSIDE/${program%%:*}.BAS"
    expect_status 0
    expect_output_same "$INSIDE/${program%%:*}.BAS"
    scramble "$INSIDE/${program%%:*}.BAS"
    fmt "$options" --spacing=normal -i 4 scrambled.bas
    expect_output_same "$INSIDE/${program%%:*}.BAS"
  done
  fmt --case=upper "$INSIDE/DOSERA.BAS"
  expect_output_same "$INSIDE/DOSERA.BAS"
  fmt --case=lower "$INSIDE/DOSERA.BAS"
  cp "$OUT" lower.bas
  fmt --case=upper lower.bas
  expect_output_same "$INSIDE/DOSERA.BAS"
  finish
}
run_case "whole programs in the IDE's styles and a DOS-era one keep them" whole_programs_keep_their_style

# The body of a SELECT's CASE, kept in a file of its own to be included there: its code stands
# at the depth of the block that includes it.
FRAGMENT='      IF Key$ = "q" THEN\n        Done = -1\n      END IF\nAgain:\n      Tries = Tries + 1\n'

fragment_keeps_its_base() {
  printf "$FRAGMENT" >body.bi
  fmt -c body.bi
  expect_status 0
  expect_output ''
  printf '      IF Key$ = "q" THEN\n      Done = -1\n            END IF\nAgain:\n         Tries = Tries + 1\n' >untidy.bi
  fmt -i 4 untidy.bi
  expect_status 0
  expect_output '      IF Key$ = "q" THEN\n          Done = -1\n      END IF\nAgain:\n      Tries = Tries + 1\n'
  fmt -w untidy.bi
  expect_status 0
  expect_bytes untidy.bi "$FRAGMENT"
  finish
}
run_case "a fragment keeps the base it stands at; blocks nest from there" fragment_keeps_its_base
