// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace wfctest {

// The layout of one generated TIFF page. Zero in an optional tag field means "tag absent".
struct TiffSpec
{
    std::uint32_t width = 37;
    std::uint32_t height = 23;
    std::uint16_t bitsPerSample = 8;
    std::uint16_t samplesPerPixel = 3;
    std::uint16_t sampleFormat = 1; // SAMPLEFORMAT_UINT
    std::uint16_t photometric = 2; // PHOTOMETRIC_RGB
    bool separate = false; // PlanarConfiguration 2
    std::uint16_t compression = 1; // COMPRESSION_NONE
    std::uint16_t predictor = 0;
    std::uint16_t fillOrder = 0;
    std::uint16_t orientation = 0;
    std::vector<std::uint16_t> extraSamples;
    std::uint32_t rowsPerStrip = 8;
    std::uint32_t tileWidth = 0; // tiled when non-zero
    std::uint32_t tileHeight = 0;
    std::string mode = "w"; // libtiff open mode: "wb" big-endian, "w8" BigTIFF
    std::vector<std::uint16_t> colormap; // all reds, then greens, then blues
    std::uint16_t subsamplingH = 1; // YCbCr
    std::uint16_t subsamplingV = 1;
    std::uint16_t inkSet = 0;
    float xResolution = 0;
    float yResolution = 0;
    std::uint16_t resolutionUnit = 0;
    std::uint16_t group3Options = 0; // T4Options for CCITT Group 3
    std::string iccProfile; // the bytes of tag 34675; empty for none
};

// The bit pattern of sample s of pixel (x, y): the integer value, or the bits of an IEEE float
// of bitsPerSample bits. For JPEG-compressed YCbCr pages the samples are R, G, B.
using SampleFunction = std::function<std::uint64_t(std::uint32_t x, std::uint32_t y, int s)>;

// One page to write.
struct TiffPage
{
    TiffSpec spec;
    SampleFunction samples;
};

// Writes the pages with libtiff; false (and a message on stderr) when libtiff refuses.
bool writeTiff(const std::string &path, const std::vector<TiffPage> &pages);
// Writes a single page.
bool writeTiff(const std::string &path, const TiffSpec &spec, const SampleFunction &samples);

// The bits of a float as a sample pattern of 16, 32 or 64 bits.
std::uint64_t floatBits(double value, unsigned bits);

} // namespace wfctest
