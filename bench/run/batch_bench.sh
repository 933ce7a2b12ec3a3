#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# `wrenfield --convert` throughput on the run bench's mixed set, each figure against a peer
# measured in the same run of this script:
#   --jobs 1 against ImageMagick converting the files one after the other,
#   --jobs 2 against ImageMagick converting two files at a time (xargs -P 2),
#   --jobs 2 against --jobs 1.
# The whole command is timed, start-up and helper deployment included, as a script sees it.
# Each phase runs in rounds (two unless asked), in turn with the others, after the last one's
# output was deleted and flushed; the fastest time counts. On a machine whose speed wanders
# (a virtual machine sharing its host), more rounds give steadier figures.
#
#   flock /work/bench.lock bench/run/batch_bench.sh [files] [pages per file] [quality] [rounds]
# Needs: imagemagick (convert-im6.q16), libtiff-tools (tiffcp).
set -euo pipefail
files=${1:-20}
pages_per_file=${2:-10}
quality=${3:-100}
rounds=${4:-2}

root=$(cd "$(dirname "$0")/../.." && pwd)
build=$root/build/ci
cmake --preset ci >/dev/null
cmake --build --preset ci --target wrenfield >/dev/null
wrenfield=$build/src/app/wrenfield

work=$root/bench/out/batch
set_dir=$root/bench/out/run/set-${files}x${pages_per_file}
. "$root/bench/run/mixed_set.sh"
mixed_set "$set_dir" "$files" "$pages_per_file"
pages=$((files * pages_per_file))
sources=("$set_dir"/file*.tif)

rm -rf "$work" && mkdir -p "$work/T" && chmod 700 "$work/T"
echo "Load: $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) cores"

now() { date +%s.%N; }
settle() { sync; sleep 1; }
count() { find "$1" -name '*.bmp' | wc -l; }
check() { [ "$(count "$1")" -eq "$pages" ] || { echo "$2 wrote $(count "$1") of $pages pages" >&2; exit 1; }; }

phase_im() { # one process per file, one after the other
  for f in "${sources[@]}"; do
    "$im" "$f" "$work/out/$(basename "$f" .tif)_%d.bmp"
  done
  check "$work/out" "ImageMagick"
}
phase_im2() { # one process per file, two at a time
  printf '%s\0' "${sources[@]}" \
    | xargs -0 -P 2 -I{} sh -c '"$0" "$1" "$2/$(basename "$1" .tif)_%d.bmp"' "$im" {} "$work/out"
  check "$work/out" "ImageMagick -P 2"
}
phase_ours() { # $1: jobs; no display, a private temporary folder, no settings touched
  env -u DISPLAY -u QT_QPA_PLATFORM TEMP="$work/T" XDG_CONFIG_HOME="$work/config" \
    "$wrenfield" --convert --quiet --jobs "$1" --quality "$quality" --output "$work/out" -- "${sources[@]}"
  check "$work/out" "wrenfield --jobs $1"
}

# Each phase's wall time (the fastest of its rounds) and the processor time it used in that run,
# itself and its helpers together: on a busy machine the wall times stretch, the processor
# time much less.
declare -A seconds=() cpu=()
trap '[ -s "$work/phase.err" ] && { echo "The phases said:"; cat "$work/phase.err"; } >&2' EXIT
run_phase() { # $1: name, then the phase and its arguments
  local name=$1 real user sys
  shift
  rm -rf "$work/out" && mkdir -p "$work/out" && settle
  { TIMEFORMAT='%3R %3U %3S'; time "$@" 2>>"$work/phase.err"; } 2>"$work/time"
  read -r real user sys <"$work/time"
  if [ -z "${seconds[$name]:-}" ] || [ "$(echo "$real < ${seconds[$name]}" | bc -l)" -eq 1 ]; then
    seconds[$name]=$real
    cpu[$name]=$(echo "$user + $sys" | bc -l)
  fi
}
for round in $(seq 1 "$rounds"); do
  run_phase im phase_im
  run_phase j1 phase_ours 1
  [ "$round" -eq 1 ] && mv "$work/out" "$work/out-j1"
  run_phase im2 phase_im2
  run_phase j2 phase_ours 2
  if [ "$round" -eq 1 ]; then
    diff -r "$work/out-j1" "$work/out" >/dev/null || { echo "--jobs 2 wrote other files than --jobs 1" >&2; exit 1; }
    rm -rf "$work/out-j1"
  fi
  echo "round $round: ImageMagick ${seconds[im]} s, -P 2 ${seconds[im2]} s, jobs 1 ${seconds[j1]} s, jobs 2 ${seconds[j2]} s (best so far)"
done
rm -rf "$work/out"

ratio() { echo "$1 / $2" | bc -l; }
line() { # name, phase
  printf '%-34s %8.3f s  %7.1f pages/s  %7.3f s processor (%.2f cores)\n' "$1" "${seconds[$2]}" \
    "$(echo "$pages / ${seconds[$2]}" | bc -l)" "${cpu[$2]}" "$(echo "${cpu[$2]} / ${seconds[$2]}" | bc -l)"
}
goal() { # name, ratio, goal
  printf '%-34s %6.2fx  (goal %sx: %s)\n' "$1" "$2" "$3" "$( [ "$(echo "$2 >= $3" | bc -l)" -eq 1 ] && echo met || echo MISSED)"
}
printf '\nSet: %d files, %d pages, quality %d\n' "$files" "$pages" "$quality"
line "ImageMagick, one file at a time" im
line "wrenfield --convert --jobs 1" j1
line "ImageMagick, xargs -P 2" im2
line "wrenfield --convert --jobs 2" j2
goal "--jobs 1 against ImageMagick" "$(ratio "${seconds[im]}" "${seconds[j1]}")" 2.4
goal "--jobs 2 against ImageMagick -P 2" "$(ratio "${seconds[im2]}" "${seconds[j2]}")" 2.4
goal "--jobs 2 against --jobs 1" "$(ratio "${seconds[j1]}" "${seconds[j2]}")" 1.7
echo "Load at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
