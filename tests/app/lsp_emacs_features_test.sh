#!/usr/bin/env bash
# The language server's editor features through Emacs 28 and eglot 1.9 in batch mode, started by
# the README's Emacs set-up: what tests/app/lsp/emacs_features.el finds on the sample script.
set -euo pipefail
program="$1"
here="$(cd "$(dirname "$0")" && pwd)"
readme="$here/../../README.md"
command -v emacs >/dev/null || { echo "emacs is not installed (scripts/setup.sh installs emacs-nox and elpa-eglot)"; exit 1; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$program" make-sample "$work/game" >/dev/null
mkdir -p "$work/bin" "$work/home"
cp "$work/game/script.txt" "$work/script.before"
ln -s "$program" "$work/bin/pellomir"
awk '/^Emacs 28 with eglot/ {found = 1} found && /^```elisp$/ {inside = 1; next} inside && /^```$/ {exit} inside {print}' \
  "$readme" > "$work/home/.emacs"
export HOME="$work/home" XDG_CACHE_HOME="$work/cache" PATH="$work/bin:$PATH"
export PELLOMIR_GAME_DIR="$work/game" GAME="$work/game" OUT="$work/out"
cd "$work/game"
timeout 240 emacs --batch -l "$work/home/.emacs" -l "$here/lsp/emacs_features.el" >"$work/emacs.log" 2>&1 ||
  { echo "emacs failed:"; tail -n 30 "$work/emacs.log"; cat "$work/out" 2>/dev/null; exit 1; }

source "$here/lsp/editor_results.sh" "$work/emacs.log"
ferro="$(iconv -f cp932 -t utf-8 "$work/game/script.txt" | grep -c '^0,')"
expect highlights "$ferro"
expect references "$ferro"
expect acts 3
expect mended "2,3,ドヴィク,全角"
expect hover_window t
cmp "$work/script.before" "$work/game/script.txt" || { echo "FAIL: the script changed"; failures=$((failures + 1)); }
[ "$failures" -eq 0 ] && echo "all passed"
exit "$failures"
