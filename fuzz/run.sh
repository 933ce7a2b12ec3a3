#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds and runs the converter's libFuzzer target (clang, ASan + UBSan).
#
#   fuzz/run.sh check        build, then run every seed and regression case once (CI)
#   fuzz/run.sh fuzz SECONDS build, then fuzz for SECONDS with one job; new crashes land in
#                            fuzz/work/artifacts/ (copy each into fuzz/regressions/ once fixed)
#
# Work files (build, generated seeds, the growing corpus) live in fuzz/work/, not in git.
set -euo pipefail

cd "$(dirname "$0")"
mode=${1:-check}
work=$PWD/work
mkdir -p "$work"

cmake -S . -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$work/build" -j2 >/dev/null

# Generated seeds: every flavour from seedgen, and the same pages recompressed by tiffcp.
seeds=$work/seeds
rm -rf "$seeds"
mkdir -p "$seeds"
"$work/build/seedgen" "$seeds" >/dev/null
for source in "$seeds"/rgb8_0.tif "$seeds"/grey8_0.tif "$seeds"/grey1_0.tif; do
  base=$(basename "$source" .tif)
  for variant in "-c lzw:2" "-c zip:2" "-c packbits -t" "-c jpeg -r 16" "-p separate -B" "-c g4" "-c g3:2d:fill -L"; do
    name=$(echo "$variant" | tr -c 'a-z0-9' '_')
    # shellcheck disable=SC2086 # the variant is a list of tiffcp options
    tiffcp $variant "$source" "$seeds/${base}_tiffcp${name}.tif" 2>/dev/null || true
  done
done
# The fuzzer reads the last two bytes as options; give each copy a pair.
for f in "$seeds"/*_tiffcp*.tif; do printf '\001\021' >>"$f"; done

options=(-rss_limit_mb=2048 -timeout=10 -malloc_limit_mb=2048)
case "$mode" in
  check)
    # Each file once, no mutation: the committed seeds, the generated ones, every regression.
    mapfile -t inputs < <(find seeds regressions "$seeds" -type f ! -name '.*' 2>/dev/null | sort)
    "$work/build/convert_fuzzer" "${options[@]}" "${inputs[@]}" 2>"$work/check.log" ||
      { tail -40 "$work/check.log"; exit 1; }
    echo "fuzz check: ${#inputs[@]} inputs ran clean"
    ;;
  fuzz)
    seconds=${2:?fuzz needs a duration in seconds}
    mkdir -p "$work/corpus" "$work/artifacts"
    exec "$work/build/convert_fuzzer" "${options[@]}" -max_total_time="$seconds" \
      -artifact_prefix="$work/artifacts/" -print_final_stats=1 "$work/corpus" seeds "$seeds"
    ;;
  *)
    echo "usage: $0 check | fuzz SECONDS" >&2
    exit 2
    ;;
esac
