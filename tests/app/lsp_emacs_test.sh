#!/usr/bin/env bash
# `pellomir lsp` through Emacs 28 and eglot (Debian's elpa-eglot) in batch mode, started by the
# README's Emacs set-up pasted unchanged, with `pellomir` on PATH and the game found by the
# server's own search: the sample script reads as Shift-JIS and a UTF-8 script as UTF-8, both
# attach, and so does a new script; a faulty line gets its error; a hover shows its picture; imenu
# lists every line of the outline; a buffer written under another name is taken up by its save.
set -euo pipefail
program="$1"
here="$(cd "$(dirname "$0")" && pwd)"
readme="$here/../../README.md"
command -v emacs >/dev/null || { echo "emacs is not installed (scripts/setup.sh installs emacs-nox and elpa-eglot)"; exit 1; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$program" make-sample "$work/game" >/dev/null
mkdir -p "$work/game/scripts" "$work/bin" "$work/home"
printf 'bg,100,4800,1920\n2,3,ドヴィク,やあ\n' > "$work/game/scripts/utf8.txt"
cp "$work/game/script.txt" "$work/script.before"
ln -s "$program" "$work/bin/pellomir"
awk '/^Emacs 28 with eglot/ {found = 1} found && /^```elisp$/ {inside = 1; next} inside && /^```$/ {exit} inside {print}' \
  "$readme" > "$work/home/.emacs"
grep -q eglot-ensure "$work/home/.emacs" || { echo "FAIL: no Emacs set-up in the README"; exit 1; }
export HOME="$work/home" XDG_CACHE_HOME="$work/cache" PATH="$work/bin:$PATH"
export PELLOMIR_GAME_DIR="$work/game" GAME="$work/game" OUT="$work/out"
cd "$work"
# --batch skips ~/.emacs: it is loaded as Emacs would load it at start.
timeout 240 emacs --batch -l "$work/home/.emacs" -l "$here/lsp/emacs_client.el" >"$work/emacs.log" 2>&1 ||
  { echo "emacs failed:"; tail -n 30 "$work/emacs.log"; cat "$work/out" 2>/dev/null; exit 1; }

source "$here/lsp/editor_results.sh" "$work/emacs.log"
expect sample_mode pellomir-script-mode
expect sample_coding japanese-cp932-dos
expect sample_managed t
expect sample_diagnostics 0
expect edit_diagnostics 1
expect hover_picture t
expect imenu_top 3
expect imenu_entries "$(iconv -f cp932 -t utf-8 "$work/game/script.txt" | grep -cE '^(bg,|[0-9]+,[0-9]+,|＃)')"
expect utf8_coding utf-8-unix
expect utf8_text_read t
expect utf8_managed t
expect renamed_hover t
expect new_managed t
expect new_diagnostics 1
cmp "$work/script.before" "$work/game/script.txt" || { echo "FAIL: the script changed"; failures=$((failures + 1)); }
[ "$failures" -eq 0 ] && echo "all passed"
exit "$failures"
