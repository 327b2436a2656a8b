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
(defun test-report (format &rest args)
  (let ((coding-system-for-write 'utf-8-unix))
    (write-region (concat (apply #'format format args) "\n") nil "report" t)))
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
  finish
}
run_case "emacs: with veltfmt not on PATH, formatting and saving leave the file as it was" \
  emacs_missing_veltfmt
