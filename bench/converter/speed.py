#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Speed of wrenfield-convert against ImageMagick 6, one process per page as the app runs it.

For every page of the page sets (bench/converter/make_pages.sh: "mixed", pages at the sizes
scanners and office software write, and "photos", smaller photographs in every flavour) and
every mode, hyperfine times our converter, ImageMagick's plain `convert page.tif page.bmp` (the
peer the goals name, for every mode), ImageMagick reducing to the same palette (`-colors N`, for
information), and the floor: libtiff decoding the page plus writing a BMP's worth of bytes. It
prints each page's times and ratios, then per set and mode the median ratios and the worst
page against the floor. Goals: at least 3x ImageMagick in true-colour and binary modes, at
least 2x in the palette modes; in the palette modes a median ours/floor of at most 1.5 and no
page above 4, in every set. With --baseline, a second converter (an older build, say) is timed
in the same hyperfine runs, so that before and after meet the same load.

    bench/converter/speed.py --converter build/release/tools/wrenfield-convert/wrenfield-convert
        [--baseline old/wrenfield-convert] [--sets mixed,photos] [--modes colors16,colors256]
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


def time_page(args, source, work, floor, converter, baseline, modes):
    """{mode: (ours, floor, IM -colors or None, before or None)} and IM's plain time, in seconds."""
    page = work / "page.tif"
    shutil.copyfile(source, page)
    outputs = [page.with_suffix(".bmp"), work / "im.bmp", work / "floor.bmp"]
    im_plain = medians([f"{IM} {page} {work / 'im.bmp'}"], args.runs, work / "im.json", outputs)[0]
    times = {}
    for mode in modes:
        options, bits, im_options = MODES[mode]
        commands = [f"{converter} -out bmp {' '.join(options)} {page}",
                    f"{floor} {page} 1 {work / 'floor.bmp'} {bits}"]
        if im_options:
            commands.append(f"{IM} {page} {' '.join(im_options)} {work / 'im.bmp'}")
        if baseline:
            commands.append(f"{baseline} -out bmp {' '.join(options)} {page}")
        t = medians(commands, args.runs, work / "run.json", outputs)
        times[mode] = (t[0], t[1], t[2] if im_options else None, t[-1] if baseline else None)
    return times, im_plain


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--converter", required=True)
    parser.add_argument("--baseline", help="a second converter to time in the same runs")
    parser.add_argument("--pages", help="folder made by make_pages.sh (made afresh when absent)")
    parser.add_argument("--sets", default="mixed,photos", help="page sets, comma-separated")
    parser.add_argument("--modes", default=",".join(MODES), help="modes, comma-separated")
    parser.add_argument("--runs", type=int, default=7)
    args = parser.parse_args()
    converter = str(Path(args.converter).resolve())
    baseline = str(Path(args.baseline).resolve()) if args.baseline else None
    sets = args.sets.split(",")
    modes = args.modes.split(",")
    print("load before:", os.getloadavg())

    with tempfile.TemporaryDirectory(prefix="wfc-speed-") as tmp:
        work = Path(tmp)
        pages = Path(args.pages) if args.pages else work / "pages"
        if not all((pages / s).is_dir() for s in sets):
            subprocess.run([str(HERE / "make_pages.sh"), str(pages)], check=True, stdout=subprocess.DEVNULL)
        floor = pages / "tools" / "floor"
        summary = []
        for page_set in sets:
            ratios = {mode: [] for mode in modes}
            floors = {mode: [] for mode in modes}
            before = {mode: [] for mode in modes}
            palette_peer = {mode: [] for mode in modes}
            print(f"\n{'page (' + page_set + ')':26} {'mode':10} {'ours ms':>8} {'IM ms':>8} {'IM/ours':>8}"
                  f" {'IM -colors':>10} {'floor ms':>9} {'ours/floor':>10}" + (" before ms before/floor" if baseline else ""))
            for source in sorted((pages / page_set).glob("*.tif")):
                times, im_plain = time_page(args, source, work, floor, converter, baseline, modes)
                for mode, (ours, floor_time, im_palette, old) in times.items():
                    ratios[mode].append(im_plain / ours)
                    floors[mode].append((ours / floor_time, source.name))
                    line = (f"{source.name:26} {mode:10} {ours * 1000:8.1f} {im_plain * 1000:8.1f}"
                            f" {im_plain / ours:8.2f} {'' if im_palette is None else f'{im_palette * 1000:10.1f}':>10}"
                            f" {floor_time * 1000:9.1f} {ours / floor_time:10.2f}")
                    if im_palette is not None:
                        palette_peer[mode].append(im_palette / ours)
                    if old is not None:
                        before[mode].append(old / floor_time)
                        line += f" {old * 1000:9.1f} {old / floor_time:12.2f}"
                    print(line, flush=True)
            for mode in modes:
                goal = 3 if mode in ("truecolors", "halft45") else 2
                peer = f"{statistics.median(palette_peer[mode]):23.2f}" if palette_peer[mode] else f"{'':>23}"
                worst = max(floors[mode])
                line = (f"{page_set:8} {mode:10} {statistics.median(ratios[mode]):15.2f} {goal:>5} {peer}"
                        f" {statistics.median(r for r, _ in floors[mode]):18.2f} {worst[0]:6.2f} {worst[1]}")
                if before[mode]:
                    line += f"  (before: median {statistics.median(before[mode]):.2f}, worst {max(before[mode]):.2f})"
                summary.append(line)
        print()
        print(f"{'set':8} {'mode':10} {'median IM/ours':>15} {'goal':>5} {'median IM -colors/ours':>23}"
              f" {'median ours/floor':>18} {'worst ours/floor':>16}")
        print("\n".join(summary))
    print("load after:", os.getloadavg())
    return 0


if __name__ == "__main__":
    sys.exit(main())
