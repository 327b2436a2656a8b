# shellcheck shell=bash
# Emacs with eglot and editors/emacs/veltfmt.el: the buffer laid out through `veltfmt --lsp`
# equals veltfmt's own output, the server's warnings reach Flymake, and without veltfmt the
# buffer stays as it was.

# emacs_with FORM...: Emacs in batch mode with the set-up loaded, evaluating the forms; an error
# ends it with a status other than 0. Helpers there: (test-wait PREDICATE WHAT) waits for
# PREDICATE, (test-command) runs what follows a command (eglot connects, Flymake starts
# there), (test-write FILE) writes the buffer as saving would, (test-report FORMAT ARG...) adds
# a line to the file "report".
emacs_with() {
  needs_tool emacs
  {
    cat <<'ELISP'
(defun test-wait (predicate what)
  (let ((deadline (+ (float-time) 20)))
    (while (and (not (funcall predicate)) (< (float-time) deadline))
      (accept-process-output nil 0.05))
    (unless (funcall predicate) (error "Timed out waiting for %s" what))))
(defun test-command () (run-hooks 'post-command-hook))
(defun test-write (file)
  (let ((coding-system-for-write buffer-file-coding-system)) (write-region nil nil file)))
(defconst test-directory default-directory)
(defun test-report (format &rest args)
  (let ((coding-system-for-write 'utf-8-unix))
    (write-region (concat (apply #'format format args) "\n") nil
                  (expand-file-name "report" test-directory) t)))
ELISP
    printf '%s\n' "$@"
    echo '(kill-emacs 0)'
  } >test.el
  in_editor emacs --batch --eval '(setq make-backup-files nil)' \
    -l "$EDITORS/emacs/veltfmt.el" -l "$PWD/test.el"
  grep -q "Cannot open load file.*eglot" editor.log && skip "eglot is not installed"
}

# The editor's indent as veltfmt's default, and the server attached.
EMACS_READY=('(setq-local tab-width 2)' '(setq-local indent-tabs-mode nil)' '(test-command)'
  '(test-wait (lambda () (eglot-current-server)) "the server")')

emacs_formats_demo() {
  needs_lsp
  cp "$EXAMPLE" DEMO.BAS
  formatted DEMO.BAS want
  expect_changes DEMO.BAS want
  emacs_with '(find-file "DEMO.BAS")' "${EMACS_READY[@]}" '(eglot-format-buffer)' \
    '(test-write "out")'
  expect_status 0
  expect_same out want
  expect_same DEMO.BAS "$EXAMPLE"
  finish
}
run_case "emacs: eglot-format-buffer on the example gives what veltfmt prints" emacs_formats_demo

emacs_save_lf() {
  needs_lsp
  printf "$UNTIDY_LF" >SAVED.BAS
  formatted SAVED.BAS want
  expect_bytes want "$TIDY_LF"
  emacs_with '(find-file "SAVED.BAS")' "${EMACS_READY[@]}" '(set-buffer-modified-p t)' \
    '(save-buffer)'
  expect_status 0
  expect_bytes SAVED.BAS "$TIDY_LF"
  finish
}
run_case "emacs: saving an upper-case *.BAS with LF line ends lays it out" emacs_save_lf

emacs_diagnostic() {
  needs_lsp
  printf "$BROKEN_LF" >broken.bas
  emacs_with '(find-file "broken.bas")' "${EMACS_READY[@]}" '(test-command)' \
    '(test-wait (lambda () (flymake-diagnostics)) "diagnostics")' \
    '(dolist (d (flymake-diagnostics))
       (test-report "%d: %s" (line-number-at-pos (flymake-diagnostic-beg d))
                    (flymake-diagnostic-text d)))'
  expect_status 0
  grep -Eq '^2: .*NEXT without FOR' report || fail "diagnostics: $(cat report 2>&1)"
  finish
}
run_case "emacs: NEXT without FOR reaches Flymake on line 2" emacs_diagnostic

emacs_missing_veltfmt() {
  hide_installed_veltfmt
  cp "$EXAMPLE" DEMO.BAS
  emacs_with '(find-file "DEMO.BAS")' '(test-report "%s" major-mode)' '(test-command)' \
    '(veltfmt-format-buffer)' '(test-write "out")' '(set-buffer-modified-p t)' \
    '(save-buffer)' '(test-report "managed %s" (eglot-managed-p))'
  expect_status 0
  expect_same out "$EXAMPLE"
  expect_same DEMO.BAS "$EXAMPLE"
  grep -qx 'veltfmt-basic-mode' report || fail "report: $(cat report 2>&1)"
  grep -qx 'managed nil' report || fail "report: $(cat report 2>&1)"
  ! grep -qi 'error' editor.log || fail "Emacs said: $(head -c 600 editor.log)"
  grep -q 'veltfmt: veltfmt is not installed or not on PATH; the buffer is left as it is' \
    editor.log || fail "Emacs said: $(head -c 600 editor.log)"
  finish
}
run_case "emacs: with veltfmt not on PATH, formatting and saving leave the file as it was" \
  emacs_missing_veltfmt

emacs_on_return() {
  needs_lsp
  printf 'DO\n  PRINT 1' >typed.bas
  # Typed as keys: RET is 13, which inserts a line end.
  emacs_with '(find-file "typed.bas")' "${EMACS_READY[@]}" '(goto-char (point-max))' \
    '(execute-kbd-macro (kbd "RET I F SPC x SPC T H E N RET y RET E N D SPC I F RET L O O P RET"))' \
    '(test-write "out")'
  expect_status 0
  # Each line ended indents it where it closes a block, and the new line to its level.
  expect_bytes out 'DO\n  PRINT 1\n  IF x THEN\n    y\n  END IF\nLOOP\n'
  finish
}
run_case "emacs: RET indents the line it ends and the next, through the server" emacs_on_return

emacs_keeps_place() {
  needs_lsp
  many_procedures MANY.BAS
  formatted MANY.BAS want
  # Line 203 changes, line 201 (a SUB) does not.
  emacs_with '(find-file "MANY.BAS")' "${EMACS_READY[@]}" \
    '(goto-char (point-min)) (forward-line 200) (forward-char 2) (push-mark (point) t)' \
    '(forward-line 2) (forward-char 3)' '(setq kept (point-marker))' '(eglot-format-buffer)' \
    '(test-report "%d %d %d %d" (line-number-at-pos) (current-column)
       (line-number-at-pos (mark t)) (line-number-at-pos kept))' '(test-write "out")'
  expect_status 0
  expect_same out want
  # The point on its text (moved by the indentation added: the SUBs keep their flat bodies),
  # the mark and a marker kept.
  grep -qx '203 5 201 203' report || fail "report: $(cat report 2>&1)"
  finish
}
run_case "emacs: a whole-file change keeps the point's line, the mark and markers" \
  emacs_keeps_place

emacs_open_and_save() {
  needs_lsp
  # With Emacs's own defaults (a tab for each level), in 4 blanks that the file's own
  # convention keeps, and under .editorconfig.
  printf 'SUB Show (N)\n\tFOR I = 1 TO N\n\t\tPRINT I\n\tNEXT\nEND SUB\n' >TABS.BAS
  laid_out_in_four
  cp TABS.BAS tabs-before
  local file open=()
  for file in TABS.BAS FOUR.BAS four/four.bas; do
    open+=("(find-file \"$file\")" '(test-command)'
      '(test-wait (lambda () (eglot-current-server)) "the server")'
      '(test-report "modified %s" (buffer-modified-p))' '(set-buffer-modified-p t)'
      '(save-buffer)')
  done
  emacs_with "${open[@]}"
  expect_status 0
  expect_same TABS.BAS tabs-before
  expect_laid_out_in_four_kept
  [ "$(cat report)" = "$(printf 'modified nil\nmodified nil\nmodified nil')" ] ||
    fail "report: $(cat report)"
  finish
}
run_case "emacs: opening and saving a laid-out program changes nothing" emacs_open_and_save
