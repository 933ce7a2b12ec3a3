// SPDX-License-Identifier: MIT
#include "colourhistogram.h"

#include "simd.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace wfc {

namespace {
constexpr unsigned CellBits = 5;
constexpr std::size_t CellCount = std::size_t { 1 } << (3 * CellBits);
constexpr std::uint32_t LowMask = (1u << (8 - CellBits)) - 1;
constexpr std::uint32_t HalvingCount = 1u << 28;

std::uint32_t cellIndex(std::uint32_t r, std::uint32_t g, std::uint32_t b)
{
    constexpr unsigned Drop = 8 - CellBits;
    return ((r >> Drop) << (2 * CellBits)) | ((g >> Drop) << CellBits) | (b >> Drop);
}
} // namespace

ColourHistogram::ColourHistogram()
    : m_cells(CellCount)
{ }

void ColourHistogram::addRow(const std::uint8_t *rgb, std::size_t width)
{
    addRowAt(rgb, width, m_position);
    m_position += width;
}

void ColourHistogram::addRowAt(const std::uint8_t *rgb, std::size_t width, std::uint64_t position)
{
#if defined(__SSE2__)
    if (simdLevel() != SimdLevel::Plain) {
        addRowSse2(rgb, width, position);
        return;
    }
#endif
    addRowPlain(rgb, width, position);
}

void ColourHistogram::addRowPlain(const std::uint8_t *rgb, std::size_t width, std::uint64_t position)
{
    for (std::size_t x = 0; x < width; ++x, rgb += 3) {
        const std::uint32_t r = rgb[0];
        const std::uint32_t g = rgb[1];
        const std::uint32_t b = rgb[2];
        const std::uint32_t index = cellIndex(r, g, b);
        Cell &cell = m_cells[index];
        if (cell.count - 1 >= HalvingCount - 1)
            firstOrFull(index, position + x);
        ++cell.count;
        cell.lowR += r & LowMask;
        cell.lowG += g & LowMask;
        cell.lowB += b & LowMask;
    }
}

#if defined(__SSE2__)
// addRow with a cell's count and three sums as one vector, added to in one step: the count
// and the bits the cell index drops, of a pixel read as four bytes.
void ColourHistogram::addRowSse2(const std::uint8_t *rgb, std::size_t width, std::uint64_t position)
{
    static_assert(sizeof(Cell) == 16);
    if (width == 0)
        return;
    const __m128i zero = _mm_setzero_si128();
    // Lane 0 counts the pixel; lanes 1 to 3 take the low bits of red, green and blue.
    const __m128i one = _mm_setr_epi32(1, 0, 0, 0);
    const __m128i low = _mm_setr_epi32(0, LowMask, LowMask, LowMask);
    const auto add = [&](std::uint32_t packed, std::size_t x) {
        const std::uint32_t index
            = ((packed << 7) & 0x7c00) | ((packed >> 6) & 0x3e0) | ((packed >> 19) & 0x1f);
        Cell &cell = m_cells[index];
        if (cell.count - 1 >= HalvingCount - 1)
            firstOrFull(index, position + x);
        const __m128i bytes = _mm_cvtsi32_si128(static_cast<int>(packed << 8));
        const __m128i lanes = _mm_unpacklo_epi16(_mm_unpacklo_epi8(bytes, zero), zero);
        auto *slot = reinterpret_cast<__m128i *>(&cell);
        _mm_storeu_si128(
            slot, _mm_add_epi32(_mm_loadu_si128(slot), _mm_or_si128(one, _mm_and_si128(lanes, low))));
    };
    // Four bytes are read for each pixel; the last one's come from a copy, as they would reach
    // past the row.
    for (std::size_t x = 0; x + 1 < width; ++x, rgb += 3) {
        std::uint32_t packed = 0;
        std::memcpy(&packed, rgb, 4);
        add(packed, x);
    }
    std::uint32_t last = 0;
    std::memcpy(&last, rgb, 3);
    add(last, width - 1);
}
#endif

// A cell seen for the first time is listed; one about to overflow is halved.
void ColourHistogram::firstOrFull(std::uint32_t index, std::uint64_t position)
{
    Cell &cell = m_cells[index];
    if (cell.count == 0)
        m_occupied.push_back({ position, index });
    else
        halve(cell);
}

void ColourHistogram::merge(const ColourHistogram &other)
{
    // The order first seen over the whole page: each cell where either part saw it first.
    // A part fed its rows in page order lists its cells in that order already, and two such
    // lists need only merging.
    const auto earlier = [](const Occupied &a, const Occupied &b) {
        return a.position < b.position || (a.position == b.position && a.index < b.index);
    };
    std::vector<Occupied> seen(m_occupied.size() + other.m_occupied.size());
    if (std::is_sorted(m_occupied.begin(), m_occupied.end(), earlier)
        && std::is_sorted(other.m_occupied.begin(), other.m_occupied.end(), earlier)) {
        std::merge(m_occupied.begin(), m_occupied.end(), other.m_occupied.begin(), other.m_occupied.end(),
            seen.begin(), earlier);
    } else {
        std::copy(other.m_occupied.begin(), other.m_occupied.end(),
            std::copy(m_occupied.begin(), m_occupied.end(), seen.begin()));
        std::sort(seen.begin(), seen.end(), earlier);
    }
    std::vector<bool> listed(m_cells.size(), false);
    m_occupied.clear();
    for (const Occupied &o : seen) {
        if (!listed[o.index])
            m_occupied.push_back(o);
        listed[o.index] = true;
    }
    for (const Occupied &o : other.m_occupied) {
        Cell &cell = m_cells[o.index];
        const Cell &more = other.m_cells[o.index];
        cell.count += more.count;
        cell.lowR += more.lowR;
        cell.lowG += more.lowG;
        cell.lowB += more.lowB;
        // Parts of a page held in memory stay far below the halving count; this only keeps the
        // fields from overflowing.
        if (cell.count >= HalvingCount)
            halve(cell);
    }
}

std::vector<WeightedColour> ColourHistogram::occupiedCells() const
{
    constexpr unsigned Drop = 8 - CellBits;
    constexpr std::uint32_t Mask = (1u << CellBits) - 1;
    // Rows given by addRowAt may come in any order; the cells are listed in the page's.
    std::vector<Occupied> occupied = m_occupied;
    const auto earlier = [](const Occupied &a, const Occupied &b) { return a.position < b.position; };
    if (!std::is_sorted(occupied.begin(), occupied.end(), earlier))
        std::sort(occupied.begin(), occupied.end(), earlier);
    std::vector<WeightedColour> out;
    out.reserve(occupied.size());
    for (const Occupied &o : occupied) {
        const std::uint32_t index = o.index;
        const Cell &cell = m_cells[index];
        const auto n = static_cast<double>(cell.count);
        const auto mean = [n](std::uint32_t cellPart, std::uint32_t low) {
            return static_cast<float>(static_cast<double>(cellPart << Drop) + static_cast<double>(low) / n);
        };
        out.push_back({ mean(index >> (2 * CellBits), cell.lowR), mean((index >> CellBits) & Mask, cell.lowG),
            mean(index & Mask, cell.lowB), n });
    }
    return out;
}

// Keeps the mean and the share of a cell that has seen 2^28 pixels, so that its 32-bit fields
// cannot overflow however large the page.
void ColourHistogram::halve(Cell &cell)
{
    cell.count /= 2;
    cell.lowR /= 2;
    cell.lowG /= 2;
    cell.lowB /= 2;
}

} // namespace wfc
