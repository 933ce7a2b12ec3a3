#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Speed of wrenfield-convert against ImageMagick 6, one process per page as the app runs it.

For every page of the mixed set (bench/converter/make_pages.sh) and every mode, hyperfine
times our converter, ImageMagick's plain `convert page.tif page.bmp` (the peer the goals name,
for every mode), ImageMagick reducing to the same palette (`-colors N`, for information), and
the floor: libtiff decoding the page plus writing a BMP's worth of bytes. It prints each
page's times and ratios, then the median ratios per mode. Goals: at least 3x ImageMagick in
true-colour and binary modes, at least 2x in the palette modes.

    bench/converter/speed.py --converter build/release/tools/wrenfield-convert/wrenfield-convert
"""
import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
from pathlib import Path

HERE = Path(__file__).resolve().parent
IM = "/usr/bin/convert-im6.q16"
MODES = {
    "truecolors": (["-truecolors"], 24, []),
    "halft45": (["-binary", "halft45"], 1, []),
    "colors16": (["-colors", "16"], 4, ["-colors", "16"]),
    "colors256": (["-colors", "256"], 8, ["-colors", "256"]),
}


def medians(commands, runs, json_path, outputs):
    # Each run starts without the BMPs, as a run of the app does: replacing an existing file
    # costs more (ext4 starts writing the new one back when it is renamed over the old).
    prepare = "rm -f " + " ".join(str(p) for p in outputs)
    subprocess.run(["hyperfine", "-N", "--warmup", "1", "--runs", str(runs), "--style", "none",
                    "--prepare", prepare, "--export-json", str(json_path), *commands], check=True,
                   stdout=subprocess.DEVNULL)
    return [r["median"] for r in json.loads(Path(json_path).read_text())["results"]]


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--converter", required=True)
    parser.add_argument("--pages", help="folder made by make_pages.sh (made afresh when absent)")
    parser.add_argument("--runs", type=int, default=7)
    args = parser.parse_args()
    converter = str(Path(args.converter).resolve())
    print("load before:", os.getloadavg())

    with tempfile.TemporaryDirectory(prefix="wfc-speed-") as tmp:
        work = Path(tmp)
        pages = Path(args.pages) if args.pages else work / "pages"
        if not (pages / "mixed").is_dir():
            subprocess.run([str(HERE / "make_pages.sh"), str(pages)], check=True, stdout=subprocess.DEVNULL)
        floor = pages / "tools" / "floor"
        ratios = {mode: [] for mode in MODES}
        floors = {mode: [] for mode in MODES}
        palette_peer = {mode: [] for mode in MODES}
        print(f"{'page':26} {'mode':10} {'ours ms':>8} {'IM ms':>8} {'IM/ours':>8} {'IM -colors':>10}"
              f" {'floor ms':>9} {'ours/floor':>10}")
        for source in sorted((pages / "mixed").glob("*.tif")):
            page = work / "page.tif"
            shutil.copyfile(source, page)
            outputs = [page.with_suffix(".bmp"), work / "im.bmp", work / "floor.bmp"]
            im_plain = medians([f"{IM} {page} {work / 'im.bmp'}"], args.runs, work / "im.json", outputs)[0]
            for mode, (options, bits, im_options) in MODES.items():
                commands = [f"{converter} -out bmp {' '.join(options)} {page}",
                            f"{floor} {page} 1 {work / 'floor.bmp'} {bits}"]
                if im_options:
                    commands.append(f"{IM} {page} {' '.join(im_options)} {work / 'im.bmp'}")
                times = medians(commands, args.runs, work / "run.json", outputs)
                ours, floor_time = times[0], times[1]
                ratios[mode].append(im_plain / ours)
                floors[mode].append(ours / floor_time)
                im_palette = ""
                if im_options:
                    palette_peer[mode].append(times[2] / ours)
                    im_palette = f"{times[2] * 1000:10.1f}"
                print(f"{source.name:26} {mode:10} {ours * 1000:8.1f} {im_plain * 1000:8.1f}"
                      f" {im_plain / ours:8.2f} {im_palette:>10} {floor_time * 1000:9.1f} {ours / floor_time:10.2f}")
        print()
        print(f"{'mode':10} {'median IM/ours':>15} {'goal':>5} {'median IM -colors/ours':>23}"
              f" {'median ours/floor':>18}")
        for mode in MODES:
            goal = 3 if mode in ("truecolors", "halft45") else 2
            peer = f"{statistics.median(palette_peer[mode]):23.2f}" if palette_peer[mode] else f"{'':>23}"
            print(f"{mode:10} {statistics.median(ratios[mode]):15.2f} {goal:>5} {peer}"
                  f" {statistics.median(floors[mode]):18.2f}")
    print("load after:", os.getloadavg())
    return 0


if __name__ == "__main__":
    sys.exit(main())
