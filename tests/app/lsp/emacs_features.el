;;; The language server's editor features through eglot 1.9's own commands, on the sample script
;;; opened by the README's set-up: highlights where point rests (as eldoc asks for them), a quick fix
;;; applied by `eglot-code-actions', references through xref, workspace symbols through xref's
;;; apropos, and the hover's window text.  Each result is one line "name value" in $OUT.
(require 'eglot)
(require 'xref)
(setq eglot-sync-connect t eglot-autoreconnect nil)
(defvar pellomir-out (getenv "OUT"))
(defvar pellomir-game (getenv "GAME"))
(defvar pellomir-published 0)
(cl-defmethod eglot-handle-notification :before
  (_server (_method (eql textDocument/publishDiagnostics)) &key &allow-other-keys)
  (setq pellomir-published (1+ pellomir-published)))
(defun pellomir-say (name value)
  (let ((coding-system-for-write 'utf-8-unix))
    (write-region (format "%s %s\n" name value) nil pellomir-out t 'silent)))
(defun pellomir-wait (what test)
  (let ((deadline (+ (float-time) 30)))
    (while (and (not (funcall test)) (< (float-time) deadline))
      (accept-process-output nil 0.05))
    (or (funcall test) (progn (pellomir-say "timeout" what) nil))))
(defun pellomir-line (text)
  (goto-char (point-min))
  (search-forward text)
  (beginning-of-line))

(condition-case failure
    (progn
      (find-file (expand-file-name "script.txt" pellomir-game))
      (run-hooks 'post-command-hook)
      (pellomir-wait "connect" (lambda () (eglot-managed-p)))
      (pellomir-wait "diagnostics" (lambda () (> pellomir-published 0)))
      ;; Highlights of Ferro's lines, asked as eldoc asks when point rests.
      (pellomir-line "0,0,フェロ")
      (eglot--highlight-piggyback nil)
      (pellomir-wait "highlights" (lambda () eglot--highlights))
      (pellomir-say "highlights" (length eglot--highlights))
      ;; References of his name, through xref.
      (pellomir-line "0,0,フェロ")
      (forward-char 5)
      (pellomir-say "references" (length (xref-backend-references 'eglot (xref-backend-identifier-at-point 'eglot))))
      ;; The acts, through xref's apropos (workspace symbols).
      (pellomir-say "acts" (length (xref-backend-apropos 'eglot "幕")))
      ;; A full-width line mended by its quick fix.
      (pellomir-line "bgm,3")
      (insert "２，３，ドヴィク，全角\n")
      (eglot--signal-textDocument/didChange)
      (let ((before pellomir-published))
        (pellomir-wait "typed" (lambda () (> pellomir-published before))))
      (forward-line -1)
      ;; As M-x eglot-code-action-quickfix runs it: one quick fix is applied without a question.
      (eglot-code-actions (line-beginning-position) (line-end-position) "quickfix" t)
      (pellomir-say "mended" (buffer-substring-no-properties (line-beginning-position) (line-end-position)))
      ;; The hover's window text.
      (pellomir-line "1,2,クエンナ")
      (let ((hover (jsonrpc-request (eglot-current-server) :textDocument/hover (eglot--TextDocumentPositionParams))))
        (pellomir-say "hover_window" (and (string-match-p "  2 │ でも" (plist-get (plist-get hover :contents) :value)) t)))
      (set-buffer-modified-p nil))
  (error (pellomir-say "failed" (error-message-string failure))))
(kill-emacs 0)
