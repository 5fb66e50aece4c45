#!/usr/bin/env bash
# Installs what is missing, builds the program and shows a scene: of the game in
# $PELLOMIR_GAME_DIR when set, else of the sample game it writes to build/sample-game.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DPELLOMIR_TESTS=OFF
cmake --build build/release
pellomir=build/release/pellomir

game="${PELLOMIR_GAME_DIR:-}"
bg="${PELLOMIR_BG:-bg,100,4800,1920}"
dialogue="${PELLOMIR_DIALOGUE:-2,5,Guard,\"Hi there</n>Bye\"}"
if [ -z "$game" ]; then
  game=build/sample-game
  "$pellomir" make-sample "$game"
fi
out=build/preview.png
echo "Rendering $bg and $dialogue from $game:"
"$pellomir" render --game-dir "$game" --bg "$bg" --dialogue "$dialogue" --out "$out"
echo "The preview is in $(realpath "$out")"
