#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Colour management of wrenfield-convert: colour error, speed and memory, in one run.

Pages: a generated picture (every hue at falling saturation and value, a grey ramp) and a
photograph of the shared corpus, both 1240 x 1754 (A4 at 150 dpi), turned by Little CMS from
sRGB into Adobe RGB and ProPhoto (colord-data), Ghostscript's CMYK and grey (libgs-common, whose
grey has sRGB's curve) and its grey of gamma 2.2 (sgray.icc), at 8 and 16 bits, LZW, with the
profile embedded; and the same samples without a profile.

(a) Colour error, CIEDE2000 mean and 99th percentile over all pixels, against the reference:
    lcms's own tificc (relative colorimetric, black-point compensation, 8-bit output) decoded
    plainly. For ours, ImageMagick's default `convert page.tif page.bmp`, and ImageMagick told
    to convert (`-intent relative -black-point-compensation -profile sRGB.icc`). The column
    "exact" is Little CMS's unoptimised transform, for where tificc's own tables are off.
    Goals: ours within 0.3 mean and 1 at the 99th percentile on every case.
(b) Time per page (hyperfine medians, one process per page as the app runs it, on the
    photograph): ours on the tagged page, ours with -no-icc, ours on the untagged page,
    ImageMagick's two. Goal: tagged at most 1.3 x untagged. Also sRGB-tagged against untagged,
    and a tiny page, untagged, sRGB-tagged, Adobe RGB and CMYK: what loading Little CMS and
    reading a profile add to a whole process (goal: under 0.3 ms). With --baseline REV the
    converter of git revision REV (before colour management), or a converter binary given by
    its path, is timed on the same pages too. A pair of empty programs, with and without
    Little CMS linked, isolates its loading alone.
(c) Peak memory (maximum resident set) of ours, tagged and untagged. Goal: 20 MB.

    bench/icc/run.py --converter build/release/tools/wrenfield-convert/wrenfield-convert \\
        [--baseline REV] [--runs N] [--corpus DIR]

Needs: g++, libtiff-dev, liblcms2-dev, liblcms2-utils (tificc), ImageMagick 6, hyperfine,
colord-data, libgs-common. Run timing benches under `flock /work/bench.lock`.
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
ROOT = HERE.parent.parent
IM = "/usr/bin/convert-im6.q16"
SRGB = "/usr/share/color/icc/colord/sRGB.icc"
WIDTH, HEIGHT = 1240, 1754
CASES = [
    ("Adobe RGB 8", "/usr/share/color/icc/colord/AdobeRGB1998.icc", 8),
    ("Adobe RGB 16", "/usr/share/color/icc/colord/AdobeRGB1998.icc", 16),
    ("ProPhoto 8", "/usr/share/color/icc/colord/ProPhotoRGB.icc", 8),
    ("ProPhoto 16", "/usr/share/color/icc/colord/ProPhotoRGB.icc", 16),
    ("CMYK 8", "/usr/share/color/icc/ghostscript/default_cmyk.icc", 8),
    ("CMYK 16", "/usr/share/color/icc/ghostscript/default_cmyk.icc", 16),
    ("grey sRGB curve 8", "/usr/share/color/icc/ghostscript/default_gray.icc", 8),
    ("grey sRGB curve 16", "/usr/share/color/icc/ghostscript/default_gray.icc", 16),
    ("grey gamma 2.2 8", "/usr/share/color/icc/ghostscript/sgray.icc", 8),
    ("grey gamma 2.2 16", "/usr/share/color/icc/ghostscript/sgray.icc", 16),
]


def run(args, **kwargs):
    return subprocess.run([str(a) for a in args], check=True, **kwargs)


