;;; veltfmt.el --- QuickBASIC programs laid out by veltfmt, through eglot  -*- lexical-binding: t -*-

;;; Commentary:

;; Load it from your init file:
;;
;;   (load "/usr/share/velt/editors/emacs/veltfmt.el")
;;
;; QuickBASIC buffers (*.BAS, *.BI and *.BM in any letter case, and the major modes named in
;; `veltfmt-major-modes') start `veltfmt --lsp' through eglot: its warnings come through
;; Flymake, and `eglot-format-buffer' (or M-x veltfmt-format-buffer, and saving) lays the
;; buffer out; RET indents the line it ends and the new one.  Where veltfmt is not installed
;; nothing starts, the buffer stays as it is, and a message says so (once in a session, and
;; on each M-x veltfmt-format-buffer).
;; Emacs has no BASIC mode of its own: where none is installed, `veltfmt-basic-mode' (a
;; minimal one) takes those files.

;;; Code:

(require 'eglot)

(defgroup veltfmt nil
  "QuickBASIC programs laid out by veltfmt."
  :group 'tools)

(defcustom veltfmt-server-command '("veltfmt" "--lsp")
  "The command line that starts veltfmt's language server."
  :type '(repeat string))

(defcustom veltfmt-format-on-save t
  "Non-nil lays the buffer out before it is saved."
  :type 'boolean)

(defcustom veltfmt-major-modes '(veltfmt-basic-mode basic-mode basic-qb45-mode qb64-mode)
  "The major modes whose buffers veltfmt's server takes."
  :type '(repeat symbol))

(defvar veltfmt-basic-mode-syntax-table
  (let ((table (make-syntax-table)))
    ;; ' starts a comment to the end of the line; strings are in double quotes only.
    (modify-syntax-entry ?' "<" table)
    (modify-syntax-entry ?\n ">" table)
    (modify-syntax-entry ?\" "\"" table)
    (modify-syntax-entry ?_ "_" table)
    table)
  "Syntax table of `veltfmt-basic-mode'.")

(define-derived-mode veltfmt-basic-mode prog-mode "QBasic"
  "A minimal major mode for QuickBASIC programs, for veltfmt's server."
  (setq-local comment-start "' ")
  (setq-local comment-start-skip "'+\\s-*"))

;; Another BASIC mode, where one is installed, keeps the files.
(unless (rassq 'basic-mode auto-mode-alist)
  (add-to-list 'auto-mode-alist
               '("\\.\\([Bb][Aa][Ss]\\|[Bb][Ii]\\|[Bb][Mm]\\)\\'" . veltfmt-basic-mode)))

(add-to-list 'eglot-server-programs
             (cons (mapcar (lambda (mode) (list mode :language-id "basic")) veltfmt-major-modes)
                   (lambda (&optional _interactive) veltfmt-server-command)))

(defvar-local veltfmt--managed nil
  "Non-nil in a buffer whose server is veltfmt's.")

(defun veltfmt--line-count (text)
  "The line ends in TEXT."
  (let ((count 0) (at 0))
    (while (setq at (string-search "\n" text at))
      (setq count (1+ count) at (1+ at)))
    count))

(defun veltfmt--replace-line (old-start old-end source new-start new-end)
  "Make OLD-START to OLD-END what SOURCE has from NEW-START to NEW-END.
Only what differs between their ends changes: markers and the point in the
text kept before and after it stay where they were."
  (let ((same (compare-buffer-substrings nil old-start old-end source new-start new-end)))
    (unless (eq same 0)
      (let* ((size (min (- old-end old-start) (- new-end new-start)))
             (prefix (min size (1- (abs same))))
             (suffix (- size prefix)))
        ;; Mostly only the indentation differs: all the rest is the same.
        (unless (eq 0 (compare-buffer-substrings nil (- old-end suffix) old-end
                                                 source (- new-end suffix) new-end))
          (setq suffix 0)
          (while (eq (char-before (- old-end suffix))
                     (with-current-buffer source (char-before (- new-end suffix))))
            (setq suffix (1+ suffix))))
        (goto-char (+ old-start prefix))
        (delete-region (point) (- old-end suffix))
        (insert-buffer-substring source (+ new-start prefix) (- new-end suffix))))))

(defun veltfmt--apply-edit (beg end new-text)
  "Make the text from BEG to END NEW-TEXT, of as many lines, line by line."
  (let ((source (generate-new-buffer " *veltfmt-edit*" t))
        (target (current-buffer))
        (end (copy-marker end)))
    (unwind-protect
        (let ((from 1) (to nil) (at beg) (same nil))
          (with-current-buffer source (insert new-text) (setq to (point-max)))
          ;; From one differing line to the next: the lines between are the same.
          (while (not (eq 0 (setq same (compare-buffer-substrings nil at end source from to))))
            (let* ((offset (1- (abs same)))
                   (old-start (progn (goto-char (+ at offset)) (line-beginning-position)))
                   (old-end (min (line-end-position) end))
                   (new-start (- (+ from offset) (- (+ at offset) old-start)))
                   (new-end (with-current-buffer source
                              (goto-char new-start) (line-end-position))))
              (veltfmt--replace-line old-start old-end source new-start new-end)
              (set-buffer target)
              (setq at (min (1+ (line-end-position)) end)
                    from (min (1+ new-end) to)))))
      (set-marker end nil)
      (kill-buffer source))))

(defun veltfmt--apply-text-edits (original edits &optional version &rest more)
  "Apply EDITS of veltfmt's server line by line, each changed line alone.
Eglot's own way (ORIGINAL, with VERSION and MORE) diffs each edit by
characters, which takes seconds over a whole file; the server changes lines
in place, so lines are paired instead.  Edits of another server, for another
version, or that change how many lines there are go to ORIGINAL."
  (if (not (and veltfmt--managed
                (or (not version) (equal version eglot--versioned-identifier))))
      (apply original edits version more)
    (let* ((regions (mapcar (lambda (edit)
                              (let ((region (eglot--range-region (plist-get edit :range))))
                                (list (car region) (cdr region) (plist-get edit :newText))))
                            edits))
           (regions (sort regions (lambda (a b) (> (car a) (car b)))))
           (paired (seq-every-p
                    (pcase-lambda (`(,beg ,end ,text))
                      (= (veltfmt--line-count text)
                         (veltfmt--line-count (buffer-substring-no-properties beg end))))
                    regions)))
      (if (or (not paired) (null regions))
          (apply original edits version more)
        (atomic-change-group
          (save-excursion
            (combine-change-calls (car (car (last regions))) (cadr (car regions))
              (dolist (region regions)
                (apply #'veltfmt--apply-edit region)))))))))

(advice-add 'eglot--apply-text-edits :around #'veltfmt--apply-text-edits)

(defun veltfmt--say-missing ()
  "Say that veltfmt cannot be found, and what follows."
  (message "veltfmt: %s is not installed or not on PATH; the buffer is left as it is"
           (car veltfmt-server-command)))

(defun veltfmt-format-buffer ()
  "Lay out the buffer through veltfmt's server; without one, leave it alone."
  (interactive)
  (cond ((eglot-managed-p) (eglot-format-buffer))
        ((called-interactively-p 'any) (veltfmt--say-missing))))

(defun veltfmt--on-return ()
  "Ask the server to indent the line RET began, as eglot does for \\`C-j'.
Eglot asks for on-type formatting when the key typed is the server's trigger
character, a line end; RET is another key (13), which inserts one too."
  (when (and veltfmt--managed (eglot-managed-p) (eq last-command-event ?\n)
             (not (eq last-input-event ?\n)))
    ;; The server must have the line end before it is asked: eglot sends changes when idle.
    (eglot--signal-textDocument/didChange)
    (eglot-format (point) nil ?\n)
    ;; The indentation came in front of the point: typing goes on after it.
    (when (< (current-column) (current-indentation))
      (back-to-indentation))))

(defun veltfmt--before-save ()
  "Lay out the buffer before saving it, where `veltfmt-format-on-save' says so."
  (when veltfmt-format-on-save
    (veltfmt-format-buffer)))

(defvar veltfmt--told-missing nil
  "Non-nil once this session was told that veltfmt cannot be found.")

(defun veltfmt--start ()
  "Start veltfmt's server for this buffer, where veltfmt is installed."
  (if (not (executable-find (car veltfmt-server-command)))
      (unless veltfmt--told-missing
        (setq veltfmt--told-missing t)
        (veltfmt--say-missing))
    (setq veltfmt--managed t)
    (add-hook 'before-save-hook #'veltfmt--before-save nil t)
    ;; After electric indentation: the server's indentation has the last word.
    (add-hook 'post-self-insert-hook #'veltfmt--on-return 90 t)
    (eglot-ensure)))

(dolist (mode veltfmt-major-modes)
  (add-hook (intern (format "%s-hook" mode)) #'veltfmt--start))

(provide 'veltfmt)
;;; veltfmt.el ends here
