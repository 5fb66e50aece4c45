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
grep -q '^pellomir render: the Wine registry names no existing game folder; give it with --game-dir DIR: ' "$work/err" ||
  fail "message: $(cat "$work/err")"
[ -e "$work/none.png" ] && fail "render without a game wrote a picture"
WINEPREFIX="$work/empty" timeout 60 "$pellomir" find-game >/dev/null 2>&1 && fail "find-game found a game in an empty prefix"

# find-game --verbose tells each step on stderr, and stdout still holds the folder alone.
drive="$(realpath "$work/drive_c")/"
out=$(WINEPREFIX="$prefix" timeout 60 "$pellomir" find-game --verbose 2>"$work/err")
[ "$out" = "$game" ] || fail "find-game --verbose printed '$out'"
printf '%s\n' "Wine prefix: $prefix/ (\$WINEPREFIX)" \
  "registry: $prefix/system.reg, a 64-bit prefix, read through Software\\Wow6432Node, as a 32-bit program sees SOFTWARE" \
  "game key: HKEY_LOCAL_MACHINE\\SOFTWARE\\Zephtor\\Orlavane names C:\\ゲーム\\オルラヴェイン\\" \
  "drive C: $prefix/dosdevices/c: -> $drive" "Linux folder: $game" >"$work/want"
diff "$work/want" "$work/err" >/dev/null || fail "find-game --verbose told: $(cat "$work/err")"

# Each way the search fails has its own message, alone or after the steps --verbose tells.
mkdir -p "$work/home" "$work/wineonly/.wine" "$work/nolink/dosdevices" "$work/moved/dosdevices" "$work/moved-drive"
cp "$fixture" "$work/nolink/system.reg"
cp "$fixture" "$work/moved/system.reg"
ln -s "$work/moved-drive" "$work/moved/dosdevices/c:"
moved="$(realpath "$work/moved-drive")/"
where="(a 64-bit prefix, read through Software\\Wow6432Node), the game's key names C:\\ゲーム\\オルラヴェイン\\"
while IFS='|' read -r environment verbose message; do
  env -u WINEPREFIX "$environment" timeout 60 "$pellomir" find-game $verbose >"$work/out" 2>"$work/err"
  status=$?
  [ $status -eq 1 ] && [ ! -s "$work/out" ] || fail "find-game $environment: status $status, stdout $(cat "$work/out")"
  [ "$(tail -n 1 "$work/err")" = "pellomir find-game: the Wine registry names no existing game folder: $message (the other commands take the folder with --game-dir DIR or \$PELLOMIR_GAME_DIR)" ] ||
    fail "find-game $environment $verbose said: $(cat "$work/err")"
  if [ -n "$verbose" ]; then
    head -n 1 "$work/err" | grep -q -e '^Wine prefix: ' -e '^~/.wine: ' || fail "find-game --verbose did not name the prefix: $(cat "$work/err")"
  else
    [ "$(wc -l <"$work/err")" -eq 1 ] || fail "find-game without --verbose said more than its message: $(cat "$work/err")"
  fi
done <<CASES
HOME=$work/home||there is no Wine prefix: none in $work/home/.wine/, in a Steam library's steamapps/compatdata/, in $work/home/Games/ (Lutris) or in Bottles' folder
HOME=$work/home|--verbose|there is no Wine prefix: none in $work/home/.wine/, in a Steam library's steamapps/compatdata/, in $work/home/Games/ (Lutris) or in Bottles' folder
HOME=$work/wineonly||the Wine prefix $work/wineonly/.wine/ has no system.reg
WINEPREFIX=$work/nolink||in the Wine prefix $work/nolink/ $where, but drive C: has no link $work/nolink/dosdevices/c:
WINEPREFIX=$work/moved|--verbose|in the Wine prefix $work/moved/ $where, which is ${moved}ゲーム/オルラヴェイン/, a folder that does not exist ($moved holds no folder ゲーム)
CASES

