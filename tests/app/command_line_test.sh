#!/usr/bin/env bash
# The command line's manners, on the real program and without a display: help and version on
# stdout with status 0, a usage error as one line on stderr with status 2, a failure as its
# message with status 1, a full stdout as a failure. Every case runs twice: with no DISPLAY, and
# with a DISPLAY that names no server, which only the window may try to reach.
# Usage: command_line_test.sh PELLOMIR
set -u
pellomir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }
cd "$work" || exit 1

"$pellomir" make-sample game >/dev/null || exit 1
printf 'bg,100,4800,1920\n2,5,Guard,Hi\n' >script.txt
printf 'bg,100,x,1\n' >bad.txt
mkdir -p noprefix prefix/dosdevices
# A prefix whose registry names C:\game, with drive C: at this folder.
printf 'WINE REGISTRY Version 2\n#arch=win32\n[Software\\\\Zephtor\\\\Orlavane\\\\C:\\\\game] 0\n' >prefix/system.reg
ln -s ../.. prefix/dosdevices/c:
version_re='^pellomir [0-9]+\.[0-9]+\.[0-9]+$'
scene=(--bg bg,100,4800,1920 --dialogue 2,5,Guard,Hi)

# One case a line: STATUS # STDOUT # STDERR # ENVIRONMENT # ARGUMENTS (a bash word list).
# STDOUT and STDERR are extended regular expressions the whole output must match (newlines
# read as spaces); "-" means the stream stays empty.
cases=$(cat <<'EOF'
0 # ^Usage: .*pellomir storyboard SCRIPT \[--game-dir DIR\] \[--encoding sjis\|utf8\] --out FOLDER .*pellomir find-game \[--verbose\] # - # # --help
0 # ^Usage: .*pellomir make-sample DIR \[--force\] # - # # -h
0 # ^Usage: .*pellomir --help \| --version # - # # --game-dir game --help
0 # VERSION # - # # --version
0 # VERSION # - # # -v
0 # VERSION # - # # render --bogus -v
0 # ^Usage: pellomir render \[--game-dir DIR\] \[--bg "bg,M,X,Y"\] \[--dialogue "C,I,NAME,TEXT"\] --out FILE .* --out FILE +FILE.png # - # # render --help
0 # ^Usage: pellomir storyboard SCRIPT .* --encoding sjis\|utf8 # - # # storyboard --bogus --help
0 # ^Usage: pellomir find-game \[--verbose\] .* --verbose # - # # find-game -h
0 # ^Usage: pellomir make-sample DIR \[--force\] .* --force # - # # make-sample --help
0 # ^Usage: pellomir check SCRIPT .* SCRIPT +the script file; - for standard input .* --column-unit byte\|char # - # # check --help
0 # ^Usage: pellomir storyboard SCRIPT .* SCRIPT +the script file; - for standard input # - # # storyboard --help
2 # - # ^pellomir: unknown command 'rendr' \(see 'pellomir --help'\)$ # # rendr
2 # - # ^pellomir: unknown option '--bogus' \(see 'pellomir --help'\)$ # # --bogus
2 # - # ^pellomir: unknown option '-x' \(see 'pellomir --help'\)$ # # -x
2 # - # ^pellomir: --game-dir must not be empty \(see 'pellomir --help'\)$ # # --game-dir ''
2 # - # ^pellomir: --game-dir needs a value \(DIR\) # # --game-dir
2 # - # ^pellomir render: unknown option '--bogus' \(see 'pellomir render --help'\)$ # # render --bogus --out x.png
2 # - # ^pellomir render: --out needs a value \(FILE\) \(see 'pellomir render --help'\)$ # # render --out
2 # - # ^pellomir render: --out is required \(see 'pellomir render --help'\)$ # # render --game-dir game
2 # - # ^pellomir render: unexpected argument 'extra' # # render extra --out x.png
2 # - # ^pellomir render: --out must not be empty # # render --game-dir game --out ''
2 # - # ^pellomir render: --game-dir must not be empty # # render --game-dir '' --out x.png
2 # - # ^pellomir render: --game-dir must not be empty # # render --game-dir= --out x.png
2 # - # ^pellomir storyboard: unknown option '--bogus' \(see 'pellomir storyboard --help'\)$ # # storyboard script.txt --bogus
2 # - # ^pellomir storyboard: --out needs a value # # storyboard script.txt --out
2 # - # ^pellomir storyboard: --out must not be empty # # storyboard script.txt --game-dir game --out ''
2 # - # ^pellomir storyboard: unexpected argument 'second.txt' # # storyboard script.txt second.txt --out sb
2 # - # ^pellomir make-sample: give one DIR \(see 'pellomir make-sample --help'\)$ # # make-sample
2 # - # ^pellomir make-sample: unexpected argument 'b' # # make-sample a b
2 # - # ^pellomir make-sample: DIR must not be empty # # make-sample ''
2 # - # ^pellomir find-game: unexpected argument 'extra' \(see 'pellomir find-game --help'\)$ # # find-game extra
2 # - # ^pellomir find-game: --verbose takes no value # # find-game --verbose=yes
1 # - # ^pellomir render: the game folder /no/such/folder does not exist$ # # render --game-dir /no/such/folder --out none.png
1 # - # ^pellomir: cannot read [^ ]*/nosuch.txt: No such file or directory$ # # --script nosuch.txt:3
1 # - # ^pellomir: line 9 is past the end of [^ ]*/script.txt \(2 lines\)$ # # --script script.txt:9
1 # - # ^pellomir: the line in script.txt:abc is not a number: give FILE:LINE with LINE counted from 1$ # # --script script.txt:abc
2 # - # ^pellomir: --script must not be empty # # --script ''
1 # - # ^pellomir render: the game folder script.txt is not a folder$ # # render --game-dir script.txt --out none.png
1 # - # ^pellomir render: the game folder /no/such/folder \(PELLOMIR_GAME_DIR\) does not exist$ # PELLOMIR_GAME_DIR=/no/such/folder # render --out none.png
1 # - # ^pellomir storyboard: the game folder /no/such/folder \(PELLOMIR_GAME_DIR\) does not exist$ # PELLOMIR_GAME_DIR=/no/such/folder # storyboard script.txt --out sb-none
0 # ^bg,100,4800,1920 2,5,Guard,Hi$ # - # PELLOMIR_GAME_DIR=game # render "${scene[@]}" --out env.png
0 # ^bg,100,4800,1920 2,5,Guard,Hi$ # - # PELLOMIR_GAME_DIR=/no/such/folder # render "${scene[@]}" --game-dir game --out=option.png
0 # ^bg,100,4800,1920 2,5,Guard,Hi$ # - # # render --game-dir=game "${scene[@]}" --out --dashed.png
0 # - # ^1 scene, 0 skipped lines, 0 failed lines in .*sb-env/index.html$ # PELLOMIR_GAME_DIR=game # storyboard script.txt --out sb-env
1 # - # ^pellomir render: the Wine registry names no existing game folder; give it with --game-dir DIR: the Wine prefix noprefix/ has no system.reg$ # WINEPREFIX=noprefix # render --out none.png
1 # - # ^pellomir find-game: cannot write to standard output: No space left on device$ # WINEPREFIX=prefix # find-game >/dev/full
1 # - # ^pellomir render: cannot write to standard output: No space left on device$ # # render --game-dir game "${scene[@]}" --out full.png >/dev/full
1 # - # ^pellomir: cannot write to standard output: No space left on device$ # # --version >/dev/full
1 # - # ^pellomir make-sample: cannot write to standard output # # make-sample game2 >/dev/full
0 # ^Sample game written to -dashed$ # - # # make-sample -- -dashed
1 # - # ^pellomir make-sample: game is not empty: the sample game would replace files in it \(--force writes it anyway\)$ # # make-sample game
0 # ^Sample game written to game$ # - # # make-sample game --force
1 # - # ^pellomir render: --bg's X: 'y1' is not a valid integer value$ # # render --game-dir game --bg bg,100,y1,2 --out none.png
1 # - # ^pellomir render: --dialogue's IMAGE: '5a' is not a valid integer value$ # # render --game-dir game --dialogue 2,5a,A,B --out none.png
1 # - # ^pellomir storyboard: /dev/full is not a folder$ # # storyboard script.txt --game-dir game --out /dev/full
1 # - # ^pellomir storyboard: - has no scene command \(bg,MAP,X,Y or CHARA,IMAGE,NAME,TEXT\): it is empty$ # # storyboard - --game-dir game --out sb-none
1 # - # ^pellomir check: cannot write to standard output: No space left on device$ # # check bad.txt --game-dir game >/dev/full
0 # - # ^2 lines, 0 errors, 0 warnings \(Shift-JIS\)$ # # check script.txt --game-dir game --encoding Shift_JIS
0 # - # ^2 lines, 0 errors, 0 warnings \(Shift-JIS\)$ # # check script.txt --game-dir game --encoding CP932
0 # - # ^2 lines, 0 errors, 0 warnings \(UTF-8\)$ # # check script.txt --game-dir game --encoding utf-8
2 # - # ^pellomir check: --encoding is sjis or utf8 # # check script.txt --game-dir game --encoding latin1
2 # - # ^pellomir check: --column-unit is byte or char # # check script.txt --game-dir game --column-unit utf16
1 # - # ^pellomir make-sample: cannot create the folder script.txt: Not a directory$ # # make-sample script.txt
EOF
)

