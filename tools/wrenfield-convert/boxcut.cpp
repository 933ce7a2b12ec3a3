// SPDX-License-Identifier: MIT
#include "boxcut.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace wfc {

namespace {

// Cumulative moments live on a 33^3 grid: index 0 of each axis is a zero border, so a box
// (lo, hi] needs no special case at the low edge.
constexpr int Side = 33;
constexpr int CellShift = 3;

std::size_t at(int r, int g, int b)
{
    return static_cast<std::size_t>((r * Side + g) * Side + b);
}

// The grid index of a colour's channel: its cell, counted from 1 past the zero border.
int gridCell(float v)
{
    return (std::clamp(static_cast<int>(v), 0, 255) >> CellShift) + 1;
}

struct Moments
{
    double weight = 0;
    double r = 0;
    double g = 0;
    double b = 0;
    double squares = 0;

    Moments &operator+=(const Moments &o)
    {
        weight += o.weight;
        r += o.r;
        g += o.g;
        b += o.b;
        squares += o.squares;
        return *this;
    }
    Moments &operator-=(const Moments &o)
    {
        weight -= o.weight;
        r -= o.r;
        g -= o.g;
        b -= o.b;
        squares -= o.squares;
        return *this;
    }
    // Sum of squared distances to the mean, up to the constant squares term.
    double spread() const { return weight > 0 ? (r * r + g * g + b * b) / weight : 0.0; }
    double error() const { return squares - spread(); }
};

// A box of cells (lo, hi] on each axis: axis 0 = red, 1 = green, 2 = blue.
struct Box
{
    std::array<int, 3> lo { 0, 0, 0 };
    std::array<int, 3> hi { Side - 1, Side - 1, Side - 1 };
    double error = 0;
    bool cuttable() const { return hi[0] - lo[0] > 1 || hi[1] - lo[1] > 1 || hi[2] - lo[2] > 1; }
};

class Cutter
{
public:
    explicit Cutter(const std::vector<WeightedColour> &colours)
        : m_grid(static_cast<std::size_t>(Side * Side * Side))
    {
        for (const WeightedColour &c : colours) {
            const double w = c.weight;
            m_grid[at(gridCell(c.r), gridCell(c.g), gridCell(c.b))]
                += Moments { w, w * c.r, w * c.g, w * c.b, w * (c.r * c.r + c.g * c.g + c.b * c.b) };
        }
        accumulate();
    }

    // The moments of all cells inside box.
    Moments sum(const Box &box) const
    {
        const auto &l = box.lo;
        const auto &h = box.hi;
        Moments m = m_grid[at(h[0], h[1], h[2])];
        m -= m_grid[at(h[0], h[1], l[2])];
        m -= m_grid[at(h[0], l[1], h[2])];
        m += m_grid[at(h[0], l[1], l[2])];
        m -= m_grid[at(l[0], h[1], h[2])];
        m += m_grid[at(l[0], h[1], l[2])];
        m += m_grid[at(l[0], l[1], h[2])];
        m -= m_grid[at(l[0], l[1], l[2])];
        return m;
    }

    // Cuts box in two where that leaves the least squared error; false when no cut leaves
    // weight on both sides.
    bool cut(Box &box, Box &other) const
    {
        const Moments whole = sum(box);
        double best = whole.spread();
        int bestAxis = -1;
        int bestAt = 0;
        for (int axis = 0; axis < 3; ++axis) {
            const auto a = static_cast<std::size_t>(axis);
            for (int p = box.lo[a] + 1; p < box.hi[a]; ++p) {
                Box lower = box;
                lower.hi[a] = p;
                const Moments low = sum(lower);
                Moments high = whole;
                high -= low;
                if (low.weight <= 0 || high.weight <= 0)
                    continue;
                const double score = low.spread() + high.spread();
                if (score > best) {
                    best = score;
                    bestAxis = axis;
                    bestAt = p;
                }
            }
        }
        if (bestAxis < 0)
            return false;
        const auto a = static_cast<std::size_t>(bestAxis);
        other = box;
        box.hi[a] = bestAt;
        other.lo[a] = bestAt;
        box.error = sum(box).error();
        other.error = sum(other).error();
        return true;
    }

private:
    void accumulate()
    {
        for (int r = 1; r < Side; ++r)
            for (int g = 1; g < Side; ++g)
                for (int b = 1; b < Side; ++b)
                    m_grid[at(r, g, b)] += m_grid[at(r, g, b - 1)];
        for (int r = 1; r < Side; ++r)
            for (int g = 1; g < Side; ++g)
                for (int b = 1; b < Side; ++b)
                    m_grid[at(r, g, b)] += m_grid[at(r, g - 1, b)];
        for (int r = 1; r < Side; ++r)
            for (int g = 1; g < Side; ++g)
                for (int b = 1; b < Side; ++b)
                    m_grid[at(r, g, b)] += m_grid[at(r - 1, g, b)];
    }

    std::vector<Moments> m_grid;
};

} // namespace

std::vector<WeightedColour> boxCut(
    const std::vector<WeightedColour> &colours, int maxBoxes, std::vector<std::uint32_t> *boxOf)
{
    if (colours.empty() || maxBoxes < 1)
        return {};
    const Cutter cutter(colours);
    std::vector<Box> boxes(1);
    boxes[0].error = cutter.sum(boxes[0]).error();
    boxes.reserve(static_cast<std::size_t>(maxBoxes));
    while (static_cast<int>(boxes.size()) < maxBoxes) {
        // The box with the largest error is cut next; one that cannot be cut is set aside by
        // zeroing its error.
        auto worst = std::max_element(
            boxes.begin(), boxes.end(), [](const Box &a, const Box &b) { return a.error < b.error; });
        if (worst->error <= 0)
            break;
        Box other;
        if (!worst->cuttable() || !cutter.cut(*worst, other)) {
            worst->error = 0;
            continue;
        }
        boxes.push_back(other);
    }

    std::vector<WeightedColour> means;
    means.reserve(boxes.size());
    // Each grid cell's box, numbered as the means are.
    std::vector<std::uint32_t> label(boxOf ? static_cast<std::size_t>(Side * Side * Side) : 0, 0);
    for (const Box &box : boxes) {
        const Moments m = cutter.sum(box);
        if (m.weight <= 0)
            continue;
        for (int r = box.lo[0] + 1; boxOf && r <= box.hi[0]; ++r)
            for (int g = box.lo[1] + 1; g <= box.hi[1]; ++g)
                for (int b = box.lo[2] + 1; b <= box.hi[2]; ++b)
                    label[at(r, g, b)] = static_cast<std::uint32_t>(means.size());
        means.push_back({ static_cast<float>(m.r / m.weight), static_cast<float>(m.g / m.weight),
            static_cast<float>(m.b / m.weight), m.weight });
    }
    if (boxOf) {
        boxOf->clear();
        for (const WeightedColour &c : colours)
            boxOf->push_back(label[at(gridCell(c.r), gridCell(c.g), gridCell(c.b))]);
    }
    return means;
}

} // namespace wfc
