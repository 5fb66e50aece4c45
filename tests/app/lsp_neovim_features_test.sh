#!/usr/bin/env bash
# The language server's editor features through a real client, headless Neovim (Debian's 0.7):
# what tests/app/lsp/neovim_features.lua finds on the sample script. The script file stays as it was.
set -euo pipefail
program="$1"
here="$(cd "$(dirname "$0")" && pwd)"
command -v nvim >/dev/null || { echo "nvim is not installed (scripts/setup.sh installs neovim)"; exit 1; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$program" make-sample "$work/game" >/dev/null
cp "$work/game/script.txt" "$work/script.before"
export XDG_CACHE_HOME="$work/cache" PELLOMIR="$program" GAME="$work/game" OUT="$work/out"
timeout 180 nvim --headless -u NONE -i NONE -n -c "luafile $here/lsp/neovim_features.lua" >/dev/null 2>"$work/nvim.err" ||
  { echo "nvim failed:"; cat "$work/nvim.err"; cat "$work/out" 2>/dev/null; exit 1; }

source "$here/lsp/editor_results.sh" "$work/nvim.err"
expect hover_shown_line true
expect hover_cut_line true
expect hover_hidden_line true
expect quickfix_title "Change to 2,3,ドヴィク,全角の行"
expect quickfix_diagnostics 1
expect mended_line "2,3,ドヴィク,全角の行"
expect mended_warnings 0
expect scene_action_kinds "pellomir.show,pellomir.follow,pellomir.picture"
expect signature "bg,MAP,X,Y:2"
ferro="$(iconv -f cp932 -t utf-8 "$work/game/script.txt" | grep -c '^0,')"
expect highlights "$ferro/$ferro"
expect references "$ferro/$ferro"
expect acts "第一幕　川辺の村|第三幕　街道|第二幕　湖の森"
expect hint_dovik true
expect tokens_whole true
expect folds true
cmp "$work/script.before" "$work/game/script.txt" || { echo "FAIL: the script changed"; failures=$((failures + 1)); }
[ "$failures" -eq 0 ] && echo "all passed"
exit "$failures"
