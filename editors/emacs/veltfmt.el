;;; veltfmt.el --- QuickBASIC programs laid out by veltfmt, through eglot  -*- lexical-binding: t -*-

;;; Commentary:

;; Load it from your init file:
;;
;;   (load "/usr/share/velt/editors/emacs/veltfmt.el")
;;
;; QuickBASIC buffers (*.BAS, *.BI and *.BM in any letter case, and the major modes named in
;; `veltfmt-major-modes') start `veltfmt --lsp' through eglot: its warnings come through
;; Flymake, and `eglot-format-buffer' (or M-x veltfmt-format-buffer, and saving) lays the
;; buffer out.  Where veltfmt is not installed nothing starts and the buffer stays as it is.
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

(defun veltfmt-format-buffer ()
  "Lay out the buffer through veltfmt's server; without one, leave it alone."
  (interactive)
  (when (eglot-managed-p)
    (eglot-format-buffer)))

(defun veltfmt--before-save ()
  "Lay out the buffer before saving it, where `veltfmt-format-on-save' says so."
  (when veltfmt-format-on-save
    (veltfmt-format-buffer)))

(defun veltfmt--start ()
  "Start veltfmt's server for this buffer, where veltfmt is installed."
  (when (executable-find (car veltfmt-server-command))
    (add-hook 'before-save-hook #'veltfmt--before-save nil t)
    (eglot-ensure)))

(dolist (mode veltfmt-major-modes)
  (add-hook (intern (format "%s-hook" mode)) #'veltfmt--start))

(provide 'veltfmt)
;;; veltfmt.el ends here
