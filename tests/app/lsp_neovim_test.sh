#!/usr/bin/env bash
# `pellomir lsp` through a real client, headless Neovim (Debian's 0.7), started by the README's
# Neovim 0.7 set-up pasted unchanged, with `pellomir` on PATH and the game found by the server's
# own search: the sample script (Shift-JIS, at the top of the game folder), a UTF-8 script and a
# new one attach; a faulty line typed gets its error at once over the whole line, a character
# Shift-JIS cannot hold an error on its own bytes; completion lists portraits with their pictures,
# the map's whole centre and NPCs by name; a hover's picture is the scene `render` draws; the
# outline nests scenes under the acts. No script file changes.
set -euo pipefail
program="$1"
here="$(cd "$(dirname "$0")" && pwd)"
readme="$here/../../README.md"
command -v nvim >/dev/null || { echo "nvim is not installed (scripts/setup.sh installs neovim)"; exit 1; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$program" make-sample "$work/game" >/dev/null
mkdir -p "$work/game/scripts" "$work/bin" "$work/home/.config/nvim"
printf 'bg,100,4800,1920\n2,3,ドヴィク,やあ\n' > "$work/game/scripts/utf8.txt"
cp "$work/game/script.txt" "$work/script.before"
cp "$work/game/scripts/utf8.txt" "$work/utf8.before"
ln -s "$program" "$work/bin/pellomir"
# The README's block, as a reader pastes it.
awk '/^Neovim 0.7 \(Debian 12\)/ {found = 1} found && /^```lua$/ {inside = 1; next} inside && /^```$/ {exit} inside {print}' \
  "$readme" > "$work/home/.config/nvim/init.lua"
grep -q start_client "$work/home/.config/nvim/init.lua" || { echo "FAIL: no Neovim 0.7 set-up in the README"; exit 1; }
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_CACHE_HOME="$work/cache" PATH="$work/bin:$PATH"
export PELLOMIR_GAME_DIR="$work/game" GAME="$work/game" OUT="$work/out"
unset XDG_DATA_HOME XDG_STATE_HOME
cd "$work"
timeout 240 nvim --headless -i NONE -n -c "luafile $here/lsp/neovim_client.lua" >/dev/null 2>"$work/nvim.err" ||
  { echo "nvim failed:"; cat "$work/nvim.err"; cat "$work/out" 2>/dev/null; exit 1; }

source "$here/lsp/editor_results.sh" "$work/nvim.err"
expect fileencoding cp932
expect offset_encoding utf-8
expect omnifunc v:lua.vim.lsp.omnifunc
expect opened_diagnostics 0
expect outline_acts 3
expect edit_error 1:3:0-5
expect emoji_finding "1:$(value emoji_bytes)"
expect portrait_picture_exists true
[[ "$(value centre)" =~ ^[0-9]+,[0-9]+$ ]] || { echo "FAIL: the centre is not X,Y"; failures=$((failures + 1)); }
expect npcs_by_name true
expect utf8_fileencoding utf-8
expect utf8_attached true
expect new_attached true
expect new_checked true
[ "$(value portraits)" -gt 0 ] || { echo "FAIL: no portraits"; failures=$((failures + 1)); }
[ "$(value outline_first_scenes)" -gt 1 ] || { echo "FAIL: the first act holds no scenes"; failures=$((failures + 1)); }

# The hover's picture is render's picture of the same scene, byte for byte (the same pixels and
# the same commands in its text chunks).
line="$(value hover_line)"
bg="$(iconv -f cp932 -t utf-8 "$work/game/script.txt" | tr -d '\r' | head -n 12 | grep '^bg,' | tail -n 1)"
"$program" render --game-dir "$work/game" --bg "$bg" --dialogue "$line" --out "$work/render.png" >/dev/null
cmp "$work/render.png" "$(value hover_picture)" || { echo "FAIL: the hover's picture is not render's"; failures=$((failures + 1)); }
cmp "$work/script.before" "$work/game/script.txt" || { echo "FAIL: the script changed"; failures=$((failures + 1)); }
cmp "$work/utf8.before" "$work/game/scripts/utf8.txt" || { echo "FAIL: the UTF-8 script changed"; failures=$((failures + 1)); }
[ ! -e "$work/game/scripts/new.txt" ] || { echo "FAIL: the new script was written"; failures=$((failures + 1)); }
[ "$failures" -eq 0 ] && echo "all passed"
exit "$failures"
