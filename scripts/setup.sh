#!/usr/bin/env bash
# Installs the Debian 12 packages the project needs, when any is missing.
set -euo pipefail
packages=(
  cmake ninja-build g++ clang libclang-rt-14-dev pkg-config   # build, fuzzing runtime
  zlib1g-dev libdeflate-dev       # packed data files; libdeflate is the benchmark yardstick
  libisal-dev                     # fast deflate for the preview pictures (PNG)
  qt6-base-dev libgl-dev                                      # the window, PNG output, text drawing
  fonts-ipafont-gothic                                        # the Japanese monospace face
  libgtest-dev libbenchmark-dev                               # tests and benchmarks
  nlohmann-json3-dev                                          # the language server's JSON
  neovim                                                      # the language server's end-to-end test (a real client)
  emacs-nox elpa-eglot                                        # the same test through Emacs and eglot (batch mode)
  dpkg-dev lintian desktop-file-utils appstream               # the Debian package and its checks
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO=sudo
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
