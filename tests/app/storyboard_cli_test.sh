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

# fail MESSAGE: counts a failed check and shows what stderr held.
fail() {
  echo "FAILED: $1"; cat "$work/err"
  failures=$((failures + 1))
}

# A file that cannot be read or written gives the system's reason.
expect 1 -- "^pellomir storyboard: cannot read $work: Is a directory$" -- storyboard "$work" --game-dir "$work/game" --out "$work/sb"
expect 1 -- "^pellomir render: cannot write $work/no/x.png: No such file or directory$" -- \
  render --game-dir "$work/game" --bg bg,100,4800,1920 --out "$work/no/x.png"

# A rerun removes the pictures of the earlier run that it did not make (line 3 fails now), and
# leaves what the writer put there.
printf 'bg,100,4800,1920\r\n2,0,A,B\r\n2,1,C,D\r\n' >"$work/good.txt"
expect 0 -- '^2 scenes' -- storyboard "$work/good.txt" --game-dir "$work/game" --out "$work/rerun"
cp "$work/rerun/L00003.png" "$work/rerun/mine.png"
printf 'notes' >"$work/rerun/L00004.png"
expect 1 -- '^1 scene, 1 skipped line, 1 failed line' -- \
  storyboard "$work/bad.txt" --game-dir "$work/game" --out "$work/rerun"
[ "$(cd "$work/rerun" && LC_ALL=C ls -A | tr '\n' ' ')" = "L00002.png L00004.png index.html mine.png " ] ||
  fail "rerun left: $(ls -A "$work/rerun")"

# UTF-16 with or without a byte-order mark, and standard input.
if command -v iconv >/dev/null; then
  iconv -f SHIFT_JIS -t UTF-16LE "$work/game/script.txt" >"$work/utf16.txt"
  expect 0 -- '^18 scenes, 15 skipped lines, 0 failed lines' -- \
    storyboard "$work/utf16.txt" --game-dir "$work/game" --out "$work/utf16"
  grep -q 'UTF-16LE' "$work/utf16/index.html" || fail "UTF-16 not named in the sheet"
fi
"$pellomir" storyboard - --game-dir "$work/game" --out "$work/stdin" <"$work/game/script.txt" 2>"$work/err" ||
  fail "storyboard from standard input"
grep -q '^18 scenes' "$work/err" || fail "standard input: summary"

# A script without any scene command is an error, not "0 scenes".
LC_ALL=C awk 'BEGIN { srand(3); for (i = 0; i < 20000; i++) printf "%c", 1 + int(rand() * 255) }' >"$work/random.bin"
expect 1 -- 'random.bin has no scene command \(bg,MAP,X,Y or CHARA,IMAGE,NAME,TEXT\): [0-9]+ lines read as' -- \
  storyboard "$work/random.bin" --game-dir "$work/game" --out "$work/random"
[ -e "$work/random/index.html" ] && fail "a sheet for a script without scenes"

# Control characters of a script never reach the terminal raw.
printf 'bg,\033]0;owned\007,1,1\r\nbg,\033[2J\r,2,3\r\n' >"$work/escape.txt"
expect 1 -- "escape.txt:1: '␛]0;owned␇' is not a valid integer value" -- \
  storyboard "$work/escape.txt" --game-dir "$work/game" --out "$work/escape"
LC_ALL=C grep -q "$(printf '[\033\r\007]')" "$work/err" && fail "a control character reached stderr"

# Ctrl+C in the middle of a run: the pictures written so far stay, no temporary file, no sheet,
# and the message says how many.
{ echo 'bg,100,4800,1920'; for i in $(seq 1 400); do echo "2,0,A,scene $i"; done; } >"$work/long.txt"
# (Job control on: a script's background job would otherwise start with SIGINT ignored.)
set -m
"$pellomir" storyboard "$work/long.txt" --game-dir "$work/game" --out "$work/long" 2>"$work/err" &
run=$!
set +m
for _ in $(seq 1 600); do [ -e "$work/long/L00010.png" ] && break; sleep 0.05; done
kill -INT "$run"
wait "$run"
status=$?
[ "$status" -eq 130 ] || fail "interrupted run: status $status"
grep -Eq "^pellomir storyboard: interrupted by SIGINT: [0-9]+ of 400 scenes written to $work/long/; no contact sheet written$" "$work/err" ||
  fail "interrupted run: message"
[ -z "$(find "$work/long" -name '.*')" ] || fail "temporary files left: $(find "$work/long" -name '.*')"
[ -e "$work/long/index.html" ] && fail "an interrupted run wrote a sheet"
written=$(grep -Eo '[0-9]+ of 400 scenes written' "$work/err" | grep -Eo '^[0-9]+')
[ "$written" = "$(find "$work/long" -name 'L*.png' | wc -l)" ] || fail "interrupted run: $written written, $(ls "$work/long" | wc -l) there"

# Two programs reading the same game at once never make each other fail, and the same scene
# gives the same bytes every time.
for i in 1 2 3 4 5; do
  "$pellomir" render --game-dir "$work/game" --bg bg,100,4800,1920 --dialogue "16,1,村人,こんにちは" \
    --out "$work/a$i.png" >/dev/null 2>"$work/err.a" &
  a=$!
  "$pellomir" render --game-dir "$work/game" --bg bg,100,4800,1920 --dialogue "16,1,村人,こんにちは" \
    --out "$work/b$i.png" >/dev/null 2>"$work/err.b"
  b=$?
  wait "$a" && [ "$b" -eq 0 ] || { cat "$work/err.a" "$work/err.b" >"$work/err"; fail "two renders at once"; }
  cmp -s "$work/a1.png" "$work/a$i.png" && cmp -s "$work/a1.png" "$work/b$i.png" || fail "render $i differs"
done

if [ "$failures" -ne 0 ]; then exit 1; fi
echo "storyboard command line: all cases passed"
