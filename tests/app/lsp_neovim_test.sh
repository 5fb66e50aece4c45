#!/usr/bin/env bash
# `pellomir lsp` through a real client, headless Neovim (Debian's 0.7): the sample script opened as
# cp932 has no diagnostics, a faulty line typed gets its error at once, a character Shift-JIS
# cannot hold gets its warning on its own byte, completion after "2," lists the portraits with
# their pictures, and a hover's picture is the scene `render` draws. The script file stays as it was.
set -euo pipefail
program="$1"
here="$(cd "$(dirname "$0")" && pwd)"
command -v nvim >/dev/null || { echo "nvim is not installed (scripts/setup.sh installs neovim)"; exit 1; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$program" make-sample "$work/game" >/dev/null
cp "$work/game/script.txt" "$work/script.before"
export XDG_CACHE_HOME="$work/cache" PELLOMIR="$program" GAME="$work/game" OUT="$work/out"
timeout 180 nvim --headless -u NONE -i NONE -n -c "luafile $here/lsp/neovim_client.lua" >/dev/null 2>"$work/nvim.err" ||
  { echo "nvim failed:"; cat "$work/nvim.err"; cat "$work/out" 2>/dev/null; exit 1; }

failures=0
value() { sed -n "s/^$1 //p" "$work/out"; }
expect() {
  local got; got="$(value "$1")"
  if [ "$got" != "$2" ]; then echo "FAIL $1: got '$got', expected '$2'"; failures=$((failures + 1)); fi
}
cat "$work/out"
! grep -q '^timeout' "$work/out" || { echo "FAIL: a step timed out"; failures=$((failures + 1)); }
expect fileencoding cp932
expect opened_diagnostics 0
expect offset_encoding utf-8
expect edit_error 1:3:0
expect emoji_warning "2:$(value emoji_byte)"
expect portrait_picture_exists true
[ "$(value portraits)" -gt 0 ] || { echo "FAIL: no portraits"; failures=$((failures + 1)); }

# The hover's picture is render's picture of the same scene, byte for byte (the same pixels and
# the same commands in its text chunks).
line="$(value hover_line)"
bg="$(iconv -f cp932 -t utf-8 "$work/game/script.txt" | tr -d '\r' | head -n 12 | grep '^bg,' | tail -n 1)"
"$program" render --game-dir "$work/game" --bg "$bg" --dialogue "$line" --out "$work/render.png" >/dev/null
cmp "$work/render.png" "$(value hover_picture)" || { echo "FAIL: the hover's picture is not render's"; failures=$((failures + 1)); }
cmp "$work/script.before" "$work/game/script.txt" || { echo "FAIL: the script changed"; failures=$((failures + 1)); }
[ "$failures" -eq 0 ] && echo "all passed"
exit "$failures"
