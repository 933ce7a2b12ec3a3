#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Sets up a Debian 12 machine for Wrenfield and then either starts the program or runs every
# test. Installs only what is missing (as root, or through sudo).
#
#   scripts/setup.sh run    install, build (release), start Wrenfield
#   scripts/setup.sh test   install, build (plain and sanitizer), run all tests
set -euo pipefail

mode=${1:-}
case "$mode" in
  run | test) ;;
  *) echo "usage: $0 run|test" >&2; exit 2 ;;
esac

cd "$(dirname "$0")/.."

packages=(build-essential cmake ninja-build pkg-config libgtest-dev qt6-base-dev libtiff-dev libtiff-tools
          libtiffxx6 liblcms2-dev fonts-liberation2)
if [ "$mode" = test ]; then
  # librsvg2-bin: an SVG renderer of its own to check the scalable icon against the painted one.
  # The package test: dpkg-dev (dpkg-shlibdeps), desktop-file-utils, appstream, lintian, man-db.
  # ICC profiles for the colour-management tests: colord-data (Adobe RGB, ProPhoto, sRGB) and
  # libgs-common (Ghostscript's CMYK and grey); liblcms2-utils has tificc, the reference of
  # bench/icc.
  packages+=(clang libclang-rt-14-dev clang-format xvfb xauth librsvg2-bin
             dpkg-dev desktop-file-utils appstream lintian man-db
             colord-data libgs-common liblcms2-utils)
fi

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [ "$status" = "install ok installed" ] || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null || { echo "Run as root or install sudo: missing ${missing[*]}" >&2; exit 1; }
    sudo=(sudo)
  fi
  export DEBIAN_FRONTEND=noninteractive
  "${sudo[@]}" apt-get update -q
  "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

if [ "$mode" = run ]; then
  cmake --preset release
  cmake --build --preset release
  exec build/release/src/app/wrenfield
fi

# Formatting is part of the test: the tree must be as clang-format leaves it.
git ls-files -z '*.cpp' '*.h' | xargs -0 -r clang-format --dry-run -Werror

jobs=$(nproc)
for preset in ci asan; do
  echo "== $preset build and tests"
  cmake --preset "$preset"
  cmake --build --preset "$preset"
  ctest --preset "$preset" -j "$jobs"
done

# The converter's fuzz target (clang, ASan + UBSan) over its seeds and regression cases once.
echo "== converter fuzz target over its seeds and regressions"
fuzz/run.sh check
