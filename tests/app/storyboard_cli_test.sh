#!/usr/bin/env bash
# `pellomir storyboard` as a user meets it: exit statuses, the per-line messages, the summary and
# the progress shown on a terminal. Usage: storyboard_cli_test.sh PELLOMIR
set -u
pellomir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# expect STATUS -- PATTERN -- ARGS...: runs pellomir with ARGS; the status must be STATUS and
# stderr must match the extended regular expression PATTERN.
expect() {
  local status=$1 pattern=$3
  shift 4
  "$pellomir" "$@" >"$work/out" 2>"$work/err"
  local got=$?
  if [ "$got" -ne "$status" ] || ! grep -Eq -- "$pattern" "$work/err"; then
    echo "FAILED: pellomir $* -> status $got (want $status), stderr:"; cat "$work/err"
    failures=$((failures + 1))
  fi
}

"$pellomir" make-sample "$work/game" >/dev/null || exit 1
printf 'bg,100,4800,1920\r\n2,0,A,B\r\n5,0,C,D\r\nprose\r\n' >"$work/bad.txt"

mkdir -p "$work/noprefix"
WINEPREFIX="$work/noprefix" expect 1 -- 'names no existing game folder; give it with --game-dir DIR' -- \
  storyboard "$work/game/script.txt" --out "$work/sb"
expect 2 -- '--out is required' -- storyboard "$work/game/script.txt" --game-dir "$work/game"
expect 2 -- 'give one SCRIPT' -- storyboard --game-dir "$work/game" --out "$work/sb"
expect 2 -- '--encoding is sjis or utf8' -- storyboard "$work/bad.txt" --game-dir "$work/game" --out "$work/sb" --encoding latin1
expect 1 -- 'missing.txt' -- storyboard "$work/missing.txt" --game-dir "$work/game" --out "$work/sb"
[ -e "$work/sb" ] && { echo "FAILED: a run that could not start made its folder"; failures=$((failures + 1)); }
expect 0 -- '^18 scenes, 15 skipped lines, 0 failed lines in [0-9.]+ s: .*/sb/index.html$' -- \
  storyboard "$work/game/script.txt" --game-dir "$work/game" --out "$work/sb"
[ -f "$work/sb/index.html" ] && [ -f "$work/sb/L00008.png" ] || { echo "FAILED: no sheet or picture"; failures=$((failures + 1)); }
expect 1 -- "^$work/bad.txt:3: character number 5 is not one of" -- \
  storyboard "$work/bad.txt" --game-dir "$work/game" --out "$work/bad" --encoding utf8
grep -q '^1 scene, 1 skipped line, 1 failed line in' "$work/err" || { echo "FAILED: summary"; cat "$work/err"; failures=$((failures + 1)); }

# On a terminal the run shows its progress, and ends on a clean line with the summary.
if command -v script >/dev/null; then
  script -qec "'$pellomir' storyboard '$work/game/script.txt' --game-dir '$work/game' --out '$work/tty'" /dev/null >"$work/tty.log"
  grep -q 'pellomir storyboard: [0-9]* of 18 scenes' "$work/tty.log" || { echo "FAILED: no progress"; cat "$work/tty.log"; failures=$((failures + 1)); }
fi

if [ "$failures" -ne 0 ]; then exit 1; fi
echo "storyboard command line: all cases passed"
