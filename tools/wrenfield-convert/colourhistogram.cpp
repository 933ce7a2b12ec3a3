// SPDX-License-Identifier: MIT
#include "colourhistogram.h"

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
    for (std::size_t x = 0; x < width; ++x, rgb += 3) {
        const std::uint32_t r = rgb[0];
        const std::uint32_t g = rgb[1];
        const std::uint32_t b = rgb[2];
        const std::uint32_t index = cellIndex(r, g, b);
        Cell &cell = m_cells[index];
        if (cell.count == 0)
            m_occupied.push_back(index);
        else if (cell.count == HalvingCount)
            halve(cell);
        ++cell.count;
        cell.lowR += r & LowMask;
        cell.lowG += g & LowMask;
        cell.lowB += b & LowMask;
    }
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