def medians(commands, runs, work, outputs):
    prepare = "rm -f " + " ".join(str(p) for p in outputs)
    out = work / "hyperfine.json"
    run(["hyperfine", "-N", "--warmup", "2", "--runs", str(runs), "--style", "none", "--prepare", prepare,
         "--export-json", out, *commands], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return [r["median"] for r in json.loads(out.read_text())["results"]]


def peak_mb(command):
    done = subprocess.run(["/usr/bin/time", "-f", "%M", *map(str, command)], capture_output=True, text=True)
    return int(done.stderr.strip().splitlines()[-1]) / 1024


def build_baseline(rev, work):
    """The converter of git revision `rev`, built in release mode outside the tree."""
    source = work / "baseline-src"
    source.mkdir()
    archive = subprocess.run(["git", "-C", ROOT, "archive", rev], check=True, capture_output=True).stdout
    subprocess.run(["tar", "-x", "-C", source], input=archive, check=True)
    build = work / "baseline-build"
    run(["cmake", "-S", source, "-B", build, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release", "-DBUILD_TESTING=OFF"],
        stdout=subprocess.DEVNULL)
    run(["cmake", "--build", build, "-j2", "--target", "wrenfield-convert"], stdout=subprocess.DEVNULL)
    return build / "tools" / "wrenfield-convert" / "wrenfield-convert"


def load_only(work):
    """Two empty programs, one linked with Little CMS (and calling it, so it stays linked)."""
    plain = work / "empty.c"
    plain.write_text("#include <math.h>\nint main(int c, char **v) { return (int)sqrt((double)c) > 5; }\n")
    lcms = work / "lcms.c"
    lcms.write_text("#include <lcms2.h>\nint main(int c, char **v) { return c > 5 ? (int)cmsGetEncodedCMMversion() : 0; }\n")
    run(["gcc", "-O2", plain, "-o", work / "empty", "-Wl,--no-as-needed", "-lm"])
    run(["gcc", "-O2", lcms, "-o", work / "with-lcms", "-llcms2"])
    return work / "empty", work / "with-lcms"


def errors(tool, reference, images):
    out = subprocess.run([tool, "delta", reference, *images], check=True, capture_output=True, text=True).stdout
    return [tuple(float(v) for v in line.split()) for line in out.splitlines()]


def fmt(pair):
    mean, p99 = pair
    return "     n/a     " if mean != mean else f"{mean:5.2f} {p99:6.2f}"


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--converter", required=True)
    parser.add_argument("--baseline", help="git revision whose converter is timed too (before colour management),"
                        " or such a converter already built")
    parser.add_argument("--runs", type=int, default=9)
    parser.add_argument("--corpus", default="/work/shared/corpus/real")
    args = parser.parse_args()
    converter = Path(args.converter).resolve()
    print("load before:", os.getloadavg())

    with tempfile.TemporaryDirectory(prefix="wfc-icc-") as tmp:
        work = Path(tmp)
        tool = work / "icctool"
        support = HERE.parent.parent / "tests/tools/support"
        run(["g++", "-std=c++20", "-O2", f"-I{support}", HERE / "icctool.cpp", support / "testpicture.cpp", "-o", tool,
             "-ltiff", "-llcms2"])
        pictures = {"generated": work / "generated.rgb", "photo": work / "photo.rgb"}
        run([tool, "generate", WIDTH, HEIGHT, pictures["generated"]])
        run([IM, Path(args.corpus) / "twelvemonkeys/tiff__marbles.tif", "-resize", f"{WIDTH}x{HEIGHT}!", "-depth", "8",
             f"rgb:{pictures['photo']}"])

        print("\n(a) CIEDE2000 against tificc + plain decode: mean p99")
        print(f"{'case':20} {'picture':10} {'ours':>12} {'IM default':>12} {'IM -profile':>12} {'exact':>12}"
              f" {'ours/exact':>12}")
        pages = {}
        for name, profile, bits in CASES:
            for picture, rgb in pictures.items():
                stem = work / f"{name.replace(' ', '_').replace('.', '')}_{picture}"
                page = Path(f"{stem}.tif")
                run([tool, "make", rgb, WIDTH, HEIGHT, profile, bits, page])
                run([tool, "make", rgb, WIDTH, HEIGHT, profile, bits, f"{stem}_plain.tif", "plain"])
                pages[(name, picture)] = page
                run([converter, "-out", "bmp", "-truecolors", page])
                ref = Path(f"{stem}_ref.tif")
                run(["tificc", "-t1", "-b", "-w8", page, ref], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                exact = Path(f"{stem}_exact.tif")
                run([tool, "exact", page, exact])
                im = Path(f"{stem}_im.bmp")
                improfile = Path(f"{stem}_improfile.bmp")
                subprocess.run([IM, page, f"BMP3:{im}"], stderr=subprocess.DEVNULL)
                subprocess.run([IM, page, "-intent", "relative", "-black-point-compensation", "-profile", SRGB,
                                f"BMP3:{improfile}"], stderr=subprocess.DEVNULL)
                ours = page.with_suffix(".bmp")
                e = errors(tool, ref, [ours, im, improfile, exact])
                e_exact = errors(tool, exact, [ours])[0]
                print(f"{name:20} {picture:10} {fmt(e[0]):>12} {fmt(e[1]):>12} {fmt(e[2]):>12} {fmt(e[3]):>12}"
                      f" {fmt(e_exact):>12}")

        print("\n(b) time per page, ms (hyperfine medians), the photograph")
        print(f"{'case':20} {'tagged':>8} {'-no-icc':>8} {'untagged':>8} {'tagged/untagged':>16} {'IM':>8}"
              f" {'IM -profile':>12}")
        outputs = lambda page: [page.with_suffix(".bmp"), work / "im.bmp", work / "improfile.bmp"]
        ratios = []
        for name, _, _ in CASES:
            page = pages[(name, "photo")]
            plain = page.with_name(page.stem + "_plain.tif")
            t = medians([f"{converter} -out bmp -truecolors {page}",
                         f"{converter} -out bmp -truecolors -no-icc {page}",
                         f"{converter} -out bmp -truecolors {plain}",
                         f"{IM} {page} BMP3:{work / 'im.bmp'}",
                         f"{IM} {page} -intent relative -black-point-compensation -profile {SRGB} "
                         f"BMP3:{work / 'improfile.bmp'}"],
                        args.runs, work, outputs(page) + [plain.with_suffix(".bmp")])
            ratios.append(t[0] / t[2])
            print(f"{name:20} {t[0] * 1000:8.1f} {t[1] * 1000:8.1f} {t[2] * 1000:8.1f} {t[0] / t[2]:16.2f}"
                  f" {t[3] * 1000:8.1f} {t[4] * 1000:12.1f}")
        print(f"{'median ratio':20} {'':8} {'':8} {'':8} {statistics.median(ratios):16.2f}")

        # sRGB-tagged against untagged, and a tiny page.
        photo = work / "srgb_photo.tif"
        tagged = work / "srgb_photo_tagged.tif"
        run([tool, "make", pictures["photo"], WIDTH, HEIGHT, SRGB, 8, photo, "plain"])
        run([tool, "make", pictures["photo"], WIDTH, HEIGHT, SRGB, 8, tagged])
        tiny = work / "tiny.rgb"
        tiny.write_bytes(bytes((x * 16 + c * 80) % 256 for x in range(256) for c in range(3)))
        tinies = {}
        for label, profile, plain in [("tiny untagged", SRGB, True), ("tiny sRGB-tagged", SRGB, False),
                                      ("tiny Adobe RGB", CASES[0][1], False), ("tiny CMYK", CASES[4][1], False)]:
            tinies[label] = work / f"{label.replace(' ', '_')}.tif"
            run([tool, "make", tiny, 16, 16, profile, 8, tinies[label], *(["plain"] if plain else [])])
        converters = {"ours": converter}
        if args.baseline:
            built = Path(args.baseline)
            converters["baseline"] = built.resolve() if built.is_file() else build_baseline(args.baseline, work)
        print(f"\n{'page':22} " + " ".join(f"{c + ' ms':>12}" for c in converters))
        rows = [("photo untagged", photo), ("photo sRGB-tagged", tagged)] + list(tinies.items())
        for label, page in rows:
            t = medians([f"{c} -out bmp -truecolors {page}" for c in converters.values()],
                        args.runs * (20 if "tiny" in label else 1), work, [page.with_suffix(".bmp")])
            print(f"{label:22} " + " ".join(f"{v * 1000:12.3f}" for v in t))
        empty, with_lcms = load_only(work)
        t = medians([str(empty), str(with_lcms)], args.runs * 50, work, [])
        print(f"loading liblcms2 alone: {(t[1] - t[0]) * 1000:.3f} ms ({t[0] * 1000:.3f} -> {t[1] * 1000:.3f} ms)")

        print("\n(c) peak memory, MB")
        print(f"{'case':20} {'tagged':>8} {'untagged':>8}")
        for name, _, _ in CASES:
            page = pages[(name, "photo")]
            plain = page.with_name(page.stem + "_plain.tif")
            print(f"{name:20} {peak_mb([converter, '-out', 'bmp', '-truecolors', page]):8.1f}"
                  f" {peak_mb([converter, '-out', 'bmp', '-truecolors', plain]):8.1f}")
    print("load after:", os.getloadavg())
    return 0


if __name__ == "__main__":
    sys.exit(main())
