// SPDX-License-Identifier: MIT
// Runs the colour reduction of wrenfield-convert on PPM/PGM files, for the quality and speed
// bench (bench/colour/run.py). Not part of the converter.
//
//   colourbench palette <in.ppm|pgm> <out.ppm> <colours> <none|fs|fsS[-L]|default> [repeat]
//       builds a palette and maps the image (fs: classic Floyd-Steinberg; fsS or fsS-L: share
//       S/16 passed on (S may have decimals) and error limit L; default: the converter's default
//       dithering), writes the mapped
//       image as PPM; prints "build_ms map_ms colours" for the fastest of repeat runs.
//   colourbench halftone <in.ppm|pgm> <out.pbm>
//       screens the image with the 45-degree clustered-dot screen.
#include "halftone.h"
#include "pagemapper.h"
#include "quantize.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

// Pixels are interleaved 8-bit RGB, width*height*3 bytes, top row first; grey input is widened to
// this same layout so both runners read one format.
struct Image
{
    std::size_t width = 0;
    std::size_t height = 0;
    std::vector<std::uint8_t> rgb;
};

// Deleter for the File alias, so every early return in readImage and writeFile closes the stream
// without an explicit fclose.
struct FileCloser
{
    void operator()(std::FILE *f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Skips blanks and '#' comments (each to the end of its line), then reads decimal digits. The
// single character after the digits is consumed, which after maxval is the one whitespace byte
// before the raster, so the next fread starts at the first pixel. Example: "P6\n# x\n4 2\n255\n"
// yields 4, 2 and 255.
bool readHeaderNumber(std::FILE *f, std::size_t &value)
{
    int c = std::fgetc(f);
    while (c == '#' || c == ' ' || c == '\n' || c == '\r' || c == '\t') {
        if (c == '#')
            while (c != '\n' && c != EOF)
                c = std::fgetc(f);
        c = std::fgetc(f);
    }
    // A non-digit here, including EOF, fails the header, so a truncated file is rejected.
    if (c < '0' || c > '9')
        return false;
    value = 0;
    while (c >= '0' && c <= '9') {
        value = value * 10 + static_cast<std::size_t>(c - '0');
        c = std::fgetc(f);
    }
    return true;
}

bool readImage(const char *path, Image &image)
{
    File f(std::fopen(path, "rb"));
    if (!f)
        return false;
    char magic[2] = {};
    // Only the binary forms are taken: P5 (grey, one byte per pixel) and P6 (colour, three bytes
    // per pixel).
    if (std::fread(magic, 1, 2, f.get()) != 2 || magic[0] != 'P' || (magic[1] != '5' && magic[1] != '6'))
        return false;
    std::size_t maxval = 0;
    // maxval must be exactly 255 so every sample is one byte; 16-bit files fail here.
    if (!readHeaderNumber(f.get(), image.width) || !readHeaderNumber(f.get(), image.height)
        || !readHeaderNumber(f.get(), maxval) || maxval != 255)
        return false;
    const std::size_t channels = magic[1] == '6' ? 3 : 1;
    std::vector<std::uint8_t> raw(image.width * image.height * channels);
    if (std::fread(raw.data(), 1, raw.size(), f.get()) != raw.size())
        return false;
    if (channels == 3) {
        image.rgb = std::move(raw);
    } else {
        // Each grey byte becomes three equal RGB bytes: grey [10,200] becomes
        // [10,10,10,200,200,200].
        image.rgb.resize(raw.size() * 3);
        for (std::size_t i = 0; i < raw.size(); ++i)
            image.rgb[3 * i] = image.rgb[3 * i + 1] = image.rgb[3 * i + 2] = raw[i];
    }
    return true;
}

// Writes the header, then the data; false if the open or either write comes up short.
bool writeFile(const char *path, const std::string &header, const std::vector<std::uint8_t> &data)
{
    File f(std::fopen(path, "wb"));
    return f && std::fwrite(header.data(), 1, header.size(), f.get()) == header.size()
        && std::fwrite(data.data(), 1, data.size(), f.get()) == data.size();
}

double msSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Parses the dithering mode, runs build and map repeat times keeping the fastest time of each
// phase separately, then writes the last run's mapping as a P6 image.
int runPalette(const Image &image, const char *out, int colours, const std::string &mode, int repeat)
{
    // none | fs (classic) | default | fsS or fsS-L: share S/16 passed on, error limit L.
    wfc::Dither dither = wfc::Dither::None;
    wfc::Diffusion tuning;
    // tuned selects the single-threaded PaletteMapper with custom Diffusion; every other mode uses
    // PageMapper with the chosen Dither. "none" and unknown modes both leave Dither::None.
    bool tuned = false;
    if (mode == "default") {
        dither = wfc::DefaultDither;
    } else if (mode == "fs") {
        dither = wfc::Dither::FloydSteinberg;
    } else if (mode.rfind("fs", 0) == 0) {
        tuned = true;
        // atof reads S and stops at '-', then the value is scaled by 16 and rounded: "fs7" stores
        // 112, and "fs12.5-40" stores 200 with error limit 40. Without a dash errorLimit keeps its
        // Diffusion default.
        tuning.share = static_cast<int>(std::lround(std::atof(mode.c_str() + 2) * 16.0));
        const std::size_t dash = mode.find('-');
        if (dash != std::string::npos)
            tuning.errorLimit = std::atoi(mode.c_str() + dash + 1);
    }
    const std::size_t stride = image.width * 3;
    std::vector<std::uint8_t> indices(image.width * image.height);
    std::vector<wfc::Rgb8> palette;
    // Start far above any real time so the first run sets both minima.
    double bestBuild = 1e30;
    double bestMap = 1e30;
    for (int run = 0; run < repeat; ++run) {
        auto start = std::chrono::steady_clock::now();
        // A fresh builder each run, so rows from earlier runs are not counted twice.
        wfc::PaletteBuilder builder(colours);
        for (std::size_t y = 0; y < image.height; ++y)
            builder.addRow(&image.rgb[y * stride], image.width);
        palette = builder.build(2);
        // Build time covers constructing the builder, feeding every row and building.
        bestBuild = std::min(bestBuild, msSince(start));
        start = std::chrono::steady_clock::now();
        if (tuned) {
            wfc::PaletteMapper mapper(palette, image.width, tuning);
            for (std::size_t y = 0; y < image.height; ++y)
                mapper.mapRow(&image.rgb[y * stride], &indices[y * image.width]);
        } else {
            // As the converter maps a page held in memory: in two bands, on two threads.
            std::vector<const std::uint8_t *> rows(image.height);
            std::vector<std::uint8_t *> out(image.height);
            for (std::size_t y = 0; y < image.height; ++y) {
                rows[y] = &image.rgb[y * stride];
                out[y] = &indices[y * image.width];
            }
            wfc::PageMapper(palette, image.width, dither).map(rows, out, 2);
        }
        bestMap = std::min(bestMap, msSince(start));
    }
    // Each index selects a palette entry, expanding the mapped image back to RGB for the PPM.
    std::vector<std::uint8_t> mapped(indices.size() * 3);
    for (std::size_t i = 0; i < indices.size(); ++i) {
        const wfc::Rgb8 &c = palette[indices[i]];
        mapped[3 * i] = c.r;
        mapped[3 * i + 1] = c.g;
        mapped[3 * i + 2] = c.b;
    }
    // Prints both minima in milliseconds, then the size of the palette actually built, which can
    // differ from the colours requested.
    std::printf("%.3f %.3f %zu\n", bestBuild, bestMap, palette.size());
    const std::string header
        = "P6\n" + std::to_string(image.width) + " " + std::to_string(image.height) + "\n255\n";
    // The timing line is printed even when the write fails; only the exit code (1) reports it.
    return writeFile(out, header, mapped) ? 0 : 1;
}

// Screens once, without repeats, into packed 1-bit rows padded to whole bytes, and times only the
// screening loop.
int runHalftone(const Image &image, const char *out)
{
    const wfc::Halftoner45 screen(image.width);
    // Rounds up to whole bytes: width 10 gives 2 bytes per row.
    const std::size_t rowBytes = (image.width + 7) / 8;
    std::vector<std::uint8_t> bits(rowBytes * image.height);
    const auto start = std::chrono::steady_clock::now();
    for (std::size_t y = 0; y < image.height; ++y)
        screen.screenRow(&image.rgb[y * image.width * 3], y, &bits[y * rowBytes]);
    std::printf("%.3f\n", msSince(start));
    // PBM has 1 = black, the screen 1 = white.
    for (std::uint8_t &b : bits)
        b = static_cast<std::uint8_t>(~b);
    const std::string header
        = "P4\n" + std::to_string(image.width) + " " + std::to_string(image.height) + "\n";
    return writeFile(out, header, bits) ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    // Fewer than three arguments prints usage and exits 2.
    if (argc < 4) {
        std::fputs("usage: colourbench palette IN OUT COLOURS none|fs|fsS[-L]|default [REPEAT]\n"
                   "       colourbench halftone IN OUT\n",
            stderr);
        return 2;
    }
    const std::string command = argv[1];
    Image image;
    // The input is read before the command is checked, so an unknown command still needs a
    // readable image; a read failure exits 1.
    if (!readImage(argv[2], image)) {
        std::fprintf(stderr, "colourbench: cannot read %s (8-bit binary PPM or PGM expected)\n", argv[2]);
        return 1;
    }
    // palette needs COLOURS and a mode; otherwise it falls through to "unknown command". REPEAT is
    // clamped to at least 1, so a non-numeric value (atoi gives 0) means one run.
    if (command == "palette" && argc >= 6)
        return runPalette(
            image, argv[3], std::atoi(argv[4]), argv[5], argc >= 7 ? std::max(1, std::atoi(argv[6])) : 1);
    if (command == "halftone")
        return runHalftone(image, argv[3]);
    std::fputs("colourbench: unknown command\n", stderr);
    return 2;
}
