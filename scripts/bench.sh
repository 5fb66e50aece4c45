#!/usr/bin/env bash
# Builds Release and runs every benchmark; each ends with its `figure` lines.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DPELLOMIR_BENCH=ON -DPELLOMIR_TESTS=OFF
cmake --build build/release
for b in build/release/bench/*_bench; do
  echo "== $(basename "$b")"
  "$b"
done
