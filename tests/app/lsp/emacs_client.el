;;; Drives `pellomir lsp' through Emacs and eglot as the README's set-up starts them (~/.emacs is the
;;; README's block, pasted unchanged): opens the sample script (Shift-JIS), a UTF-8 script and a new
;;; script, types a faulty line, hovers, reads the outline through imenu and writes a buffer under
;;; another name.  Each result is one line "name value" in $OUT; the shell test reads them.
(require 'eglot)
(require 'imenu)
(setq eglot-sync-connect t eglot-autoreconnect nil)
(defvar pellomir-out (getenv "OUT"))
(defvar pellomir-game (getenv "GAME"))
(defvar pellomir-published nil "(URI . DIAGNOSTICS) as the server published them, newest first.")
(cl-defmethod eglot-handle-notification :before
  (_server (_method (eql textDocument/publishDiagnostics)) &key uri diagnostics &allow-other-keys)
  (push (cons uri diagnostics) pellomir-published))

(defun pellomir-say (name value)
  ;; Whatever the current buffer's coding: the shell reads UTF-8 lines ending in LF.
  (let ((coding-system-for-write 'utf-8-unix))
    (write-region (format "%s %s\n" name value) nil pellomir-out t 'silent)))
(defun pellomir-wait (what test)
  (let ((deadline (+ (float-time) 30)))
    (while (and (not (funcall test)) (< (float-time) deadline))
      (accept-process-output nil 0.05))
    (or (funcall test) (progn (pellomir-say "timeout" what) nil))))
(defun pellomir-open (file)
  "Visits FILE as a person would, then runs what the command loop runs after a command."
  (find-file file)
  (run-hooks 'post-command-hook)
  (pellomir-wait (format "connect %s" file) (lambda () (eglot-managed-p)))
  (current-buffer))
(defun pellomir-diagnostics (buffer)
  (let ((uri (with-current-buffer buffer (eglot--path-to-uri buffer-file-name))))
    (cdr (assoc uri pellomir-published))))
(defun pellomir-request (method params)
  (jsonrpc-request (eglot-current-server) method params))

(condition-case failure
    (progn
      ;; The sample script at the top of the game folder.
      (let ((sample (pellomir-open (expand-file-name "script.txt" pellomir-game))))
        (pellomir-say "sample_mode" major-mode)
        (pellomir-say "sample_coding" buffer-file-coding-system)
        (pellomir-say "sample_managed" (eglot-managed-p))
        (pellomir-wait "sample diagnostics" (lambda () (assoc (eglot--path-to-uri buffer-file-name) pellomir-published)))
        (pellomir-say "sample_diagnostics" (length (pellomir-diagnostics sample)))
        ;; A faulty line typed: its error, as soon as the change reaches the server.
        (goto-char (point-min))
        (forward-line 3)
        (insert "2,99,\n")
        (eglot--signal-textDocument/didChange)
        (pellomir-wait "edit" (lambda () (> (length (pellomir-diagnostics sample)) 0)))
        (pellomir-say "edit_diagnostics" (length (pellomir-diagnostics sample)))
        (forward-line -1)
        (delete-region (line-beginning-position) (1+ (line-end-position)))
        (eglot--signal-textDocument/didChange)
        ;; The hover of the sample's line 8, a dialogue line.
        (goto-char (point-min))
        (forward-line 7)
        (let ((hover (pellomir-request :textDocument/hover (eglot--TextDocumentPositionParams))))
          (pellomir-say "hover_picture" (and (string-match "(\\(file://[^)]+\\.png\\))" (plist-get (plist-get hover :contents) :value))
                                             (file-readable-p (eglot--uri-to-path (match-string 1 (plist-get (plist-get hover :contents) :value)))))))
        ;; The outline: imenu's entries, every background line its own.
        (let* ((index (funcall imenu-create-index-function))
               (count 0))
          (cl-labels ((walk (entries) (dolist (entry entries)
                                        (if (imenu--subalist-p entry) (walk (cdr entry)) (setq count (1+ count))))))
            (walk index))
          (pellomir-say "imenu_top" (length index))
          (pellomir-say "imenu_entries" count))
        (set-buffer-modified-p nil))
      ;; A UTF-8 script in scripts/: read as UTF-8, not as mojibake.
      (let ((utf8 (pellomir-open (expand-file-name "scripts/utf8.txt" pellomir-game))))
        (pellomir-say "utf8_coding" buffer-file-coding-system)
        (pellomir-say "utf8_text_read" (and (string-match-p "ドヴィク" (buffer-string)) t))
        (pellomir-say "utf8_managed" (eglot-managed-p))
        ;; Written under another name (C-x C-w): the server takes the new name up with its save,
        ;; and hovers there answer.
        (write-file (expand-file-name "scripts/renamed.txt" pellomir-game))
        (run-hooks 'post-command-hook)
        (pellomir-wait "renamed" (lambda () (pellomir-diagnostics (current-buffer))))
        (goto-char (point-min))
        (forward-line 1)
        (pellomir-say "renamed_hover"
                      (condition-case err (and (pellomir-request :textDocument/hover (eglot--TextDocumentPositionParams)) t)
                        (error (format "error:%S" err)))))
      ;; A new script: attached before it exists on disk.
      (let ((new (pellomir-open (expand-file-name "scripts/new.txt" pellomir-game))))
        (pellomir-say "new_managed" (eglot-managed-p))
        (insert "bg,100,4800,1920\n2,99,\n")
        (eglot--signal-textDocument/didChange)
        (pellomir-wait "new check" (lambda () (> (length (pellomir-diagnostics new)) 0)))
        (pellomir-say "new_diagnostics" (length (pellomir-diagnostics new)))
        (set-buffer-modified-p nil)))
  (error (pellomir-say "failed" (format "%S" failure))))
(ignore-errors (eglot-shutdown (eglot-current-server)))
(kill-emacs 0)
