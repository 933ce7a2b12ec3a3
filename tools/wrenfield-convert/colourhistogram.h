// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace wfc {

// A colour with a weight: the mean of the pixels it stands for and how many they are.
struct WeightedColour
{
    float r = 0;
    float g = 0;
    float b = 0;
    double weight = 0;
};

// Pixel counts and colour sums over a 32x32x32 grid of RGB cells. A fixed size (512 KB, which
// stays in the processor's cache), so the memory does not grow with the page; each cell's mean
// colour stands in for its pixels when the palette is fitted. A finer 64-per-axis grid gained
// about 0.2 dB at 256 colours but made the palette several times slower to fit.
class ColourHistogram
{
public:
    ColourHistogram();

    // Counts the width pixels of one packed 8-bit RGB row, the next of the page.
    void addRow(const std::uint8_t *rgb, std::size_t width);
    // Counts a row whose first pixel is the page's pixel number `position`, in the order the
    // rows would be given to addRow.
    void addRowAt(const std::uint8_t *rgb, std::size_t width, std::uint64_t position);
    // Adds the counts of another histogram of other rows of the same page, given to
    // addRowAt: the cells are then as if all the rows had been added to this one.
    void merge(const ColourHistogram &other);
    // One weighted colour per occupied cell (cell mean, pixel count), in the order first seen.
    std::vector<WeightedColour> occupiedCells() const;

private:
    // The sums keep only the three bits the cell index drops; a cell is halved before they
    // could overflow.
    struct Cell
    {
        std::uint32_t count = 0;
        std::uint32_t lowR = 0;
        std::uint32_t lowG = 0;
        std::uint32_t lowB = 0;
    };
    // An occupied cell, and the pixel where it was first seen.
    struct Occupied
    {
        std::uint64_t position;
        std::uint32_t index;
    };
    static void halve(Cell &cell);
    void firstOrFull(std::uint32_t index, std::uint64_t position);
    void addRowPlain(const std::uint8_t *rgb, std::size_t width, std::uint64_t position);
    void addRowSse2(const std::uint8_t *rgb, std::size_t width, std::uint64_t position);

    std::vector<Cell> m_cells;
    std::vector<Occupied> m_occupied;
    std::uint64_t m_position = 0;
};

} // namespace wfc
