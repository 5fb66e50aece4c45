#!/usr/bin/env bash
# Builds the Debian package as scripts/package.sh does, into BUILD_DIR, and checks it without
# installing it: its control fields (dependencies computed from the binary), its files, their
# owners and modes, no path of the build machine anywhere, the desktop entry and the AppStream
# file as their validators see them, and lintian without errors.
# Usage: package_test.sh SOURCE_DIR BUILD_DIR VERSION
set -u
source=$1
build=$2
version=$3
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

rm -f "$build"/pellomir_*.deb
deb=$(env -u SOURCE_DATE_EPOCH PELLOMIR_NO_SETUP=1 "$source/scripts/package.sh" "$build" 2>"$work/err" | tail -n 1)
status=$?
arch=$(dpkg --print-architecture)
if [ $status -ne 0 ] || [ "$(basename "$deb")" != "pellomir_${version}_$arch.deb" ] || [ ! -f "$deb" ]; then
  echo "FAILED: scripts/package.sh (status $status) printed '$deb':"
  tail -n 30 "$work/err"
  exit 1
fi

# Control fields.
dpkg-deb --field "$deb" >"$work/control" || fail "dpkg-deb --field"
field() { sed -n "s/^$1: //p" "$work/control"; }
[ "$(field Package)" = pellomir ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version), want $version"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture: $(field Architecture)"
[[ "$(field Maintainer)" =~ ^[^\<]+\ \<[^@\>]+@[^\>]+\>$ ]] || fail "Maintainer: $(field Maintainer)"
[ -n "$(field Section)" ] || fail "no Section"
[ -n "$(field Description)" ] || fail "no Description"
depends=$(field Depends)
# dpkg-shlibdeps gives each library's package a lowest version; the font is named by hand.
for package in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 zlib1g fonts-ipafont-gothic; do
  [[ ", $depends," == *", $package "* || ", $depends," == *", $package,"* ]] || fail "Depends lacks $package: $depends"
