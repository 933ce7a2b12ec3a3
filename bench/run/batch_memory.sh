#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The memory of `wrenfield --convert` itself (not its helpers', which the converter bench
# measures) over a large list: its peak resident size (VmHWM) and its resident size as the
# run goes on, which should stay flat. The tree holds <files> one-page TIFFs, 100 to a folder:
# the first folder's 100 copies of one small page, linked into the others so that the tree
# costs little disk (a file may have only so many links). The BMP files go beside them.
#
#   flock /work/bench.lock bench/run/batch_memory.sh [files] [jobs] [seconds]
# Takes ten minutes or more for 100,000 files on two cores (three helpers start per file);
# with seconds, the run is interrupted (SIGINT) after that long, the list being complete.
set -euo pipefail
files=${1:-100000}
jobs=${2:-2}
limit=${3:-0}

root=$(cd "$(dirname "$0")/../.." && pwd)
build=$root/build/ci
cmake --preset ci >/dev/null
cmake --build --preset ci --target wrenfield >/dev/null
wrenfield=$build/src/app/wrenfield
im=/usr/bin/convert-im6.q16

work=$root/bench/out/batch-memory
tree=$work/tree-$files
if [ ! -f "$tree.done" ]; then
  echo "Generating $files files in $tree ..."
  rm -rf "$tree" && mkdir -p "$tree/d1"
  "$im" -size 64x64 gradient:black-white -depth 8 -compress lzw "$work/page.tif"
  for ((i = 1; i <= 100 && i <= files; i++)); do cp "$work/page.tif" "$tree/d1/scan$i.tif"; done
  for ((d = 2; (d - 1) * 100 < files; d++)); do cp -al "$tree/d1" "$tree/d$d"; done
  touch "$tree.done"
fi
find "$tree" -name '*.bmp' -delete
listed=$(find "$tree" -name '*.tif' | wc -l)
rm -rf "$work/T" && mkdir -p "$work/T" && chmod 700 "$work/T"
echo "Load: $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) cores; $listed files listed, $jobs jobs"

env -u DISPLAY -u QT_QPA_PLATFORM TEMP="$work/T" XDG_CONFIG_HOME="$work/config" \
  "$wrenfield" --convert --quiet --jobs "$jobs" --beside-source -- "$tree" &
pid=$!
start=$(date +%s)
peak=0
samples=()
while kill -0 "$pid" 2>/dev/null; do
  if [ "$limit" -gt 0 ] && [ $(($(date +%s) - start)) -ge "$limit" ]; then
    kill -INT "$pid"
    limit=0
  fi
  if status=$(cat "/proc/$pid/status" 2>/dev/null); then
    hwm=$(awk '/^VmHWM/ {print $2}' <<<"$status")
    rss=$(awk '/^VmRSS/ {print $2}' <<<"$status")
    [ -n "$hwm" ] && [ "$hwm" -gt "$peak" ] && peak=$hwm
    [ -n "$rss" ] && samples+=("$(($(date +%s) - start))s:$((rss / 1024))MB")
  fi
  sleep 0.2
done
wait "$pid" && code=0 || code=$?
seconds=$(($(date +%s) - start))
written=$(find "$tree" -name '*.bmp' | wc -l)

echo "Exit status $code, $written BMP files written in $seconds s"
echo "Resident size over the run (every ~10%):"
n=${#samples[@]}
for ((i = 0; i < n; i += (n + 9) / 10)); do printf '  %s' "${samples[$i]}"; done
[ "$n" -gt 0 ] && printf '  %s\n' "${samples[$((n - 1))]}"
printf 'Peak resident size of wrenfield --convert: %.1f MB (goal: within 50 MB)\n' "$(echo "$peak / 1024" | bc -l)"
