# SPDX-License-Identifier: MIT
# The run benches' mixed set, sourced by run_bench.sh and batch_bench.sh:
#   mixed_set <folder> <files> <pages per file>
# makes <folder>/file1.tif ... (each of <pages per file> pages) and <folder>/pages/p*.tif, once:
# a folder already complete is kept, since ImageMagick takes minutes to draw it.
# Needs: imagemagick (convert-im6.q16), libtiff-tools (tiffcp).

im=/usr/bin/convert-im6.q16 # the real ImageMagick, not a wrapper that adds its own start-up

# A mixed set: photo-like RGB (LZW, JPEG), grey (Deflate), palette, bilevel scans (Group 4),
# at sizes between a screenshot and a 200 dpi letter page.
flavour() {
  local i=$1 out=$2
  case $((i % 6)) in
    0) "$im" -size 1024x768 -seed "$i" plasma:fractal -compress lzw "$out" ;;
    1) "$im" -size 1024x768 -seed "$i" plasma:fractal -compress jpeg -quality 85 "$out" ;;
    2) "$im" -size 1200x900 gradient:black-white -seed "$i" -attenuate 0.3 +noise gaussian \
         -colorspace gray -depth 8 -compress zip "$out" ;;
    3) "$im" -size 800x600 -seed "$i" plasma:fractal -colors 200 -type palette -compress lzw "$out" ;;
    4|5) "$im" -size 1700x2200 -seed "$i" plasma:fractal -colorspace gray -blur 0x3 -threshold 50% \
         -type bilevel -compress group4 "$out" ;;
  esac
}

mixed_set() {
  local dir=$1 files=$2 pages_per_file=$3
  [ -f "$dir/done" ] && return 0
  echo "Generating $files files x $pages_per_file pages..."
  rm -rf "$dir"
  mkdir -p "$dir/pages"
  local n=0 f p page list
  for ((f = 1; f <= files; f++)); do
    list=()
    for ((p = 1; p <= pages_per_file; p++)); do
      n=$((n + 1))
      page=$dir/pages/p$n.tif
      flavour "$n" "$page"
      list+=("$page")
    done
    tiffcp "${list[@]}" "$dir/file$f.tif"
  done
  touch "$dir/done"
}
