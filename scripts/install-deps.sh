#!/usr/bin/env bash
# Installs the Debian packages that building and testing need, when missing.
# tmux and xvfb carry the end-to-end tests of the panel and the plot window,
# python3 loads the CSV output with its csv module, ImageMagick opens the
# pictures, lintian checks the Debian package, clang-format the layout of the
# sources, nec2c (a NEC engine) reads the ground cards of --nec back.
set -euo pipefail
packages=(cmake g++ make pkg-config libsdl2-dev libncurses-dev libgtest-dev libgmock-dev
          libbenchmark-dev tmux xvfb clang libclang-rt-14-dev desktop-file-utils lintian
          python3 imagemagick clang-format nec2c)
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
