// SPDX-License-Identifier: MIT
#include "colourhistogram.h"

#include "simd.h"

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
#if defined(__SSE2__)
    if (simdLevel() != SimdLevel::Plain) {
        addRowSse2(rgb, width);
        return;
    }
#endif
    for (std::size_t x = 0; x < width; ++x, rgb += 3) {
        const std::uint32_t r = rgb[0];
        const std::uint32_t g = rgb[1];
        const std::uint32_t b = rgb[2];
        const std::uint32_t index = cellIndex(r, g, b);
        Cell &cell = m_cells[index];
        if (cell.count - 1 >= HalvingCount - 1)
            firstOrFull(index);
        ++cell.count;
        cell.lowR += r & LowMask;
        cell.lowG += g & LowMask;
        cell.lowB += b & LowMask;
    }
}

#if defined(__SSE2__)
// addRow with a cell's count and three sums as one vector, added to in one step: the count
// and the bits the cell index drops, of a pixel read as four bytes.
void ColourHistogram::addRowSse2(const std::uint8_t *rgb, std::size_t width)
{
    static_assert(sizeof(Cell) == 16);
    const __m128i zero = _mm_setzero_si128();
    // Lane 0 counts the pixel; lanes 1 to 3 take the low bits of red, green and blue.
    const __m128i one = _mm_setr_epi32(1, 0, 0, 0);
    const __m128i low = _mm_setr_epi32(0, LowMask, LowMask, LowMask);
    if (width == 0)
        return;
    // Four bytes are read for each pixel; the last one's come from a copy, as they would reach
    // past the row.
    std::uint8_t tail[4] = { 0, 0, 0, 0 };
    std::memcpy(tail, rgb + 3 * (width - 1), 3);
    for (std::size_t x = 0; x < width; ++x, rgb += 3) {
        std::uint32_t packed = 0;
        std::memcpy(&packed, x + 1 < width ? rgb : tail, 4);
        const std::uint32_t index = cellIndex(packed & 0xff, (packed >> 8) & 0xff, (packed >> 16) & 0xff);
        Cell &cell = m_cells[index];
        if (cell.count - 1 >= HalvingCount - 1)
            firstOrFull(index);
        const __m128i bytes = _mm_cvtsi32_si128(static_cast<int>(packed << 8));
        const __m128i lanes = _mm_unpacklo_epi16(_mm_unpacklo_epi8(bytes, zero), zero);
        auto *slot = reinterpret_cast<__m128i *>(&cell);
        _mm_storeu_si128(
            slot, _mm_add_epi32(_mm_loadu_si128(slot), _mm_or_si128(one, _mm_and_si128(lanes, low))));
    }
}
#endif

// A cell seen for the first time is listed; one about to overflow is halved.
void ColourHistogram::firstOrFull(std::uint32_t index)
{
    Cell &cell = m_cells[index];
    if (cell.count == 0)
        m_occupied.push_back(index);
    else
        halve(cell);
}

std::vector<WeightedColour> ColourHistogram::occupiedCells() const
{
    constexpr unsigned Drop = 8 - CellBits;
    constexpr std::uint32_t Mask = (1u << CellBits) - 1;
    std::vector<WeightedColour> out;
    out.reserve(m_occupied.size());
    for (const std::uint32_t index : m_occupied) {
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