# A player's home without $WINEPREFIX: ~/.wine without the game, Steam (its usual link too) whose
# library list names a second library that holds the game in a compatibility prefix, after one
# that cannot be read, and a Lutris prefix that holds it too but comes later.
home="$work/player"
steam="$home/.local/share/Steam"
mkdir -p "$home/.wine" "$home/.steam" "$steam/steamapps/compatdata/10/pfx" "$home/lib2/steamapps/compatdata/2981820/pfx/dosdevices" \
  "$home/lib2/steamapps/compatdata/2981820/pfx/drive_c/ゲーム" "$home/Games/orlavane/dosdevices"
ln -s "$steam" "$home/.steam/steam"
ln -s system.reg "$steam/steamapps/compatdata/10/pfx/system.reg"
pfx="$home/lib2/steamapps/compatdata/2981820/pfx"
cp "$fixture" "$pfx/system.reg"
ln -s ../drive_c "$pfx/dosdevices/c:"
cp -r "$work/drive_c/ゲーム/オルラヴェイン" "$pfx/drive_c/ゲーム/"
cp "$fixture" "$home/Games/orlavane/system.reg"
ln -s "$work/drive_c" "$home/Games/orlavane/dosdevices/c:"
printf '"libraryfolders"\n{\n\t"0"\n\t{\n\t\t"path"\t\t"%s"\n\t}\n\t"1"\n\t{\n\t\t"path"\t\t"%s"\n\t}\n}\n' \
  "$steam" "$home/lib2" >"$steam/steamapps/libraryfolders.vdf"
inSteam="$(realpath "$pfx/drive_c")/ゲーム/オルラヴェイン/"
out=$(env -u WINEPREFIX HOME="$home" timeout 60 "$pellomir" find-game --verbose 2>"$work/err")
[ "$out" = "$inSteam" ] || fail "find-game in a Steam library's prefix printed '$out': $(cat "$work/err")"
grep '^Wine prefix: ' "$work/err" >"$work/read"
printf '%s\n' "Wine prefix: $home/.wine/ (~/.wine)" \
  "Wine prefix: $home/.steam/steam/steamapps/compatdata/10/pfx/ (Steam library $home/.steam/steam/, app 10)" \
  "Wine prefix: $pfx/ (Steam library $home/lib2/, app 2981820)" >"$work/want"
diff "$work/want" "$work/read" >/dev/null || fail "find-game --verbose read these prefixes: $(cat "$work/err")"
grep -qxF "Steam library list: $home/.steam/steam/steamapps/libraryfolders.vdf: 2 libraries ($steam/, $home/lib2/)" "$work/err" ||
  fail "find-game --verbose did not tell the library list: $(cat "$work/err")"
grep -qxF "no game folder here: cannot read $home/.steam/steam/steamapps/compatdata/10/pfx/system.reg: Too many levels of symbolic links" \
  "$work/err" || fail "find-game --verbose did not tell what the unreadable prefix gave: $(cat "$work/err")"
# The window starts on that folder by itself (a question would wait until the timeout).
env -u WINEPREFIX HOME="$home" PELLOMIR_QUIT_WHEN_SHOWN=1 timeout 60 "$pellomir" </dev/null >"$work/out" 2>"$work/err" ||
  fail "the window on a Steam library's game did not come up by itself: $(cat "$work/err")"
grep -q '^shown ' "$work/out" || fail "the window on a Steam library's game was not shown"
# A damaged library list loses the second library: the Lutris prefix is next.
printf '"libraryfolders"\n{\n\t"0"\n\t{\n\t\t"path"\t\t"%s' "$steam" >"$steam/steamapps/libraryfolders.vdf"
out=$(env -u WINEPREFIX HOME="$home" timeout 60 "$pellomir" find-game --verbose 2>"$work/err")
[ "$out" = "$game" ] || fail "find-game past a damaged library list printed '$out': $(cat "$work/err")"
grep -qF "libraryfolders.vdf: line 5: a string that is never closed; read before that: no library" "$work/err" ||
  fail "find-game --verbose did not tell the damaged list: $(cat "$work/err")"