# run DISPLAY_VALUE STATUS STDOUT STDERR ENVIRONMENT ARGUMENTS
run() {
  local display=$1 status=$2 out_re=$3 err_re=$4 environment=$5 arguments=$6
  out_re=${out_re//VERSION/$version_re}
  local -a display_env=(-u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM)
  [ -n "$display" ] && display_env+=("DISPLAY=$display")
  local got
  # shellcheck disable=SC2086  # the environment column is a list of words
  eval "env ${display_env[*]} $environment timeout 60 \"\$pellomir\" $arguments" >out 2>err </dev/null
  got=$?
  local what="DISPLAY=${display:-(unset)} $environment pellomir $arguments"
  [ "$got" -eq "$status" ] || fail "$what: status $got, want $status; stderr: $(cat err)"
  check_stream "$what" stdout out "$out_re"
  check_stream "$what" stderr err "$err_re"
  if [ "$status" -eq 2 ] && [ "$(wc -l <err)" -ne 1 ]; then fail "$what: a usage error is one line: $(cat err)"; fi
}

check_stream() {
  local what=$1 name=$2 file=$3 re=$4
  if [ "$re" = "-" ]; then
    [ -s "$file" ] && fail "$what: $name should be empty: $(cat "$file")"
  else
    tr '\n' ' ' <"$file" | sed 's/ $//' | grep -Eq -- "$re" || fail "$what: $name does not match '$re': $(cat "$file")"
  fi
}

# A display that names no server: the first number no X server has taken on this machine.
absent=99
while [ -e "/tmp/.X11-unix/X$absent" ] || [ -e "/tmp/.X$absent-lock" ]; do absent=$((absent + 1)); done

trim() { local s=$1; s=${s#"${s%%[![:space:]]*}"}; s=${s%"${s##*[![:space:]]}"}; printf '%s' "$s"; }

for display in "" ":$absent"; do
  while IFS='#' read -r status out_re err_re environment arguments; do
    run "$display" "$(trim "$status")" "$(trim "$out_re")" "$(trim "$err_re")" "$(trim "$environment")" \
      "$(trim "$arguments")"
  done <<<"$cases"
  rm -rf sb-env game2 ./-dashed
done

# The help is one text: "Usage:" once, the program named pellomir, never by its path.
"$pellomir" --help >help.txt
[ "$(grep -c 'Usage' help.txt)" -eq 1 ] || fail "the help says Usage more than once"
grep -qF "$pellomir" help.txt && fail "the help names the executable's path"
"$pellomir" render --help | grep -qF "$pellomir" && fail "the render help names the executable's path"

# Nothing is written by a run that fails or is refused.
for file in none.png sb-none x.png; do [ -e "$file" ] && fail "a failed run wrote $file"; done
[ -s env.png ] && [ -s option.png ] && [ -s ./--dashed.png ] || fail "a render that succeeded wrote no picture"
cmp -s env.png option.png || fail "the same scene from PELLOMIR_GAME_DIR and --game-dir differs"

# The window is the only part that needs a display; without one it says so in one line.
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$pellomir" --game-dir game >out 2>err
status=$?
[ $status -eq 1 ] && [ "$(wc -l <err)" -eq 1 ] && grep -q '^pellomir: no display to show the window on' err ||
  fail "the window without a display: status $status, stderr: $(cat err)"
# (A window that opened after all is closed after a while, failing the case.)
env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY=":$absent" timeout 30 "$pellomir" --game-dir game >out 2>err
status=$?
[ $status -eq 1 ] && [ "$(wc -l <err)" -eq 1 ] && grep -q "^pellomir: cannot connect to the display :$absent; " err ||
  fail "the window with a display that is not there: status $status, stderr: $(cat err)"

if [ "$failures" -ne 0 ]; then exit 1; fi
echo "command line: all cases passed"
