#!/usr/bin/env bash
# The game folder as the command line finds it: through a Wine prefix's registry and its drive
# links when --game-dir is left out, never with a question. Usage: game_folder_cli_test.sh PELLOMIR WINE_FIXTURE
set -u
pellomir=$1
fixture=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

# A prefix whose registry (a real Wine-written one) names C:\ゲーム\オルラヴェイン\ for a
# 32-bit program, with drive C: linked to a folder of ours that holds the game there.
prefix="$work/prefix"
mkdir -p "$prefix/dosdevices" "$work/drive_c/ゲーム"
cp "$fixture" "$prefix/system.reg"
ln -s ../../drive_c "$prefix/dosdevices/c:"
"$pellomir" make-sample "$work/drive_c/ゲーム/オルラヴェイン" >/dev/null || exit 1
game="$(realpath "$work/drive_c")/ゲーム/オルラヴェイン/"

out=$(WINEPREFIX="$prefix" timeout 60 "$pellomir" find-game 2>"$work/err")
[ "$out" = "$game" ] || fail "find-game printed '$out', want '$game'"

out=$(WINEPREFIX="$prefix" timeout 60 "$pellomir" render --bg bg,100,4800,1920 --dialogue '2,5,Guard,Hi' \
  --out "$work/scene.png" 2>"$work/err")
[ $? -eq 0 ] || fail "render through the registry: $(cat "$work/err")"
[ "$out" = $'bg,100,4800,1920\n2,5,Guard,Hi' ] || fail "render printed '$out'"
[ -s "$work/scene.png" ] || fail "render wrote no picture"

# A prefix that names no game: a message and status 1, no picture, and nobody is asked.
mkdir -p "$work/empty"
WINEPREFIX="$work/empty" timeout 60 "$pellomir" render --bg bg,100,4800,1920 --out "$work/none.png" \
  </dev/null >/dev/null 2>"$work/err"
status=$?
[ $status -eq 1 ] || fail "render without a game: status $status"
grep -q 'names no existing game folder; give it with --game-dir DIR' "$work/err" || fail "message: $(cat "$work/err")"
[ -e "$work/none.png" ] && fail "render without a game wrote a picture"
WINEPREFIX="$work/empty" timeout 60 "$pellomir" find-game >/dev/null 2>&1 && fail "find-game found a game in an empty prefix"

# The window with --game-dir asks nobody, whatever the registry says: it shows itself and, told to,
# quits once painted (a question would wait until the timeout).
WINEPREFIX="$work/empty" PELLOMIR_QUIT_WHEN_SHOWN=1 timeout 60 "$pellomir" --game-dir "$game" </dev/null \
  >"$work/out" 2>"$work/err" || fail "the window with --game-dir did not come up by itself: $(cat "$work/err")"
grep -q '^shown ' "$work/out" || fail "the window with --game-dir was not shown"

if [ "$failures" -ne 0 ]; then exit 1; fi
echo "game folder command line: all cases passed"
