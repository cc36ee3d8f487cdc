#!/usr/bin/env bash
# Installs the Debian packages that building and testing need, when missing.
# tmux and xvfb carry the end-to-end tests of the panel and the plot window,
# python3 loads the CSV output with its csv module and the SVG pictures with
# its XML parser, ImageMagick opens the pictures, poppler-utils draws and reads
# the PDF ones, lintian checks the Debian package, clang-format the layout of
# the sources, nec2c (a NEC engine) reads the ground cards of --nec back.
# cairo (libcairo2, headers in libcairo2-dev) draws report pictures in DejaVu
# Sans (fonts-dejavu-core).
set -euo pipefail
packages=(cmake g++ make pkg-config libsdl2-dev libncurses-dev libgtest-dev libgmock-dev
          libbenchmark-dev tmux xvfb clang libclang-rt-14-dev desktop-file-utils lintian
          python3 imagemagick clang-format nec2c libcairo2 libcairo2-dev fonts-dejavu-core
          poppler-utils)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
fi
