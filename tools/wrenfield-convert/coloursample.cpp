// SPDX-License-Identifier: MIT
#include "coloursample.h"

#include <algorithm>

namespace wfc {

namespace {

// A slot holds the 24-bit colour above a 40-bit count. The count of a taken slot is at least
// one, so even black's slot is not 0, which marks an empty one.
constexpr unsigned CountBits = 40;
constexpr std::uint64_t CountMask = (std::uint64_t { 1 } << CountBits) - 1;

// Where a colour's probe starts.
std::size_t slotHash(std::uint32_t key, unsigned bits)
{
    return (key * 2654435761u) >> (32 - bits);
}

// A second, unrelated hash that decides which colours survive thinning.
std::uint32_t keepHash(std::uint32_t key)
{
    key ^= key >> 16;
    key *= 0x85ebca6bu;
    key ^= key >> 13;
    key *= 0xc2b2ae35u;
    key ^= key >> 16;
    return key;
}

} // namespace

ColourSample::ColourSample()
    : m_slots(std::size_t { 1 } << SlotBits, 0)
{ }

void ColourSample::addRow(const std::uint8_t *rgb, std::size_t width)
{
    addRowAt(rgb, width, m_position);
    m_position += width;
}

void ColourSample::addRowAt(const std::uint8_t *rgb, std::size_t width, std::uint64_t position)
{
    const std::uint64_t start = position;
    const std::uint64_t end = start + width;
    const auto take = [&](std::uint64_t p, std::uint64_t weight) {
        const std::uint8_t *px = rgb + 3 * (p - start);
        const std::uint32_t key = (std::uint32_t { px[0] } << 16) | (std::uint32_t { px[1] } << 8) | px[2];
        if (kept(key))
            insert(key, weight);
    };
    std::uint64_t p = start;
    for (; p < std::min(end, AllUpTo); ++p)
        take(p, 1);
    // Past that, the pixels at multiples of the stride.
    for (p = (p + Stride - 1) / Stride * Stride; p < end; p += Stride)
        take(p, Stride);
}

void ColourSample::merge(const ColourSample &other)
{
    while (m_level < other.m_level)
        thin();
    for (const std::uint64_t slot : other.m_slots) {
        if (slot == 0)
            continue;
        const auto key = static_cast<std::uint32_t>(slot >> CountBits);
        if (kept(key))
            insert(key, slot & CountMask);
    }
}

std::vector<WeightedColour> ColourSample::colours() const
{
    std::vector<WeightedColour> out;
    out.reserve(m_used);
    for (const std::uint64_t slot : m_slots) {
        if (slot == 0)
            continue;
        const auto key = static_cast<std::uint32_t>(slot >> CountBits);
        out.push_back({ static_cast<float>(key >> 16), static_cast<float>((key >> 8) & 0xff),
            static_cast<float>(key & 0xff), static_cast<double>(slot & CountMask) });
    }
    return out;
}

bool ColourSample::kept(std::uint32_t key) const
{
    return m_level == 0 || (keepHash(key) >> (32 - m_level)) == 0;
}

void ColourSample::insert(std::uint32_t key, std::uint64_t count)
{
    const std::uint64_t tag = key;
    const std::size_t mask = m_slots.size() - 1;
    for (std::size_t i = slotHash(key, SlotBits);; i = (i + 1) & mask) {
        std::uint64_t &slot = m_slots[i];
        if (slot == 0) {
            slot = (tag << CountBits) | count;
            if (++m_used > m_slots.size() / 2)
                thin();
            return;
        }
        if ((slot >> CountBits) == tag) {
            slot += count;
            return;
        }
    }
}

// Keeps the half of the colours that pass one more bit of the keep hash, with their counts.
void ColourSample::thin()
{
    ++m_level;
    std::vector<std::uint64_t> old(m_slots.size(), 0);
    old.swap(m_slots);
    m_used = 0;
    for (const std::uint64_t slot : old) {
        if (slot == 0)
            continue;
        const auto key = static_cast<std::uint32_t>(slot >> CountBits);
        if (kept(key))
            insert(key, slot & CountMask);
    }
}

} // namespace wfc