# $WINEPREFIX, when set, is the only prefix read.
WINEPREFIX="$work/empty" HOME="$home" timeout 60 "$pellomir" find-game --verbose >/dev/null 2>"$work/err" &&
  fail "find-game read other prefixes than \$WINEPREFIX's"
[ "$(grep -c '^Wine prefix: ' "$work/err")" -eq 1 ] || fail "find-game with \$WINEPREFIX read: $(cat "$work/err")"
# With no Steam, --verbose says so among the places it looked at.
env -u WINEPREFIX HOME="$work/home" timeout 60 "$pellomir" find-game --verbose >/dev/null 2>"$work/err"
grep -qF "Steam: no installation, no library (none of $work/home/.steam/steam/, " "$work/err" ||
  fail "find-game --verbose did not say that there is no Steam: $(cat "$work/err")"

# The window with --game-dir asks nobody, whatever the registry says: it shows itself and, told to,
# quits once painted (a question would wait until the timeout).
WINEPREFIX="$work/empty" PELLOMIR_QUIT_WHEN_SHOWN=1 timeout 60 "$pellomir" --game-dir "$game" </dev/null \
  >"$work/out" 2>"$work/err" || fail "the window with --game-dir did not come up by itself: $(cat "$work/err")"
grep -q '^shown ' "$work/out" || fail "the window with --game-dir was not shown"

# $PELLOMIR_GAME_DIR names the window's folder as --game-dir does, and comes before the registry.
WINEPREFIX="$work/empty" PELLOMIR_GAME_DIR="$game" PELLOMIR_QUIT_WHEN_SHOWN=1 timeout 60 "$pellomir" </dev/null \
  >"$work/out" 2>"$work/err" || fail "the window with PELLOMIR_GAME_DIR did not come up by itself: $(cat "$work/err")"
grep -q '^shown ' "$work/out" || fail "the window with PELLOMIR_GAME_DIR was not shown"

# A folder that does not exist is said once at the start, in a message box, and the window comes
# up without a folder. Answering the box needs a real X server.
if command -v Xvfb >/dev/null && command -v xdotool >/dev/null; then
  display=:$((100 + RANDOM % 800))
  Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb=$!
  sleep 1
  # On X11 Qt talks to D-Bus, whose library keeps a buffer to the end: not the program's leak.
  printf 'leak:libfontconfig\nleak:libdbus-1\n' >"$work/lsan.supp"
  env -u QT_QPA_PLATFORM DISPLAY=$display WINEPREFIX="$work/empty" PELLOMIR_QUIT_WHEN_SHOWN=1 \
    LSAN_OPTIONS="suppressions=$work/lsan.supp" \
    timeout 60 "$pellomir" --game-dir "$work/no-such-game" </dev/null >"$work/out" 2>"$work/err" &
  window=$!
  boxes=0
  for _ in $(seq 150); do
    kill -0 "$window" 2>/dev/null || break
    box=""
    for id in $(DISPLAY=$display xdotool search --onlyvisible --name '^Pellomir$' 2>/dev/null); do
      DISPLAY=$display xprop -id "$id" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q DIALOG && box=$id
    done
    if [ -n "$box" ]; then
      boxes=$((boxes + 1))
      DISPLAY=$display xdotool key --window "$box" Return 2>/dev/null
      sleep 1
    fi
    sleep 0.2
  done
  wait "$window"
  status=$?
  kill "$xvfb" 2>/dev/null
  [ $status -eq 0 ] && grep -q '^shown ' "$work/out" || fail "the window with a missing folder: status $status, $(cat "$work/err")"
  [ $boxes -eq 1 ] || fail "the window with a missing folder showed $boxes message boxes"
else
  echo "skipped: the window with a missing game folder (needs Xvfb and xdotool)"
fi

if [ "$failures" -ne 0 ]; then exit 1; fi
echo "game folder command line: all cases passed"
