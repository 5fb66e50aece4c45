#!/usr/bin/env bash
# Builds the Debian package pellomir_VERSION_ARCH.deb from a Release build and prints its path.
#
#   scripts/package.sh [BUILD_DIR]      (default build/package; the package is written there)
#
# The build takes Debian's hardening flags and maps the source folder to "." in what it
# compiles, so the package carries no path of the machine it was built on. Every time in the
# package is SOURCE_DATE_EPOCH, else the date of resources/changelog's newest entry, so two
# builds of one commit give the same bytes. Set PELLOMIR_NO_SETUP=1 to skip installing missing
# packages (the test that builds it does).
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build/package}"
[ "${PELLOMIR_NO_SETUP:-}" = 1 ] || scripts/setup.sh

# Debian's flags, less -g: the package's binary is stripped anyway.
flags() { DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get "$1" | sed 's/\(^\| \)-g\( \|$\)/\1/'; }
source="$(pwd -P)"
cxxflags="$(flags CPPFLAGS) $(flags CXXFLAGS) -ffile-prefix-map=$source=."
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPELLOMIR_TESTS=OFF -DPELLOMIR_SANITIZE=OFF \
      -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$(flags LDFLAGS)" >/dev/null
cmake --build "$build"
rm -f "$build"/pellomir_*.deb
SOURCE_DATE_EPOCH="${SOURCE_DATE_EPOCH:-$(dpkg-parsechangelog -l resources/changelog -S Timestamp)}"
export SOURCE_DATE_EPOCH
(cd "$build" && cpack -G DEB >/dev/null)
debs=("$build"/pellomir_*_"$(dpkg --print-architecture)".deb)
[ -f "${debs[0]}" ] || { echo "package.sh: cpack made no package in $build" >&2; exit 1; }
echo "${debs[0]}"
