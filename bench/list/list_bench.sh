#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# "Add All TIFF File(s) In Folder" over a large tree, through the real window code (headless,
# the list filled and laid out), against `find` listing the same files, in one run of this
# script. Each is timed several times in turn with a warm cache and the best time is kept.
# Also the time to read every entry as a run does, to clear the list, and to take the same
# files dropped on the list.
#
#   bench/list/list_bench.sh [folders per level] [files per folder] [rounds]
# The default tree: 20 x 20 x 25 = 10,000 leaf folders (10,420 in all) of 10 files each,
# 100,000 .tif files, plus one .txt per leaf that neither side lists.
set -euo pipefail
fan=${1:-20}
files=${2:-10}
rounds=${3:-3}
leaves=$((fan * fan * 25))

root=$(cd "$(dirname "$0")/../.." && pwd)
build=$root/build/ci
cmake --preset ci >/dev/null
cmake --build --preset ci --target listbench >/dev/null

# The tree is made once per size and kept: it takes a while to write 110,000 files.
tree=$root/bench/out/list/tree-${fan}x${files}
if [ ! -f "$tree.done" ]; then
  echo "Generating $leaves leaf folders x $files files in $tree ..."
  rm -rf "$tree"
  mkdir -p "$tree"
  ( cd "$tree"
    for ((a = 1; a <= fan; a++)); do
      for ((b = 1; b <= fan; b++)); do
        for ((c = 1; c <= 25; c++)); do
          d=folder$a/sub$b/leaf$c
          mkdir -p "$d"
          names=()
          for ((f = 1; f <= files; f++)); do names+=("$d/scan$f.tif"); done
          touch "${names[@]}" "$d/readme.txt"
        done
      done
    done )
  touch "$tree.done"
fi

echo "Load: $(cut -d' ' -f1-3 /proc/loadavg)"
now() { date +%s.%N; }

best_find=
best_add=
best_read=
best_clear=
best_drop=
for ((r = 1; r <= rounds; r++)); do
  t0=$(now)
  found=$(find "$tree" -type f -iname '*.tif' | wc -l)
  t1=$(now)
  f=$(echo "$t1 - $t0" | bc -l)
  read -r entries add read clear dropped < <("$build/bench/list/listbench" "$tree" tif)
  [ "$entries" -eq "$found" ] || { echo "the list holds $entries entries, find found $found" >&2; exit 1; }
  best() { if [ -z "$1" ] || (( $(echo "$2 < $1" | bc -l) )); then echo "$2"; else echo "$1"; fi; }
  best_find=$(best "$best_find" "$f")
  best_add=$(best "$best_add" "$add")
  best_read=$(best "$best_read" "$read")
  best_clear=$(best "$best_clear" "$clear")
  best_drop=$(best "$best_drop" "$dropped")
done

printf 'Tree: %d folders, %d matching files (best of %d rounds)\n' \
  "$(find "$tree" -type d | wc -l)" "$found" "$rounds"
printf 'find -type f -iname "*.tif":           %8.3f s\n' "$best_find"
printf 'Wrenfield "Add All" (scan, list, show): %8.3f s   ratio %.2fx of find (goal: 3x or less)\n' \
  "$best_add" "$(echo "$best_add / $best_find" | bc -l)"
printf 'Read every entry as a run does:         %8.3f s\n' "$best_read"
printf 'Clear the list:                         %8.3f s\n' "$best_clear"
printf 'Drop the %d files on the list:       %8.3f s\n' "$found" "$best_drop"
