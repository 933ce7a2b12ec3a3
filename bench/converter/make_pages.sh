#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Makes the converter benches' pages in the folder given: a mixed set of flavours at the sizes
# scanners and office software write (photographs from the real-world corpus, enlarged, and
# generated text pages), plus the memory bench's large pages.
#
#   bench/converter/make_pages.sh <folder> [corpus folder]
set -euo pipefail

out=${1:?usage: make_pages.sh <folder> [corpus]}
corpus=${2:-/work/shared/corpus/real}
here=$(cd "$(dirname "$0")" && pwd)
im=/usr/bin/convert-im6.q16
mkdir -p "$out/mixed" "$out/large"
tools=$out/tools
mkdir -p "$tools"
g++ -std=c++20 -O2 "$here/../tools/bigpage.cpp" -ltiff -o "$tools/bigpage"
g++ -std=c++20 -O2 "$here/../tools/floor.cpp" -ltiff -o "$tools/floor"

photo1=$corpus/twelvemonkeys/tiff__marbles.tif
photo2=$corpus/twelvemonkeys/tiff__balloons.tif
photo3=$corpus/twelvemonkeys/tiff__galaxy.tif
m=$out/mixed
# Photographs: A4 at 150 dpi and screen sizes, in the codecs and layouts found in practice.
$im "$photo1" -resize 1240x1754! -compress LZW -define tiff:predictor=2 "$m/photo_rgb8_lzw.tif"
$im "$photo2" -resize 1600x1200! -compress None "$out/plain.tif"
tiffcp -c jpeg:85 -r 16 "$out/plain.tif" "$m/photo_jpeg_ycbcr.tif" # YCbCr, 2x2 subsampling
rm -f "$out/plain.tif"
$im "$photo3" -resize 1654x2339! -colorspace Gray -compress Zip "$m/photo_grey8_deflate.tif"
$im "$photo1" -resize 1240x1754! +dither -colors 256 -type Palette -compress LZW "$m/photo_palette8_lzw.tif"
$im "$photo2" -resize 1200x900! -depth 16 -compress Zip "$m/photo_rgb16_deflate.tif"
$im "$photo3" -resize 1240x1754! -colorspace CMYK -compress LZW "$m/photo_cmyk8_lzw.tif"
tiffcp -c lzw:2 -t -w 256 -l 256 "$m/photo_rgb8_lzw.tif" "$m/photo_rgb8_tiled.tif"
tiffcp -c none -p separate "$m/photo_rgb8_lzw.tif" "$m/photo_rgb8_planar.tif"
$im "$photo2" -resize 1000x750! -alpha set -channel A -evaluate set 80% +channel -compress LZW "$m/photo_rgba8_lzw.tif"
# Documents: a 300 dpi A4 text page in Group 4, a fax page (Group 3), a PackBits scan.
"$tools/bigpage" fax "$m/text_a4_g4.tif" 2480 3508
tiffcp -c g3:2d "$m/text_a4_g4.tif" "$out/fax_full.tif"
$im "$out/fax_full.tif" -resize 1728x2200! -monochrome -compress Fax "$m/text_fax_g3.tif"
rm -f "$out/fax_full.tif"
tiffcp -c packbits "$m/text_a4_g4.tif" "$m/text_a4_packbits.tif"

# The memory bench's pages: 8000 x 8000 RGB LZW in 16-row strips, in one strip, and turned
# (orientation 6); 30000 x 30000 bilevel Group 4 in one strip.
l=$out/large
"$tools/bigpage" rgb "$l/rgb8000_strips.tif" 8000 8000 16
"$tools/bigpage" rgb "$l/rgb8000_onestrip.tif" 8000 8000 8000
"$tools/bigpage" rgb "$l/rgb8000_turned.tif" 8000 8000 16 6
"$tools/bigpage" fax "$l/fax30000_g4.tif" 30000 30000
ls -la "$m" "$l"
