#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Runs wrenfield-convert over the real-world TIFF corpus and checks what it promises:

- every page that libtiff, ImageMagick or Pillow decodes converts (all four modes), except
  pages only ImageMagick claims to read and renders as one flat colour (counted apart: we
  refuse them with libtiff's reason rather than write a blank page);
- the true-colour output equals libtiff's own RGBA decode of the page wherever that decode
  works, exactly, or within 1 level where 16-bit samples or a 16-bit colormap are rounded;
- every page of a deliberately broken file either converts (when a decoder reads it) or fails
  cleanly: a non-zero exit within 10 s, one line on stderr naming the input, no BMP, no
  temporary file, and the input unchanged.

The corpus is never written to: each file is copied to a scratch folder first.

    bench/acceptance/corpus_acceptance.py --converter build/ci/tools/wrenfield-convert/wrenfield-convert
"""
import argparse
import csv
import hashlib
import os
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

from PIL import Image, ImageChops

HERE = Path(__file__).resolve().parent
MODES = {
    "truecolors": ["-truecolors"],
    "colors256": ["-colors", "256"],
    "colors16": ["-colors", "16"],
    "halft45": ["-binary", "halft45"],
}
TRANSPOSE = {
    2: Image.Transpose.FLIP_LEFT_RIGHT,
    3: Image.Transpose.ROTATE_180,
    4: Image.Transpose.FLIP_TOP_BOTTOM,
    5: Image.Transpose.TRANSPOSE,
    6: Image.Transpose.ROTATE_270,
    7: Image.Transpose.TRANSVERSE,
    8: Image.Transpose.ROTATE_90,
}


# Pages where we decode differently from libtiff's RGBA interface on purpose, and why.
DELIBERATE = {
    ("twelvemonkeys", "tiff__guessPhotometric__flower-separated-planar-08.tif"):
        "no Photometric tag but an InkSet: we read the four samples as CMYK inks, libtiff as RGB"
        " plus alpha (the picture is a CMYK flower)",
}


def build_reference_tool(work):
    tool = work / "rgbaref"
    subprocess.run(["g++", "-std=c++20", "-O2", str(HERE.parent / "tools" / "rgbaref.cpp"), "-ltiff", "-o",
                    str(tool)], check=True)
    return tool


def digest(path):
    return hashlib.sha256(Path(path).read_bytes()).hexdigest()


def run_converter(converter, mode, page, tif):
    """Runs one conversion; returns (exit code, stderr, seconds, bmp path or None)."""
    bmp = tif.with_suffix(".bmp")
    if bmp.exists():
        bmp.unlink()
    start = time.monotonic()
    try:
        done = subprocess.run([converter, "-out", "bmp", *MODES[mode], "-page", str(page), str(tif)],
                              capture_output=True, timeout=10)
        code, err = done.returncode, done.stderr.decode("utf-8", "replace")
    except subprocess.TimeoutExpired:
        code, err = "timeout", ""
    seconds = time.monotonic() - start
    return code, err, seconds, bmp if bmp.exists() else None


def clean_failure(code, err, bmp, tif, before):
    """The reasons a failed conversion was not clean (empty list when it was)."""
    problems = []
    if code == "timeout":
        problems.append("no exit within 10 s")
    elif code <= 0 or code > 6:
        problems.append(f"exit {code}")
    lines = err.strip("\n").split("\n") if err else []
    if len(lines) != 1 or str(tif) not in lines[0]:
        problems.append(f"stderr not one line naming the input: {err!r}")
    if bmp:
        problems.append("a BMP was left")
    if list(tif.parent.glob(".wrenfield-convert-*")):
        problems.append("a temporary file was left")
    if digest(tif) != before:
        problems.append("the input changed")
    return problems


def compare(bmp, reference, orientation):
    """Largest channel difference and number of differing pixels against the reference."""
    ours = Image.open(bmp).convert("RGB")
    ref = Image.open(reference).convert("RGB")
    if orientation in TRANSPOSE:
        ref = ref.transpose(TRANSPOSE[orientation])
    if ours.size != ref.size:
        return None, None
    diff = ImageChops.difference(ours, ref)
    worst = max(high for _, high in diff.getextrema())
    grey = diff.convert("L").point(lambda v: 255 if v else 0)
    return worst, grey.histogram()[255]


def only_imagemagick_blank(row, tif, page, case):
    """True when ImageMagick is the only decoder said to read the page and what it makes of
    it is one flat colour: it kept going past libtiff's complaints and drew nothing."""
    if row["libtiff_ok"] == "1" or row["pillow_ok"] == "1" or row["imagemagick_ok"] != "1":
        return False
    png = case / "imagemagick.png"
    subprocess.run(["/usr/bin/convert-im6.q16", f"{tif}[{page - 1}]", str(png)], capture_output=True)
    if not png.exists():
        return False
    low, high = Image.open(png).convert("L").getextrema()
    return low == high


def rounds_16_bit(row):
    bits = row["bits_per_sample"]
    return bits == "16" or row["photometric"] == "palette"


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--converter", required=True)
    parser.add_argument("--corpus", default="/work/shared/corpus/real")
    parser.add_argument("--verbose", action="store_true")
    args = parser.parse_args()
    converter = str(Path(args.converter).resolve())
    corpus = Path(args.corpus)
    rows = list(csv.DictReader(open(corpus / "CATALOGUE.tsv"), delimiter="\t"))

    counts = {key: 0 for key in ["pages", "decodable", "decodable_converted", "compared", "exact", "within1",
                                 "different", "deliberately_different", "refused_blank_in_imagemagick", "broken_pages", "broken_converted", "broken_clean_failure",
                                 "other_failures_clean", "mode_runs", "mode_failures"]}
    problems = []
    slowest = (0.0, "")
    with tempfile.TemporaryDirectory(prefix="wfc-corpus-") as tmp:
        work = Path(tmp)
        reftool = build_reference_tool(work)
        for row in rows:
            source, name, page = row["source"], row["file"], int(row["page"]) + 1
            label = f"{source}/{name} page {page}"
            case = work / "case"
            shutil.rmtree(case, ignore_errors=True)
            case.mkdir()
            tif = case / name
            shutil.copyfile(corpus / source / name, tif)
            before = digest(tif)
            counts["pages"] += 1
            decodable = "1" in (row["libtiff_ok"], row["imagemagick_ok"], row["pillow_ok"])
            broken = row["page_class"] == "broken" or row["class"] == "broken"
            counts["decodable"] += decodable
            counts["broken_pages"] += broken

            code, err, seconds, bmp = run_converter(converter, "truecolors", page, tif)
            slowest = max(slowest, (seconds, label))
            if code == 0 and bmp:
                if broken:
                    counts["broken_converted"] += 1
                if decodable:
                    counts["decodable_converted"] += 1
                if row["libtiff_rgba_ok"] == "1":
                    reference = case / "reference.ppm"
                    if subprocess.run([str(reftool), str(tif), str(page), str(reference)],
                                      capture_output=True).returncode == 0:
                        worst, count = compare(bmp, reference, int(row["orientation"] or 1))
                        counts["compared"] += 1
                        if worst == 0:
                            counts["exact"] += 1
                        elif worst == 1 and rounds_16_bit(row):
                            counts["within1"] += 1
                        elif (source, name) in DELIBERATE:
                            counts["deliberately_different"] += 1
                            print(f"{label}: deliberately different: {DELIBERATE[(source, name)]}")
                        else:
                            counts["different"] += 1
                            problems.append(f"{label}: differs from libtiff RGBA (max {worst}, {count} pixels;"
                                            f" {row['bits_per_sample']}-bit {row['sample_format']}"
                                            f" {row['photometric']})")
            else:
                unclean = clean_failure(code, err, bmp, tif, before)
                if unclean:
                    problems.append(f"{label}: unclean failure: {'; '.join(unclean)}")
                elif broken:
                    counts["broken_clean_failure"] += 1
                else:
                    counts["other_failures_clean"] += 1
                if decodable and only_imagemagick_blank(row, tif, page, case):
                    counts["refused_blank_in_imagemagick"] += 1
                    if args.verbose:
                        print(f"{label}: refused; ImageMagick's own output is blank: {err.strip()}")
                elif decodable:
                    problems.append(f"{label}: decodable page failed: exit {code}: {err.strip()}")
                elif args.verbose:
                    print(f"{label}: failed as expected: {err.strip()}")

            for mode in ["colors256", "colors16", "halft45"]:
                code, err, seconds, bmp = run_converter(converter, mode, page, tif)
                slowest = max(slowest, (seconds, f"{label} {mode}"))
                counts["mode_runs"] += 1
                if code == 0 and bmp:
                    continue
                unclean = clean_failure(code, err, bmp, tif, before)
                if unclean:
                    problems.append(f"{label} {mode}: unclean failure: {'; '.join(unclean)}")
                if decodable and only_imagemagick_blank(row, tif, page, case):
                    continue
                if decodable:
                    counts["mode_failures"] += 1
                    problems.append(f"{label} {mode}: decodable page failed: exit {code}: {err.strip()}")

    for line in problems:
        print(line)
    print()
    for key, value in counts.items():
        print(f"{key:24} {value}")
    print(f"{'slowest':24} {slowest[0]:.2f} s ({slowest[1]})")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
