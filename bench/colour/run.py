#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Quality and speed bench of wrenfield-convert's colour reduction against ImageMagick 6.

Run by hand from anywhere:
    bench/colour/run.py [--explore] [--repeat N] [--skip-timing] [--only a,b] [--baseline REF]

Images: the photographs of the shared corpus (converted to PPM with ImageMagick) and a few
synthetic ones. For 16 and 256 colours it compares our palette + mapping (no dithering and
the converter's default) with ImageMagick's `+dither`, `-dither FloydSteinberg` and
`-dither Riemersma` after `-colors N`, by PSNR over the RGB channels and by PSNR after a
Gaussian blur of sigma 1 pixel on both images (roughly what an eye sees from a distance, where
dithering pays off). It then times palette building + mapping against ImageMagick's
quantisation, each as a whole process on the same PPM, and measures the halftone's tone error.
Two more corpus pages that look like photographs (not part of the goals) and three synthetic
images show that a change does not make other pictures worse. With --baseline REF (a git
revision) the colour sources of REF are built too and measured in the same run, for before and
after numbers under the same load.

Needs: ImageMagick 6 (/usr/bin/convert-im6.q16), python3-numpy, g++.
Writes its work files and the report to bench/out/colour/.
"""
import argparse
import math
import os
import subprocess
import sys
import time

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
OUT = os.path.join(ROOT, "bench", "out", "colour")
CORPUS = "/work/shared/corpus/real"
IM = "/usr/bin/convert-im6.q16"

# Photographs of the corpus: (name, file, page).
PHOTOS = [
    ("balloons", "twelvemonkeys/tiff__balloons.tif", 0),
    ("marbles", "twelvemonkeys/tiff__marbles.tif", 0),
    ("galaxy", "twelvemonkeys/tiff__galaxy.tif", 0),
    ("flower", "pillow/tiff_strip_ycbcr_jpeg_2x2_sampling.tif", 0),
    ("texture", "twelvemonkeys/tiff__planar-striped-lzw.tif", 0),
]

# Other photo-like corpus pages: checked for regressions, not part of the goals.
OTHER_PHOTOS = [
    ("hopper", "pillow/hopper.tif", 0),
    ("chewey", "libtiff/ojpeg_chewey_subsamp21_multi_strip.tiff", 0),
]

IM_OPTIONS = [("im+dither", ["+dither"]), ("im-fs", ["-dither", "FloydSteinberg"]),
              ("im-riemersma", ["-dither", "Riemersma"])]


def read_pnm(path):
    with open(path, "rb") as f:
        data = f.read()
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
    magic = fields[0]
    w, h = int(fields[1]), int(fields[2])
    if magic == b"P4":
        bits = np.frombuffer(data, np.uint8, offset=pos, count=((w + 7) // 8) * h)
        return np.unpackbits(bits.reshape(h, -1), axis=1)[:, :w]  # 1 = black
    channels = 3 if magic == b"P6" else 1
    img = np.frombuffer(data, np.uint8, offset=pos, count=w * h * channels)
    return img.reshape(h, w, channels) if channels == 3 else img.reshape(h, w)


def write_pnm(path, img):
    h, w = img.shape[:2]
    magic = b"P6" if img.ndim == 3 else b"P5"
    with open(path, "wb") as f:
        f.write(magic + b"\n%d %d\n255\n" % (w, h))
        f.write(np.ascontiguousarray(img, np.uint8).tobytes())


def gaussian_blur(img, sigma=1.0):
    radius = int(math.ceil(4 * sigma))
    x = np.arange(-radius, radius + 1, dtype=np.float64)
    k = np.exp(-x * x / (2 * sigma * sigma))
    k /= k.sum()
    out = img.astype(np.float64)
    for axis in (0, 1):
        pad = [(0, 0)] * out.ndim
        pad[axis] = (radius, radius)
        p = np.pad(out, pad, mode="reflect")
        acc = np.zeros_like(out)
        n = out.shape[axis]
        for i, kv in enumerate(k):
            acc += kv * np.take(p, range(i, i + n), axis=axis)
        out = acc
    return out


def psnr(a, b):
    mse = np.mean((a.astype(np.float64) - b.astype(np.float64)) ** 2)
    return 99.0 if mse == 0 else 10 * math.log10(255.0 * 255.0 / mse)


def synthetic_images(rng):
    """Gradients and noise, made here so they are the same on every run."""
    h, w = 384, 512
    y, x = np.mgrid[0:h, 0:w].astype(np.float64)
    gradient = np.stack([255 * x / (w - 1), 255 * y / (h - 1), 255 * (1 - x / (w - 1)) * (1 - y / (h - 1))], -1)
    smooth = np.stack([128 + 100 * np.sin(x / 40.0) * np.cos(y / 55.0),
                       128 + 90 * np.sin((x + y) / 70.0),
                       128 + 110 * np.cos(np.hypot(x - 250, y - 190) / 30.0)], -1)
    noisy = smooth + rng.normal(0, 12, smooth.shape)
    noise = rng.integers(0, 256, (256, 256, 3))
    return [("gradient", np.clip(np.rint(gradient), 0, 255).astype(np.uint8)),
            ("noisy-smooth", np.clip(np.rint(noisy), 0, 255).astype(np.uint8)),
            ("noise", noise.astype(np.uint8))]


def prepare_images():
    """[(name, ppm path, kind)], kind: "photo" (counts for the goals), "other" or "synthetic"."""
    os.makedirs(os.path.join(OUT, "images"), exist_ok=True)
    images = []
    for kind, pages in (("photo", PHOTOS), ("other", OTHER_PHOTOS)):
        for name, rel, page in pages:
            dst = os.path.join(OUT, "images", name + ".ppm")
            if not os.path.exists(dst):
                subprocess.run([IM, "%s[%d]" % (os.path.join(CORPUS, rel), page), "-alpha", "off",
                                "-depth", "8", "-colorspace", "sRGB", "-type", "TrueColor", "ppm:" + dst],
                               check=True, stderr=subprocess.DEVNULL)
            images.append((name, dst, kind))
    for name, img in synthetic_images(np.random.default_rng(1234)):
        dst = os.path.join(OUT, "images", name + ".ppm")
        write_pnm(dst, img)
        images.append((name, dst, "synthetic"))
    return images


def build_driver():
    exe = os.path.join(OUT, "colourbench")
    subprocess.run([os.path.join(HERE, "build.sh"), exe], check=True, stdout=subprocess.DEVNULL)
    return exe


def build_baseline(ref):
    """Builds the bench driver from the colour sources of git revision ref, with its own build
    script, into bench/out/colour/baseline/."""
    work = os.path.join(OUT, "baseline")
    subprocess.run(["rm", "-rf", work], check=True)
    os.makedirs(work)
    archive = subprocess.run(["git", "-C", ROOT, "archive", ref, "tools/wrenfield-convert", "bench/colour"],
                             check=True, capture_output=True).stdout
    subprocess.run(["tar", "-x", "-C", work], input=archive, check=True)
    exe = os.path.join(work, "colourbench")
    subprocess.run([os.path.join(work, "bench", "colour", "build.sh"), exe], check=True, stdout=subprocess.DEVNULL)
    return exe


def run_ours(exe, src, dst, colours, mode, repeat=1):
    out = subprocess.run([exe, "palette", src, dst, str(colours), mode, str(repeat)], check=True,
                         capture_output=True, text=True).stdout.split()
    return float(out[0]), float(out[1]), int(out[2])


def run_im(src, dst, colours, options):
    subprocess.run([IM, src] + options + ["-colors", str(colours), "ppm:" + dst], check=True)


def wall(cmd, repeat):
    best = 1e9
    for _ in range(repeat):
        t = time.perf_counter()
        subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        best = min(best, time.perf_counter() - t)
    return best * 1000.0


def quality(exe, images, our_modes, log, baseline=None):
    """Returns {(image, colours, method): (psnr, blurred psnr)}. With a baseline driver, its
    "none" and "default" come out as methods "before-none" and "before-default"."""
    results = {}
    ours = [(m, exe, m) for m in our_modes]
    if baseline:
        ours += [("before-" + m, baseline, m) for m in ("none", "default")]
    for name, path, _ in images:
        ref = read_pnm(path)
        ref_blur = gaussian_blur(ref)
        for colours in (16, 256):
            methods = [(m, (driver, mode)) for m, driver, mode in ours] + IM_OPTIONS
            for method, how in methods:
                dst = os.path.join(OUT, "%s-%d-%s.ppm" % (name, colours, method))
                if isinstance(how, tuple):
                    run_ours(how[0], path, dst, colours, how[1])
                else:
                    run_im(path, dst, colours, how)
                got = read_pnm(dst)
                results[(name, colours, method)] = (psnr(ref, got), psnr(ref_blur, gaussian_blur(got)))
        log("  %s done" % name)
    return results


def report_quality(results, images, our_modes, log, baseline=False):
    """Tables per palette size, then the goals on the corpus photographs. A case where
    ImageMagick's undithered output is exact (the page has no more colours than the palette)
    cannot be beaten and is left out of the goals (ours is exact there too)."""
    methods = list(our_modes) + (["before-none", "before-default"] if baseline else []) + [m for m, _ in IM_OPTIONS]
    photos = [n for n, _, kind in images if kind == "photo"]
    ok = True
    for colours in (16, 256):
        fitting = [n for n in photos if results[(n, colours, "im+dither")][0] >= 99.0]
        goal_set = [n for n in photos if n not in fitting]

        def get(name, m):
            if name == "mean":
                v = [results[(n, colours, m)] for n in goal_set]
                return (sum(x[0] for x in v) / len(v), sum(x[1] for x in v) / len(v))
            return results[(name, colours, m)]

        log("\n### %d colours: PSNR dB, plain / blurred (Gaussian sigma 1)\n" % colours)
        log("| image | " + " | ".join(methods) + " |")
        log("|---" * (len(methods) + 1) + "|")
        for name in [n for n, _, _ in images] + ["mean"]:
            label = name if name != "mean" else "mean of photos " + "+".join(goal_set)
            kind = next((k for n, _, k in images if n == name), "")
            if name in fitting:
                label += " (fits palette)"
            elif kind in ("other", "synthetic"):
                label += " (%s)" % kind
            log("| %s | %s |" % (label, " | ".join("%.2f / %.2f" % get(name, m) for m in methods)))
        log("")
        for name in goal_set + ["mean"]:
            plain_gain = get(name, "none")[0] - get(name, "im+dither")[0]
            best_plain = max(get(name, m)[0] for m, _ in IM_OPTIONS)
            best_blur = max(get(name, m)[1] for m, _ in IM_OPTIONS)
            d = get(name, "default")
            verdict = (plain_gain >= 1.0, d[0] >= best_plain, d[1] >= best_blur)
            ok = ok and all(verdict)
            log("- %s @%d: undithered vs IM +dither %+.2f dB (goal >= +1.0) %s; default plain %.2f vs IM best %.2f (%+.2f) %s;"
                " default blurred %.2f vs IM best %.2f (%+.2f) %s"
                % (name, colours, plain_gain, "ok" if verdict[0] else "MISSED", d[0], best_plain, d[0] - best_plain,
                   "ok" if verdict[1] else "MISSED", d[1], best_blur, d[1] - best_blur,
                   "ok" if verdict[2] else "MISSED"))
    return ok


def report_timing(exe, images, repeat, log, baseline=None):
    """Whole-process times of palette building + mapping against ImageMagick's quantisation
    of the same PPM, and against ImageMagick writing the PPM as a 24-bit BMP with no colour
    reduction (the product's own yardstick for the palette modes). With a baseline driver its
    times come from the same run, interleaved with ours."""
    log("\n### Speed: palette build + mapping, whole process on the same PPM (best of %d), ms\n" % repeat)
    head = "| image | pixels | colours | ours none | IM +dither | ratio | ours default | IM -dither FS | ratio | IM to BMP, no reduction |"
    rule = "|---|---|---|---|---|---|---|---|---|---|"
    if baseline:
        head += " before none | before default |"
        rule += "---|---|"
    log(head + " our build / map in-process |" + (" before build / map |" if baseline else ""))
    log(rule + "---|" + ("---|" if baseline else ""))
    ratios = []
    before_ratios = []
    scratch = os.path.join(OUT, "timing.ppm")
    bmp = os.path.join(OUT, "timing.bmp")
    for name, path, _ in images:
        img = read_pnm(path)
        plain = wall([IM, path, "bmp:" + bmp], repeat)
        for colours in (16, 256):
            ours_none = wall([exe, "palette", path, scratch, str(colours), "none"], repeat)
            im_none = wall([IM, path, "+dither", "-colors", str(colours), "ppm:" + scratch], repeat)
            ours_def = wall([exe, "palette", path, scratch, str(colours), "default"], repeat)
            im_fs = wall([IM, path, "-dither", "FloydSteinberg", "-colors", str(colours), "ppm:" + scratch], repeat)
            build, mapping, _ = run_ours(exe, path, scratch, colours, "default", repeat)
            ratios += [im_none / ours_none, im_fs / ours_def]
            line = ("| %s | %d | %d | %.1f | %.1f | %.1fx | %.1f | %.1f | %.1fx | %.1f |"
                    % (name, img.shape[0] * img.shape[1], colours, ours_none, im_none, im_none / ours_none,
                       ours_def, im_fs, im_fs / ours_def, plain))
            if baseline:
                before_none = wall([baseline, "palette", path, scratch, str(colours), "none"], repeat)
                before_def = wall([baseline, "palette", path, scratch, str(colours), "default"], repeat)
                before_ratios += [im_none / before_none, im_fs / before_def]
                line += " %.1f | %.1f |" % (before_none, before_def)
            line += " %.2f / %.2f |" % (build, mapping)
            if baseline:
                line += " %.2f / %.2f |" % run_ours(baseline, path, scratch, colours, "default", repeat)[:2]
            log(line)

    def summary(r):
        return "min %.1fx, geometric mean %.1fx" % (min(r), math.exp(sum(math.log(x) for x in r) / len(r)))

    log("\nSpeed ratio (IM time / our time): " + summary(ratios))
    if baseline:
        log("Speed ratio of the baseline in the same run: " + summary(before_ratios))

    log("\n### Speed: 1-bit screen vs ImageMagick's 45-degree ordered dither (-colorspace Gray"
        " -ordered-dither h8x8a), whole process, PPM in, PBM out (best of %d), ms\n" % repeat)
    log("| image | ours | IM | ratio |\n|---|---|---|---|")
    pbm = os.path.join(OUT, "timing.pbm")
    ratios = []
    for name, path, _ in images:
        ours = wall([exe, "halftone", path, pbm], repeat)
        im = wall([IM, path, "-colorspace", "Gray", "-ordered-dither", "h8x8a", "pbm:" + pbm], repeat)
        ratios.append(im / ours)
        log("| %s | %.1f | %.1f | %.1fx |" % (name, ours, im, im / ours))
    log("\nHalftone speed ratio: min %.1fx" % min(ratios))


def lstar(y):
    y = np.asarray(y, np.float64)
    return np.where(y > 216.0 / 24389.0, 116.0 * np.cbrt(y) - 16.0, y * 24389.0 / 27.0)


def srgb_to_linear(v):
    s = np.asarray(v, np.float64) / 255.0
    return np.where(s <= 0.04045, s / 12.92, ((s + 0.055) / 1.055) ** 2.4)


def report_halftone(exe, log):
    """Tone error of the screen on a 0..255 grey ramp.

    Each grey level v is a flat patch of 128x128 pixels (four whole 64x64 supercells, 512 dots),
    placed at a multiple of 128 so every patch sees the same screen phase. Measured tone = L* of
    the patch's mean reflectance with white pixel = 1 and black pixel = 0 (no dot gain, an ideal
    printer or a screen); target = L* of the sRGB grey v (sRGB decoded to linear luminance, CIE
    L* with white = 1). Reports mean and max |measured - target| over the 256 levels, and the
    number of distinct tones. Patches smaller than a supercell are not exact: one 8x8 cell can
    only show 65 tones, and the finer steps need the whole supercell."""
    patch = 128
    levels = np.arange(256, dtype=np.uint8)
    img = np.repeat(np.repeat(levels.reshape(16, 16), patch, 0), patch, 1)
    src = os.path.join(OUT, "ramp.pgm")
    dst = os.path.join(OUT, "ramp-halft45.pbm")
    write_pnm(src, img)
    subprocess.run([exe, "halftone", src, dst], check=True, stdout=subprocess.DEVNULL)
    black = read_pnm(dst)
    white_share = 1.0 - black.reshape(16, patch, 16, patch).mean(axis=(1, 3)).reshape(256)
    measured = lstar(white_share)
    target = lstar(srgb_to_linear(levels))
    err = np.abs(measured - target)
    worst = int(np.argmax(err))
    log("\n### Halftone (45-degree clustered dot, 64x64 supercell)\n")
    log("Distinct tones on the 256-level ramp: %d; screen tones per supercell: 4097 (65 per 8x8 cell)"
        % len(np.unique(white_share)))
    log("L* error over grey 0..255: mean %.3f (goal <= 0.5), max %.3f at grey %d (goal <= 1.5) -> %s"
        % (err.mean(), err.max(), worst, "ok" if err.mean() <= 0.5 and err.max() <= 1.5 else "MISSED"))
    log("\n| grey | target L* | measured L* | error |\n|---|---|---|---|")
    for v in (0, 1, 2, 3, 4, 6, 8, 12, 16, 24, 32, 48, 64, 96, 128, 160, 192, 224, 240, 248, 252, 254, 255):
        log("| %d | %.2f | %.2f | %+.3f |" % (v, target[v], measured[v], measured[v] - target[v]))
    return err.mean() <= 0.5 and err.max() <= 1.5


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--explore", action="store_true", help="also try other diffusion tunings")
    parser.add_argument("--repeat", type=int, default=5, help="timing runs per case (best taken)")
    parser.add_argument("--skip-timing", action="store_true")
    parser.add_argument("--only", help="comma-separated image names")
    parser.add_argument("--baseline", metavar="REF", help="also measure the colour sources of this git revision")
    args = parser.parse_args()
    os.makedirs(OUT, exist_ok=True)
    lines = []

    def log(s):
        print(s, flush=True)
        lines.append(s)

    with open("/proc/loadavg") as f:
        log("Load average at start: %s" % " ".join(f.read().split()[:3]))
    exe = build_driver()
    baseline = build_baseline(args.baseline) if args.baseline else None
    if baseline:
        log("Baseline: %s (%s)" % (args.baseline, subprocess.run(["git", "-C", ROOT, "rev-parse", "--short", args.baseline],
                                                                capture_output=True, text=True).stdout.strip()))
    images = prepare_images()
    if args.only:
        keep = args.only.split(",")
        images = [i for i in images if i[0] in keep]
    # fs = classic Floyd-Steinberg; fsS-L = share S/16 passed on, carried error capped at L levels.
    modes = ["none", "default", "fs"] + (["fs12", "fs11", "fs10", "fs16-20", "fs16-32"] if args.explore else [])
    results = quality(exe, images, modes, log, baseline)
    ok = report_quality(results, images, modes, log, baseline is not None)
    ok = report_halftone(exe, log) and ok
    if not args.skip_timing:
        report_timing(exe, images, args.repeat, log, baseline)
    with open("/proc/loadavg") as f:
        log("\nLoad average at end: %s" % " ".join(f.read().split()[:3]))
    with open(os.path.join(OUT, "report.md"), "w") as f:
        f.write("\n".join(lines) + "\n")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
