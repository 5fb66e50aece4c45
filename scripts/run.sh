#!/usr/bin/env bash
# Installs what is missing, builds the program and starts the editor window: on $PELLOMIR_GAME_DIR
# when set, else on the game that the Wine registry names ($WINEPREFIX, else ~/.wine), else on the
# sample game it writes to build/sample-game. Without a display it renders a scene to a PNG instead.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DPELLOMIR_TESTS=OFF
cmake --build build/release
pellomir=build/release/pellomir

game=""
if [ -n "${PELLOMIR_GAME_DIR:-}" ]; then
  game="$PELLOMIR_GAME_DIR"
  echo "The game folder: $game (PELLOMIR_GAME_DIR)"
elif game="$("$pellomir" find-game 2>/dev/null)"; then
  echo "The game folder named by the Wine registry: $game"
else
  game=build/sample-game
  if [ -f "$game/Orlavane.dat" ]; then
    echo "No game in the Wine registry; using the sample game in $game"
  else
    echo "No game in the Wine registry; writing the sample game to $game"
    "$pellomir" make-sample --force "$game" >/dev/null
  fi
fi

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec "$pellomir" --game-dir "$game"
fi

bg="${PELLOMIR_BG:-bg,100,4800,1920}"
dialogue="${PELLOMIR_DIALOGUE:-2,5,Guard,\"Hi there</n>Bye\"}"
out=build/preview.png
echo "No display to show the window on (DISPLAY is not set), so the scene $bg with $dialogue"
echo "is drawn to a file instead:"
"$pellomir" render --game-dir "$game" --bg "$bg" --dialogue "$dialogue" --out "$out"
echo "The preview is in $(realpath "$out")"
