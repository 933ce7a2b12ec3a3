// SPDX-License-Identifier: MIT
#include "quantize.h"

#include "boxcut.h"
#include "colourhistogram.h"
#include "coloursample.h"
#include "kmeans.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

namespace wfc {

namespace {

// The page's distinct colours while there are no more than a palette holds. Open addressing
// in a table four times the largest palette, so it never fills.
class DistinctColours
{
public:
    explicit DistinctColours(int limit)
        : m_limit(static_cast<std::size_t>(limit))
    { }

    bool overflowed() const { return m_overflowed; }

    // Adds the colours of another page part's distinct colours.
    void merge(const DistinctColours &other)
    {
        m_overflowed = m_overflowed || other.m_overflowed;
        for (std::size_t i = 0; i < other.m_slots.size() && !m_overflowed; ++i) {
            if (other.m_slots[i] != 0)
                insert(other.m_slots[i] - 1);
        }
    }

    void addRow(const std::uint8_t *rgb, std::size_t width)
    {
        for (std::size_t x = 0; x < width && !m_overflowed; ++x, rgb += 3) {
            const std::uint32_t key
                = (std::uint32_t { rgb[0] } << 16) | (std::uint32_t { rgb[1] } << 8) | rgb[2];
            if (key != m_last)
                insert(key);
        }
    }

    std::vector<Rgb8> colours() const
    {
        std::vector<std::uint32_t> keys;
        for (const std::uint32_t slot : m_slots) {
            if (slot != 0)
                keys.push_back(slot - 1);
        }
        // Sorted, so a grey page gets an ascending ramp and the order never depends on the
        // order the colours were met in.
        std::sort(keys.begin(), keys.end());
        std::vector<Rgb8> out;
        for (const std::uint32_t k : keys)
            out.push_back({ static_cast<std::uint8_t>(k >> 16), static_cast<std::uint8_t>(k >> 8),
                static_cast<std::uint8_t>(k) });
        return out;
    }

private:
    void insert(std::uint32_t key)
    {
        m_last = key;
        std::size_t i = (key * 2654435761u) >> (32 - SlotBits);
        while (m_slots[i] != 0) {
            if (m_slots[i] == key + 1)
                return;
            i = (i + 1) & (m_slots.size() - 1);
        }
        if (m_count == m_limit) {
            m_overflowed = true;
            return;
        }
        m_slots[i] = key + 1;
        ++m_count;
    }

    static constexpr unsigned SlotBits = 10;
    std::size_t m_limit;
    std::size_t m_count = 0;
    bool m_overflowed = false;
    std::uint32_t m_last = 0xffffffffu;
    std::vector<std::uint32_t> m_slots = std::vector<std::uint32_t>(std::size_t { 1 } << SlotBits);
};

// Lloyd's iterations after the box cut. On the corpus photographs at 256 colours they add 0.2
// to 0.5 dB over the box means alone; eight get within about 0.02 dB of convergence on the
// histogram's cells, and each one more costs about a millisecond.
constexpr int RefineIterations = 8;

// Palettes of more colours than this are refined further on the exact colours of a sample of
// the page, then widened (see widenHull). Their entries lie closer together than the
// histogram's 8-level cells, and the dithering used with them (temperedDiffusion) passes on
// less error, so more of each pixel's plain error stays in the result. With fewer colours the
// cells are fine enough and the diffusion's cap keeps its error within the palette.
constexpr int FineFrom = 48;
// Lloyd's iterations on the sample, over-relaxed: eight of them moving each centre 1.6 times
// as far as the mean of its colours get as far as sixteen plain ones. On the corpus photographs
// at 256 colours they add 0.1 to 0.3 dB to the cells' palette, dithered or not.
constexpr int SampleIterations = 8;
constexpr float SampleStep = 1.6f;
// The widening: share of the distance to the mean of the nearest neighbours.
constexpr float HullShare = 0.175f;
constexpr std::size_t HullNeighbours = 8;

// Clamps each centre to the range of the colours on each channel: widening reaches the rim of
// the page's colours, never past it.
void keepWithin(std::vector<WeightedColour> &centres, const std::vector<WeightedColour> &colours)
{
    if (colours.empty())
        return;
    WeightedColour low = colours[0];
    WeightedColour high = colours[0];
    for (const WeightedColour &c : colours) {
        low = { std::min(low.r, c.r), std::min(low.g, c.g), std::min(low.b, c.b), 0 };
        high = { std::max(high.r, c.r), std::max(high.g, c.g), std::max(high.b, c.b), 0 };
    }
    for (WeightedColour &c : centres) {
        c.r = std::clamp(c.r, low.r, high.r);
        c.g = std::clamp(c.g, low.g, high.g);
        c.b = std::clamp(c.b, low.b, high.b);
    }
}

// Each sampled colour's first guess for refineCentres: the centre that ended with the
// histogram cell the colour falls in.
std::vector<std::uint32_t> guessesFromCells(const std::vector<WeightedColour> &cells,
    const std::vector<std::uint32_t> &owners, const std::vector<WeightedColour> &sampled)
{
    // A cell's mean lies inside the cell, so it gives the cell's index.
    const auto cellOf = [](const WeightedColour &c) {
        const auto level = [](float v) { return static_cast<std::size_t>(std::clamp(v, 0.0f, 255.0f)) >> 3; };
        return (level(c.r) << 10) | (level(c.g) << 5) | level(c.b);
    };
    std::vector<std::uint32_t> ownerOfCell(std::size_t { 1 } << 15, 0);
    for (std::size_t i = 0; i < cells.size() && i < owners.size(); ++i)
        ownerOfCell[cellOf(cells[i])] = owners[i];
    std::vector<std::uint32_t> guesses;
    guesses.reserve(sampled.size());
    for (const WeightedColour &c : sampled)
        guesses.push_back(ownerOfCell[cellOf(c)]);
    return guesses;
}

std::uint8_t toByte(float v)
{
    return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L));
}

} // namespace

