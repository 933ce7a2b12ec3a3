#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Makes the converter benches' pages in the folder given: a mixed set of flavours at the sizes
# scanners and office software write (photographs from the real-world corpus, enlarged, and
# generated text pages), a set of smaller photographs (256 x 256 to 1024 x 768) in every flavour
# a camera, scanner or editor writes, where the fixed cost of a page weighs most, plus the memory
# bench's large pages.
#
#   bench/converter/make_pages.sh <folder> [corpus folder]
set -euo pipefail

out=${1:?usage: make_pages.sh <folder> [corpus]}
corpus=${2:-/work/shared/corpus/real}
here=$(cd "$(dirname "$0")" && pwd)
im=/usr/bin/convert-im6.q16
mkdir -p "$out/mixed" "$out/photos" "$out/large"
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

# Smaller photographs, many colours each, one flavour per page: strips and tiles, contiguous and
# planar, every common codec, alpha, 16 bits, grey, palette and CMYK.
# The corpus's old-style JPEG photograph, as plain RGB first.
photo4=$out/photo4.tif
$im "$corpus/twelvemonkeys/tiff__662260-color.tif[0]" -colorspace sRGB -type TrueColor -compress None "$photo4" 2>/dev/null
p=$out/photos
$im "$photo1" -resize 256x256! -compress None "$p/p256_rgb8_none.tif"
$im "$photo2" -resize 256x256! -compress LZW -define tiff:predictor=2 "$p/p256_rgb8_lzw.tif"
$im "$photo3" -resize 256x256! -compress Zip "$p/p256_rgb8_deflate.tif"
$im "$photo4" -resize 320x240! -compress None "$out/plain.tif"
tiffcp -c jpeg:85 -r 16 "$out/plain.tif" "$p/p320_jpeg_ycbcr.tif"
$im "$photo1" -resize 400x300! -compress None "$out/plain.tif"
tiffcp -c jpeg:r:90 -r 8 "$out/plain.tif" "$p/p400_jpeg_rgb.tif"
rm -f "$out/plain.tif"
$im "$photo2" -resize 512x384! -alpha set -channel A -fx "0.5+0.5*i/w" +channel -compress LZW "$p/p512_rgba8_lzw.tif"
$im "$photo4" -resize 512x512! -depth 16 -compress Zip "$p/p512_rgb16_deflate.tif"
$im "$photo3" -resize 512x512! -colorspace Gray -depth 16 -compress LZW "$p/p512_grey16_lzw.tif"
$im "$photo1" -resize 640x480! -colorspace Gray -compress Zip "$p/p640_grey8_deflate.tif"
$im "$photo2" -resize 640x480! +dither -colors 256 -type Palette -compress LZW "$p/p640_palette8_lzw.tif"
$im "$photo4" -resize 640x480! -colorspace CMYK -compress LZW "$p/p640_cmyk8_lzw.tif"
tiffcp -c zip -t -w 256 -l 256 "$p/p512_rgba8_lzw.tif" "$p/p512_rgba8_tiled.tif"
$im "$photo3" -resize 800x600! -compress LZW "$out/plain.tif"
tiffcp -c lzw -p separate "$out/plain.tif" "$p/p800_rgb8_planar_lzw.tif"
rm -f "$out/plain.tif"
$im "$photo4" -resize 1024x768! -compress RLE "$p/p1024_rgb8_packbits.tif"
rm -f "$photo4"

# The memory bench's pages: 8000 x 8000 RGB LZW in 16-row strips, in one strip, and turned
# (orientation 6); 30000 x 30000 bilevel Group 4 in one strip.
l=$out/large
"$tools/bigpage" rgb "$l/rgb8000_strips.tif" 8000 8000 16
"$tools/bigpage" rgb "$l/rgb8000_onestrip.tif" 8000 8000 8000
"$tools/bigpage" rgb "$l/rgb8000_turned.tif" 8000 8000 16 6
"$tools/bigpage" fax "$l/fax30000_g4.tif" 30000 30000
ls -la "$m" "$p" "$l"
