#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Whole-run throughput: Wrenfield's "Start Converting" (through the real window code,
# headless) against ImageMagick converting the same files to one BMP per page, in one run of
# this script. Also the run's overhead per page beyond our converter's own time.
#
#   bench/run/run_bench.sh [files] [pages per file] [slider]
# Needs: imagemagick (convert-im6.q16), libtiff-tools (tiffcp, tiffsplit).
set -euo pipefail
files=${1:-20}
pages_per_file=${2:-10}
slider=${3:-100}

root=$(cd "$(dirname "$0")/../.." && pwd)
build=$root/build/ci
cmake --preset ci >/dev/null
cmake --build --preset ci --target runbench wrenfield-convert >/dev/null
converter=$build/tools/wrenfield-convert/wrenfield-convert

work=$root/bench/out/run
set_dir=$work/set-${files}x${pages_per_file}
rm -rf "$work/ours" "$work/im" "$work/alone"

now() { date +%s.%N; }

. "$root/bench/run/mixed_set.sh"
mixed_set "$set_dir" "$files" "$pages_per_file"
pages=$((files * pages_per_file))

echo "Load: $(cut -d' ' -f1-3 /proc/loadavg)"

option="-truecolors"
[ "$slider" -le 75 ] && option="-colors 256"
[ "$slider" -le 50 ] && option="-colors 16"
[ "$slider" -le 25 ] && option="-binary halft45"

# ImageMagick, one process per file as a user would run it.
phase_im() {
  for ((f = 1; f <= files; f++)); do
    "$im" "$set_dir/file$f.tif" "$work/im/file${f}_%d.bmp"
  done
  [ "$(ls "$work/im" | wc -l)" -eq "$pages" ] || { echo "ImageMagick wrote $(ls "$work/im" | wc -l) of $pages pages" >&2; exit 1; }
}

# Our whole run through the window code; it reports its own time, without the app's start.
phase_ours() {
  local written seconds
  read -r _ written seconds < <("$build/bench/run/runbench" "$work/ours" "$slider" "$set_dir"/file*.tif)
  [ "$written" -eq "$pages" ] || { echo "the run wrote $written of $pages pages" >&2; exit 1; }
  echo "$seconds" >"$work/ours.seconds"
}

# The converter alone on the same pages, one process per page as the run starts it.
phase_alone() {
  for page in "$work"/alone/*.tif; do
    # shellcheck disable=SC2086
    "$converter" -out bmp $option "$page"
  done
}

# Each phase writes about a gigabyte of BMPs. Every phase starts with the last one's output
# deleted and flushed, and runs twice in turn with the others; the faster time counts. (On a
# virtual machine, memory the previous phase touched can make the next one's first pass slow.)
settle() { sync; sleep 1; }
best() { if [ -z "$1" ] || [ "$(echo "$2 < $1" | bc -l)" -eq 1 ]; then echo "$2"; else echo "$1"; fi; }
im_seconds="" run_seconds="" alone_seconds=""
for round in 1 2; do
  rm -rf "$work/im" && mkdir -p "$work/im" && settle
  start=$(now); phase_im; im_seconds=$(best "$im_seconds" "$(echo "$(now) - $start" | bc -l)")
  rm -rf "$work/im" "$work/ours" && mkdir -p "$work/ours" && settle
  phase_ours; run_seconds=$(best "$run_seconds" "$(cat "$work/ours.seconds")")
  rm -rf "$work/ours" "$work/alone" && mkdir -p "$work/alone" && cp "$set_dir"/pages/*.tif "$work/alone/" && settle
  start=$(now); phase_alone; alone_seconds=$(best "$alone_seconds" "$(echo "$(now) - $start" | bc -l)")
  rm -rf "$work/alone"
  echo "round $round: ImageMagick $im_seconds s, run $run_seconds s, converter alone $alone_seconds s (best so far)"
done

printf '\nSet: %d files, %d pages, slider %d (%s)\n' "$files" "$pages" "$slider" "$option"
printf '%-28s %8.3f s  %7.1f pages/s\n' "ImageMagick (per file)" "$im_seconds" "$(echo "$pages / $im_seconds" | bc -l)"
printf '%-28s %8.3f s  %7.1f pages/s\n' "Wrenfield run" "$run_seconds" "$(echo "$pages / $run_seconds" | bc -l)"
printf '%-28s %8.3f s\n' "Converter alone (per page)" "$alone_seconds"
printf 'Run throughput / ImageMagick: %.2fx\n' "$(echo "$im_seconds / $run_seconds" | bc -l)"
printf 'Run overhead beyond the converter: %.2f ms per page\n' "$(echo "($run_seconds - $alone_seconds) * 1000 / $pages" | bc -l)"