done
[[ "$depends" =~ libqt6widgets6\ \(\>=\ [0-9] ]] || fail "Depends not computed from the binary: $depends"
dpkg-deb --info "$deb" >"$work/info" || fail "dpkg-deb --info"
grep -qE '^ (md5sums|control)$|^ *[0-9]+ bytes, +[0-9]+ lines +(md5sums|control)' "$work/info" || fail "no control members: $(cat "$work/info")"

# Files: the program, its desktop entry, icons, AppStream file, manual page, completion and
# documents, each where Debian has it, owned by root, nothing else outside /usr.
dpkg-deb --contents "$deb" >"$work/contents" || fail "dpkg-deb --contents"
awk '$1 !~ /^d/ { print $1, $2, $6 }' "$work/contents" | sort >"$work/files"
sort >"$work/want" <<'EOF'
-rw-r--r-- root/root ./usr/share/applications/org.pellomir.pellomir.desktop
-rw-r--r-- root/root ./usr/share/bash-completion/completions/pellomir
-rw-r--r-- root/root ./usr/share/doc/pellomir/changelog.gz
-rw-r--r-- root/root ./usr/share/doc/pellomir/copyright
-rw-r--r-- root/root ./usr/share/icons/hicolor/256x256/apps/pellomir.png
-rw-r--r-- root/root ./usr/share/icons/hicolor/64x64/apps/pellomir.png
-rw-r--r-- root/root ./usr/share/icons/hicolor/scalable/apps/pellomir.svg
-rw-r--r-- root/root ./usr/share/man/man1/pellomir.1.gz
-rw-r--r-- root/root ./usr/share/metainfo/org.pellomir.pellomir.metainfo.xml
-rwxr-xr-x root/root ./usr/bin/pellomir
EOF
diff -u "$work/want" "$work/files" >"$work/diff" || fail "the package's files differ from the expected ones:
$(cat "$work/diff")"
awk '$1 ~ /^d/ && $2 != "root/root" { print }' "$work/contents" | grep . && fail "folders not owned by root"

dpkg-deb -x "$deb" "$work/root" || fail "dpkg-deb -x"
root="$work/root"
# No path of the machine it was built on, in any file, the compressed ones read uncompressed.
for path in "$(realpath "$source")" "$(realpath "$build")"; do
  hits=$(grep -rlF "$path" "$root"; for gz in $(find "$root" -name '*.gz'); do zcat "$gz" | grep -qF "$path" && echo "$gz"; done)
  [ -z "$hits" ] || fail "the package names $path in: $hits"
done
readelf -S "$root/usr/bin/pellomir" >"$work/sections" || fail "the program is no ELF file"
grep -qE '\.symtab|\.debug_' "$work/sections" && fail "the program is not stripped"
for gz in usr/share/man/man1/pellomir.1.gz usr/share/doc/pellomir/changelog.gz; do
  gzip -t "$root/$gz" 2>/dev/null || fail "$gz is not gzip data"
done
zcat "$root/usr/share/doc/pellomir/changelog.gz" | head -n 1 | grep -q "^pellomir ($version) " ||
  fail "the changelog's newest entry is not $version"

# The shipped desktop entry and AppStream file as their validators see them: no error, no
# warning, no hint.
out=$(desktop-file-validate "$root/usr/share/applications/org.pellomir.pellomir.desktop" 2>&1)
[ $? -eq 0 ] && [ -z "$out" ] || fail "desktop-file-validate: $out"
grep -qE '^Categories=[A-Za-z]+;([A-Za-z]+;)*$' "$root/usr/share/applications/org.pellomir.pellomir.desktop" || fail "no Categories"
main=$(sed -n 's/^Categories=//p' "$root/usr/share/applications/org.pellomir.pellomir.desktop" | tr ';' '\n' |
       grep -cxE 'AudioVideo|Audio|Video|Development|Education|Game|Graphics|Network|Office|Science|Settings|System|Utility')
[ "$main" -eq 1 ] || fail "the desktop entry names $main main categories, want 1"
out=$(appstreamcli validate --no-net --pedantic "$root/usr/share/metainfo/org.pellomir.pellomir.metainfo.xml" 2>&1)
[ $? -eq 0 ] && ! echo "$out" | grep -qE '^[EWIP]:' || fail "appstreamcli validate: $out"

# The licence: the copyright file in DEP-5 form names it for every file, with its text, and the
# AppStream file names it too.
grep -qx 'Files: \*' "$root/usr/share/doc/pellomir/copyright" && grep -qx 'License: Expat' "$root/usr/share/doc/pellomir/copyright" &&
  grep -q 'Permission is hereby granted, free of charge' "$root/usr/share/doc/pellomir/copyright" ||
  fail "the copyright file does not give the MIT (Expat) licence"
grep -q '<project_license>MIT</project_license>' "$root/usr/share/metainfo/org.pellomir.pellomir.metainfo.xml" ||
  fail "the AppStream file names no project licence"

# Reproducible: every time in the package is the newest changelog entry's, and a second build of
# the same sources, whose installed files are newer, gives the same bytes.
stamp=$(dpkg-parsechangelog -l "$source/resources/changelog" -S Timestamp)
want_time=$(date -u -d "@$stamp" '+%Y-%m-%d %H:%M')
times=$(TZ=UTC dpkg-deb --contents "$deb" | awk '{ print $4, $5 }' | sort -u)
[ "$times" = "$want_time" ] || fail "the package's file times are not the changelog's $want_time: $(echo $times)"
cp "$deb" "$work/first.deb"
sleep 1
touch "$build/pellomir" "$build"/app/*.gz
again=$(env -u SOURCE_DATE_EPOCH PELLOMIR_NO_SETUP=1 "$source/scripts/package.sh" "$build" 2>"$work/err" | tail -n 1)
cmp -s "$work/first.deb" "$again" || fail "a second build of the same sources gives other bytes"

# lintian: no errors (the warnings kept are listed in the README).
lintian --tag-display-limit 0 "$deb" >"$work/lintian" 2>&1
grep -E '^E: ' "$work/lintian" && fail "lintian reports errors"

[ $failures -eq 0 ] || exit 1
echo "$deb: $(wc -l <"$work/files") files; Depends: $depends"
cat "$work/lintian"
