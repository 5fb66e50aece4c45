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
  [ $? -eq 1 ] && [ "$(cat "$work/err")" = "pellomir check: cannot write to standard output: No space left on device" ] ||
    fail "a full stdout is one line with the system's reason"
fi

# The verdict storyboard gives: a script without any scene command is an error on line 1 (before
# the lines' own findings), and lines that end in CR alone, read as one line, get a warning.
printf 'bg,100,4800,1920\r2,5,Guard,Hi\r' >"$work/cr.txt"
: >"$work/empty.txt"
printf '; prose only\nbg 100,1,2\n' >"$work/prose.txt"
head -c 4096 /dev/urandom | tr -d ',' >"$work/random.bin"
none="error: the script has no scene command (bg,MAP,X,Y or CHARA,IMAGE,NAME,TEXT)"
while IFS='|' read -r file status expected; do
  run "$status" "$work/$file" --game-dir "$work/game"
  [ "$(head -n 1 "$work/out")" = "$work/$file:$expected" ] || fail "$file: first finding"
done <<CASES
empty.txt|1|1:1: $none: it is empty
prose.txt|1|1:1: $none: 2 lines read as ASCII, all skipped
cr.txt|1|1:1: error: the background command must read bg,MAP,X,Y: bg,100,4800,1920␍2,5,Guard,Hi
CASES
run 1 "$work/prose.txt" --game-dir "$work/game"
grep -qx "$work/prose.txt:2:3: warning: the line looks like a background command but is skipped: .*" "$work/out" &&
  [ "$(wc -l <"$work/out")" -eq 2 ] || fail "prose.txt: the look-alike after the error"
run 1 "$work/cr.txt" --game-dir "$work/game"
grep -qx "$work/cr.txt:1:17: warning: the script's lines end in CR alone, so it is read as one line: save it with LF or CR LF line ends" \
  "$work/out" || fail "CR-only line ends"
run 1 "$work/random.bin" --game-dir "$work/game"
grep -F "$work/random.bin:1:1: $none: " "$work/out" | grep -Eq 'lines? read as [A-Za-z0-9-]+, all skipped$' ||
  fail "a binary file"
"$pellomir" storyboard "$work/random.bin" --game-dir "$work/game" --out "$work/sb" >/dev/null 2>&1 &&
  fail "storyboard took the binary file that check refuses"

# Columns count the line's bytes as UTF-8 whatever the script's encoding (a Shift-JIS line with
# Japanese before the finding), or its characters with --column-unit=char.
printf 'bg,100,4800,1920\n0,0,フェロ,一行目</n>二行目</n>三行目</n>四行目</n>五行目\n' | iconv -f UTF-8 -t CP932 >"$work/sjis.txt"
for unit in "" "--column-unit=byte" "--column-unit=char" "--column-unit CHAR"; do
  # shellcheck disable=SC2086
  run 0 "$work/sjis.txt" --game-dir "$work/game" $unit
  want=15
  [[ ${unit,,} == *char ]] && want=9
  grep -q "^$work/sjis.txt:2:$want: warning: the dialogue window does not show all" "$work/out" || fail "column in '$unit'"
done
run 2 "$work/sjis.txt" --game-dir "$work/game" --column-unit=utf16

# Vim's quickfix reads the findings as they are printed.
if command -v vim >/dev/null; then
  (cd "$work" && vim -Nu NONE -i NONE -es \
    -c "set efm=%f:%l:%c:\ %t%*[^:]:\ %m" \
    -c "cexpr system('$pellomir check warn.txt --game-dir game 2>/dev/null')" \
    -c "redir! > qf.txt" -c "echo map(getqflist(), 'v:val.lnum . \":\" . v:val.col . \":\" . v:val.type')" \
    -c "redir END" -c "qa!" </dev/null)
  grep -q "\['2:15:w', '3:27:w', '4:3:w'\]" "$work/qf.txt" || { echo "FAILED: quickfix"; cat "$work/qf.txt"; failures=$((failures + 1)); }
  # In a Shift-JIS script, which vim holds as UTF-8, the cursor lands on the character meant.
  (cd "$work" && vim -Nu NONE -i NONE -es -c "set encoding=utf-8 fileencodings=ucs-bom,utf-8,cp932" \
    -c "set efm=%f:%l:%c:\ %t%*[^:]:\ %m" \
    -c "cexpr system('$pellomir check sjis.txt --game-dir game 2>/dev/null')" -c "cfirst" \
    -c "redir! > qf.txt" -c "echo strpart(getline('.'), col('.') - 1, 3)" -c "redir END" -c "qa!" </dev/null)
  grep -qx "一" "$work/qf.txt" || { echo "FAILED: quickfix in Shift-JIS"; cat "$work/qf.txt"; failures=$((failures + 1)); }
fi

if [ "$failures" -ne 0 ]; then exit 1; fi
echo "check command line: all cases passed"
