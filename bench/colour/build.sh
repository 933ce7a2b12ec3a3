#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the colour bench driver with g++ straight from the converter's colour sources, optimised
# as in a release build. Usage: bench/colour/build.sh [OUTPUT]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
src="$here/../../tools/wrenfield-convert"
out=${1:-$here/../out/colour/colourbench}
mkdir -p "$(dirname "$out")"
g++ -std=c++20 -O3 -DNDEBUG -ffp-contract=off -Wall -Wextra -pthread -I"$src" -o "$out" "$here/colourbench.cpp" \
  "$src/quantize.cpp" "$src/colourhistogram.cpp" "$src/boxcut.cpp" "$src/kmeans.cpp" "$src/centresearch.cpp" \
  "$src/coloursample.cpp" "$src/nearestcolour.cpp" "$src/errordiffusion.cpp" "$src/simd.cpp" "$src/palettemapper.cpp" "$src/pagemapper.cpp" "$src/splitwork.cpp" "$src/halftone.cpp"
echo "$out"
