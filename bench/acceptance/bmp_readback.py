#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Checks that every kind of BMP wrenfield-convert writes reads back pixel-identical in
Pillow, ImageMagick 6 (convert-im6.q16 -depth 8), GraphicsMagick (gm) and netpbm (bmptopnm),
and that each reader agrees with our own plain reading of the file.

The flavours: 1-, 4-, 8- and 24-bit BMPs (from -binary halft45, -colors 16, -colors 256 and
-truecolors, plus -colors 2), widths that leave every amount of row padding, odd heights, a
resolution, and an orientation that turns the page.

    bench/acceptance/bmp_readback.py --converter build/ci/tools/wrenfield-convert/wrenfield-convert
"""
import argparse
import struct
import subprocess
import sys
import tempfile
from pathlib import Path

from PIL import Image

MODES = {
    "truecolors": ["-truecolors"],
    "colors256": ["-colors", "256"],
    "colors16": ["-colors", "16"],
    "colors2": ["-colors", "2"],
    "halft45": ["-binary", "halft45"],
}


def make_inputs(folder):
    """Small TIFFs of several kinds, written by Pillow."""
    inputs = []
    for width in (1, 2, 3, 5, 7, 31, 33):
        height = 3 + width % 4
        rgb = Image.new("RGB", (width, height))
        rgb.putdata([((x * 37 + y * 11) % 256, (x * 5 + y * 90) % 256, (x * y * 13) % 256)
                     for y in range(height) for x in range(width)])
        path = folder / f"rgb_w{width}.tif"
        rgb.save(path, dpi=(300, 150))
        inputs.append(path)
    grey = Image.linear_gradient("L").resize((40, 9))
    grey.save(folder / "grey.tif", dpi=(200, 200))
    inputs.append(folder / "grey.tif")
    bilevel = grey.point(lambda v: 255 if v > 100 else 0).convert("1")
    bilevel.save(folder / "bilevel.tif", compression="group4")
    inputs.append(folder / "bilevel.tif")
    palette = Image.new("RGB", (19, 6))
    palette.putdata([(255 * (x % 2), 128 * (y % 3), 60 * (x % 5)) for y in range(6) for x in range(19)])
    palette.convert("P", palette=Image.Palette.ADAPTIVE, colors=12).save(folder / "palette.tif")
    inputs.append(folder / "palette.tif")
    turned = Image.new("RGB", (6, 11))
    turned.putdata([(x * 40, y * 20, 99) for y in range(11) for x in range(6)])
    turned.save(folder / "turned.tif", tiffinfo={274: 6})
    inputs.append(folder / "turned.tif")
    return inputs


def read_bmp(path):
    """Our own reading of the file: (width, height, list of RGB tuples top-down)."""
    data = Path(path).read_bytes()
    offset = struct.unpack_from("<I", data, 10)[0]
    width, height, _, bits = struct.unpack_from("<iiHH", data, 18)
    used = struct.unpack_from("<I", data, 46)[0]
    entries = used or (1 << bits if bits <= 8 else 0)
    palette = [tuple(data[54 + 4 * i + 2 - c] for c in range(3)) for i in range(entries)]
    stride = (width * bits + 31) // 32 * 4
    pixels = []
    for y in range(height):
        row = offset + (height - 1 - y) * stride
        for x in range(width):
            if bits == 24:
                b, g, r = data[row + 3 * x: row + 3 * x + 3]
                pixels.append((r, g, b))
            else:
                bit = x * bits
                index = (data[row + bit // 8] >> (8 - bits - bit % 8)) & ((1 << bits) - 1)
                pixels.append(palette[index])
    return width, height, pixels


def read_pnm(data):
    """Parses P4/P5/P6 output of the command-line readers into RGB tuples."""
    fields = []
    pos = 0
    while len(fields) < (3 if data[:2] == b"P4" else 4):
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos)
            continue
        start = pos
        while not data[pos:pos + 1].isspace():
            pos += 1
        fields.append(data[start:pos])
    pos += 1
    kind, width, height = fields[0], int(fields[1]), int(fields[2])
    body = data[pos:]
    if kind == b"P4":
        stride = (width + 7) // 8
        return width, height, [(0, 0, 0) if body[y * stride + x // 8] >> (7 - x % 8) & 1 else (255, 255, 255)
                               for y in range(height) for x in range(width)]
    if int(fields[3]) != 255:
        raise ValueError(f"maxval {fields[3]}")
    if kind == b"P5":
        return width, height, [(v, v, v) for v in body[:width * height]]
    return width, height, [tuple(body[3 * i:3 * i + 3]) for i in range(width * height)]


def readers(path):
    def pillow():
        image = Image.open(path).convert("RGB")
        return image.width, image.height, list(image.getdata())

    def command(args):
        return lambda: read_pnm(subprocess.run(args, capture_output=True, check=True).stdout)

    return {
        "Pillow": pillow,
        "ImageMagick": command(["/usr/bin/convert-im6.q16", str(path), "-depth", "8", "ppm:-"]),
        "GraphicsMagick": command(["gm", "convert", str(path), "-depth", "8", "ppm:-"]),
        "netpbm": command(["bmptopnm", str(path)]),
    }


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--converter", required=True)
    args = parser.parse_args()
    converter = str(Path(args.converter).resolve())
    failures = []
    checked = 0
    with tempfile.TemporaryDirectory(prefix="wfc-readback-") as tmp:
        folder = Path(tmp)
        for tif in make_inputs(folder):
            for mode, options in MODES.items():
                done = subprocess.run([converter, "-out", "bmp", *options, str(tif)], capture_output=True)
                if done.returncode != 0:
                    failures.append(f"{tif.name} {mode}: exit {done.returncode} {done.stderr.decode().strip()}")
                    continue
                bmp = folder / f"{tif.stem}_{mode}.bmp"
                tif.with_suffix(".bmp").rename(bmp)
                ours = read_bmp(bmp)
                for name, read in readers(bmp).items():
                    try:
                        theirs = read()
                    except Exception as error:  # a reader refusing the file is a failure too
                        failures.append(f"{bmp.name}: {name} cannot read it: {error}")
                        continue
                    checked += 1
                    if theirs[:2] != ours[:2]:
                        failures.append(f"{bmp.name}: {name} reads {theirs[:2]}, we wrote {ours[:2]}")
                    elif theirs[2] != ours[2]:
                        diff = next(i for i, (a, b) in enumerate(zip(theirs[2], ours[2])) if a != b)
                        failures.append(f"{bmp.name}: {name} differs at pixel {diff}: "
                                        f"{theirs[2][diff]} vs {ours[2][diff]}")
    for line in failures:
        print(line)
    print(f"{checked} reads of {checked // 4 if checked else 0} BMPs compared, {len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
