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
  needs_editorconfig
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