// What is gathered of a page's colours, from all its rows or from a part of them.
struct Gathered
{
    Gathered(int maxColors, bool sampled)
        : distinct(maxColors)
        , sample(sampled ? std::make_unique<ColourSample>() : nullptr)
    { }

    void addRow(const std::uint8_t *rgb, std::size_t width, std::uint64_t position)
    {
        distinct.addRow(rgb, width);
        histogram.addRowAt(rgb, width, position);
        if (sample)
            sample->addRowAt(rgb, width, position);
    }

    void merge(const Gathered &other)
    {
        distinct.merge(other.distinct);
        histogram.merge(other.histogram);
        if (sample)
            sample->merge(*other.sample);
    }

    DistinctColours distinct;
    ColourHistogram histogram;
    // The exact colours, for palettes fitted to them (FineFrom): its table is a megabyte to
    // clear, which a small page at 16 colours would otherwise pay for nothing.
    std::unique_ptr<ColourSample> sample;
};

struct PaletteBuilder::Impl
{
    explicit Impl(int colours)
        : maxColors(std::clamp(colours, 1, 256))
        , first(maxColors, maxColors > FineFrom)
    { }

    bool fine() const { return maxColors > FineFrom; }

    int maxColors;
    Gathered first;
    // The rows a second thread gathers, made by that thread when it gives its first.
    std::unique_ptr<Gathered> second;
    std::uint64_t position = 0;
};

PaletteBuilder::PaletteBuilder(int maxColors)
    : m_impl(new Impl(maxColors))
{ }

PaletteBuilder::~PaletteBuilder()
{
    delete m_impl;
}

void PaletteBuilder::addRow(const std::uint8_t *rgb, std::size_t width)
{
    m_impl->first.addRow(rgb, width, m_impl->position);
    m_impl->position += width;
}

void PaletteBuilder::addRowAt(int part, const std::uint8_t *rgb, std::size_t width, std::uint64_t position)
{
    if (part == 0) {
        m_impl->first.addRow(rgb, width, position);
        return;
    }
    if (!m_impl->second)
        m_impl->second = std::make_unique<Gathered>(m_impl->maxColors, m_impl->fine());
    m_impl->second->addRow(rgb, width, position);
}

std::vector<Rgb8> PaletteBuilder::build(int threads)
{
    if (m_impl->second) {
        m_impl->first.merge(*m_impl->second);
        m_impl->second.reset();
    }
    Gathered &gathered = m_impl->first;
    if (!gathered.distinct.overflowed())
        return gathered.distinct.colours();

    // Too many colours: cut the colour cube into boxes (a good start that needs no seeds),
    // then let k-means move the box means to where the pixels really are.
    const std::vector<WeightedColour> cells = gathered.histogram.occupiedCells();
    // Each cell's box is the first guess of its centre.
    std::vector<std::uint32_t> owners;
    std::vector<WeightedColour> centres = boxCut(cells, m_impl->maxColors, &owners);
    refineCentres(cells, centres, RefineIterations, 1.0f, threads, &owners);
    if (m_impl->fine()) {
        const std::vector<WeightedColour> sampled = gathered.sample->colours();
        owners = guessesFromCells(cells, owners, sampled);
        refineCentres(sampled, centres, SampleIterations, SampleStep, threads, &owners);
        widenHull(centres, HullShare, HullNeighbours);
        keepWithin(centres, sampled);
    }

    std::vector<Rgb8> palette;
    for (const WeightedColour &c : centres)
        palette.push_back({ toByte(c.r), toByte(c.g), toByte(c.b) });
    const auto key = [](const Rgb8 &c) { return (c.r << 16) | (c.g << 8) | c.b; };
    std::sort(palette.begin(), palette.end(), [&](const Rgb8 &a, const Rgb8 &b) { return key(a) < key(b); });
    palette.erase(std::unique(palette.begin(), palette.end()), palette.end());
    return palette;
}

} // namespace wfc
