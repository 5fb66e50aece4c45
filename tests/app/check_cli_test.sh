#!/usr/bin/env bash
# `pellomir check` as a user and an editor meet it: findings on stdout in the compilers' form, a
# summary on stderr, exit statuses, usage errors, control characters kept off the terminal.
# Usage: check_cli_test.sh PELLOMIR
set -u
pellomir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
  echo "FAILED: $1"; echo "--- stdout:"; cat "$work/out"; echo "--- stderr:"; cat "$work/err"
  failures=$((failures + 1))
}

# run STATUS ARGS...: runs pellomir check with ARGS; the status must be STATUS.
run() {
  local status=$1
  shift
  "$pellomir" check "$@" >"$work/out" 2>"$work/err"
  local got=$?
  [ "$got" -eq "$status" ] || fail "pellomir check $* -> status $got (want $status)"
}

"$pellomir" make-sample "$work/game" >/dev/null || exit 1

# The sample script: nothing to say, and a summary.
run 0 "$work/game/script.txt" --game-dir "$work/game"
[ -s "$work/out" ] && fail "findings on the sample script"
grep -Eq '^40 lines, 0 errors, 0 warnings \(Shift-JIS\)$' "$work/err" || fail "summary of the sample script"
[ "$(wc -l <"$work/err")" -eq 1 ] || fail "more than the summary on stderr"

# A long text, an emoji and a background command without its comma: one warning each.
printf 'bg,100,4800,1920\n0,0,フェロ,一行目</n>二行目</n>三行目</n>四行目</n>五行目\n1,2,クエンナ,やった😀\nbg 100,1,2\n' \
  >"$work/warn.txt"
run 0 "$work/warn.txt" --game-dir "$work/game"
expected="$work/warn.txt:2:15: warning: the dialogue window does not show all of the text: 5 lines, the 5th cut off
$work/warn.txt:3:27: warning: the text holds “😀” (U+1F600), which Shift-JIS cannot hold: the game cannot show it
$work/warn.txt:4:3: warning: the line looks like a background command but is skipped: a background command reads bg,MAP,X,Y"
[ "$(cat "$work/out")" = "$expected" ] || fail "the three warnings"
grep -Eq '^4 lines, 0 errors, 3 warnings \(UTF-8\)$' "$work/err" || fail "summary with warnings"
run 1 "$work/warn.txt" --game-dir "$work/game" --strict

# Errors make the status 1; a control character of a line never reaches the terminal raw.
printf 'bg,777,1,2\r\n5,0,A,B\r\nbg,1,\033]0;title\007\r\n' >"$work/bad.txt"
run 1 "$work/bad.txt" --game-dir "$work/game" --encoding sjis
grep -q "^$work/bad.txt:1:4: error: no map numbered 777 is listed" "$work/out" || fail "map error"
grep -q "^$work/bad.txt:2:1: error: character number 5 is not one of" "$work/out" || fail "character error"
grep -q "^$work/bad.txt:3:1: error: the background command must read bg,MAP,X,Y: bg,1,␛]0;title␇$" "$work/out" || fail "shape error"
LC_ALL=C grep -q $'[\x01-\x08\x0b-\x1f\x7f]' "$work/out" && fail "a control character reached stdout"
grep -Eq '^3 lines, 3 errors, 0 warnings \(Shift-JIS\)$' "$work/err" || fail "summary with errors"

# Usage errors: one line on stderr, status 2.
for args in "" "a.txt b.txt" "$work/bad.txt --encoding latin1" "$work/bad.txt --bogus"; do
  # shellcheck disable=SC2086
  run 2 $args
  [ "$(wc -l <"$work/err")" -eq 1 ] && grep -q '^pellomir check: ' "$work/err" || fail "usage error for '$args'"
done
run 0 --help
grep -q -- '--strict' "$work/out" || fail "help"

# What cannot be checked at all: status 1 with the message.
run 1 "$work/missing.txt" --game-dir "$work/game"
grep -q 'missing.txt' "$work/err" || fail "missing script"
run 1 "$work/bad.txt" --game-dir "$work/no-game"
grep -q 'the game folder .*no-game/\? does not exist' "$work/err" || fail "missing game folder"
if [ -w /dev/full ]; then
  "$pellomir" check "$work/bad.txt" --game-dir "$work/game" >/dev/full 2>"$work/err"
  [ $? -eq 1 ] && grep -q 'cannot write to standard output' "$work/err" || fail "a full stdout"
fi

# Vim's quickfix reads the findings as they are printed.
if command -v vim >/dev/null; then
  (cd "$work" && vim -Nu NONE -i NONE -es \
    -c "set efm=%f:%l:%c:\ %t%*[^:]:\ %m" \
    -c "cexpr system('$pellomir check warn.txt --game-dir game 2>/dev/null')" \
    -c "redir! > qf.txt" -c "echo map(getqflist(), 'v:val.lnum . \":\" . v:val.col . \":\" . v:val.type')" \
    -c "redir END" -c "qa!" </dev/null)
  grep -q "\['2:15:w', '3:27:w', '4:3:w'\]" "$work/qf.txt" || { echo "FAILED: quickfix"; cat "$work/qf.txt"; failures=$((failures + 1)); }
fi

if [ "$failures" -ne 0 ]; then exit 1; fi
echo "check command line: all cases passed"
