#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Peak memory (maximum resident set, from /usr/bin/time) of wrenfield-convert on large pages,
in every mode, beside ImageMagick's `convert page.tif page.bmp` on the same pages.

Pages (bench/converter/make_pages.sh): 8000 x 8000 RGB LZW in 16-row strips, the same in one
strip, the same turned by orientation 6, and 30000 x 30000 bilevel Group 4 in one strip.
Goals: at most 64 MB plus one band in true-colour and binary modes, at most 128 MB in the
palette modes; orientations that swap the axes keep the page in memory (reported).

    bench/converter/memory.py --converter build/release/tools/wrenfield-convert/wrenfield-convert
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
IM = "/usr/bin/convert-im6.q16"
MODES = {
    "truecolors": ["-truecolors"],
    "halft45": ["-binary", "halft45"],
    "colors16": ["-colors", "16"],
    "colors256": ["-colors", "256"],
}


def measure(command):
    """(exit code, seconds, peak resident MB) of one run."""
    start = time.monotonic()
    done = subprocess.run(["/usr/bin/time", "-f", "%M", *command], capture_output=True, text=True)
    seconds = time.monotonic() - start
    peak_kb = int(done.stderr.strip().splitlines()[-1])
    return done.returncode, seconds, peak_kb / 1024


def band_mb(page):
    """One band of decoded strips or tiles: rows per strip (or tile) times the row size."""
    info = subprocess.run(["tiffinfo", str(page)], capture_output=True, text=True).stdout
    fields = {}
    for line in info.splitlines():
        line = line.strip()
        for key in ("Image Width", "Image Length", "Rows/Strip", "Bits/Sample", "Samples/Pixel"):
            if line.startswith(key + ":"):
                fields[key] = int(line.split(":")[1].split()[0])
        if line.startswith("Image Width:"):
            fields["Image Length"] = int(line.split("Image Length:")[1])
    row = fields["Image Width"] * fields.get("Bits/Sample", 1) * fields.get("Samples/Pixel", 1) / 8
    return row * fields.get("Rows/Strip", fields["Image Length"]) / 2**20


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--converter", required=True)
    parser.add_argument("--pages", help="folder made by make_pages.sh (made afresh when absent)")
    args = parser.parse_args()
    converter = str(Path(args.converter).resolve())
    print("load before:", os.getloadavg())
    with tempfile.TemporaryDirectory(prefix="wfc-memory-") as tmp:
        work = Path(tmp)
        pages = Path(args.pages) if args.pages else work / "pages"
        if not (pages / "large").is_dir():
            subprocess.run([str(HERE / "make_pages.sh"), str(pages)], check=True, stdout=subprocess.DEVNULL)
        print(f"{'page':24} {'band MB':>8} {'tool':24} {'exit':>4} {'seconds':>8} {'peak MB':>8}")
        for source in sorted((pages / "large").glob("*.tif")):
            page = work / source.name
            shutil.copyfile(source, page)
            band = band_mb(page)
            for mode, options in MODES.items():
                code, seconds, peak = measure([converter, "-out", "bmp", *options, str(page)])
                print(f"{source.name:24} {band:8.1f} {'ours ' + mode:24} {code:4} {seconds:8.2f} {peak:8.1f}")
                page.with_suffix(".bmp").unlink(missing_ok=True)
            code, seconds, peak = measure([IM, str(page), str(work / "im.bmp")])
            print(f"{source.name:24} {band:8.1f} {'ImageMagick convert':24} {code:4} {seconds:8.2f} {peak:8.1f}")
            (work / "im.bmp").unlink(missing_ok=True)
            page.unlink()
    print("load after:", os.getloadavg())
    return 0


if __name__ == "__main__":
    sys.exit(main())
