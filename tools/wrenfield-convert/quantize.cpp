// SPDX-License-Identifier: MIT
#include "quantize.h"

namespace wfc {

struct PaletteBuilder::Impl
{
    int maxColors = 256;
};

PaletteBuilder::PaletteBuilder(int maxColors)
    : m_impl(new Impl { maxColors })
{ }

PaletteBuilder::~PaletteBuilder()
{
    delete m_impl;
}

void PaletteBuilder::addRow(const std::uint8_t *, std::size_t) { }

std::vector<Rgb8> PaletteBuilder::build()
{
    return { Rgb8 { 0, 0, 0 }, Rgb8 { 255, 255, 255 } };
}

struct PaletteMapper::Impl
{
    std::vector<Rgb8> palette;
    std::size_t width = 0;
};

PaletteMapper::PaletteMapper(std::vector<Rgb8> palette, std::size_t width, Dither)
    : m_impl(new Impl { std::move(palette), width })
{ }

PaletteMapper::~PaletteMapper()
{
    delete m_impl;
}

void PaletteMapper::mapRow(const std::uint8_t *rgb, std::uint8_t *indices)
{
    for (std::size_t x = 0; x < m_impl->width; ++x)
        indices[x] = (rgb[3 * x] + rgb[3 * x + 1] + rgb[3 * x + 2]) > 382 ? 1 : 0;
}

} // namespace wfc
