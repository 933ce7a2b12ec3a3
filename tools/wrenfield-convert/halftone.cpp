// SPDX-License-Identifier: MIT
#include "halftone.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace wfc {

namespace {

constexpr int Side = static_cast<int>(Halftoner45::SupercellSide);
// Dot centres lie on the lattice spanned by (4, 4) and (4, -4): (4i, 4j) with i + j even.
constexpr int Pitch = 4;
constexpr int DotsPerSupercell = Side * Side / (2 * Pitch * Pitch);
constexpr int PixelsPerDot = 2 * Pitch * Pitch;

// Position of a grid point in the ordered-dither (Bayer) matrix of side 2^bits. Its first half
// of ranks falls exactly on the points with x + y even, which are our dot centres, so it gives
// the dots a well-spread order in which to take their turns.
int bayerRank(int x, int y, int bits)
{
    int v = 0;
    for (int k = 0; k < bits; ++k) {
        const int xb = (x >> k) & 1;
        const int yb = (y >> k) & 1;
        v = (v << 2) | (2 * (xb ^ yb) + yb);
    }
    return v;
}

struct Offset
{
    double dx = 0;
    double dy = 0;
};

// A pixel centre belongs to the dot whose diamond |dx| + |dy| < Pitch holds it; a pixel on the
// edge between two diamonds goes to the dot on its left, so every dot owns exactly 32 pixels.
bool ownedBy(const Offset &o)
{
    const double l1 = std::abs(o.dx) + std::abs(o.dy);
    return l1 < Pitch || (l1 == Pitch && o.dx > 0);
}

// The order in which a dot's pixels turn black: by the cosine spot function, which is highest
// at the dot centre and lowest at the white-hole centres between four dots, so dots grow round
// and meet in a checkerboard. Equal values go round the centre by angle.
int rankInDot(const Offset &o)
{
    std::array<Offset, PixelsPerDot> pixels;
    std::size_t n = 0;
    for (int y = -Pitch; y < Pitch; ++y)
        for (int x = -Pitch; x < Pitch; ++x) {
            const Offset p { x + 0.5, y + 0.5 };
            if (ownedBy(p))
                pixels[n++] = p;
        }
    const auto spot = [](const Offset &p) {
        return std::cos(std::numbers::pi * p.dx / Pitch) * std::cos(std::numbers::pi * p.dy / Pitch);
    };
    const auto before = [&](const Offset &a, const Offset &b) {
        const double sa = spot(a);
        const double sb = spot(b);
        if (std::abs(sa - sb) > 1e-9)
            return sa > sb;
        return std::atan2(a.dy, a.dx) < std::atan2(b.dy, b.dx);
    };
    int rank = 0;
    for (const Offset &p : pixels)
        rank += before(p, o) ? 1 : 0;
    return rank;
}

// Threshold of each supercell pixel, as the number of white pixels the supercell must have
// before this one turns white: 0..4095.
struct Thresholds
{
    std::array<std::uint16_t, Halftoner45::ToneSteps> whiteRank {};

    Thresholds()
    {
        std::array<int, 4 * Pitch * Pitch> dotRank {};
        // Rank of each in-dot offset, indexed by the doubled offset shifted to be positive.
        for (int y = -Pitch; y < Pitch; ++y)
            for (int x = -Pitch; x < Pitch; ++x) {
                const Offset o { x + 0.5, y + 0.5 };
                if (ownedBy(o))
                    dotRank[static_cast<std::size_t>((y + Pitch) * 2 * Pitch + (x + Pitch))] = rankInDot(o);
            }
        for (int py = 0; py < Side; ++py)
            for (int px = 0; px < Side; ++px) {
                // The owning centre is one of the two even lattice points among the four grid
                // points around the pixel.
                const int i0 = px / Pitch;
                const int j0 = py / Pitch;
                for (int i = i0; i <= i0 + 1; ++i)
                    for (int j = j0; j <= j0 + 1; ++j) {
                        if ((i + j) % 2 != 0)
                            continue;
                        const int dx = px - Pitch * i;
                        const int dy = py - Pitch * j;
                        if (!ownedBy({ dx + 0.5, dy + 0.5 }))
                            continue;
                        const int order = bayerRank(i % (Side / Pitch), j % (Side / Pitch), 4);
                        const int inDot
                            = dotRank[static_cast<std::size_t>((dy + Pitch) * 2 * Pitch + dx + Pitch)];
                        const int blackRank = inDot * DotsPerSupercell + order;
                        whiteRank[static_cast<std::size_t>(py * Side + px)] = static_cast<std::uint16_t>(
                            static_cast<int>(Halftoner45::ToneSteps) - 1 - blackRank);
                    }
            }
    }
};

const Thresholds &thresholds()
{
    static const Thresholds table;
    return table;
}

// sRGB decoding in 1/65536, from the IEC 61966-2-1 transfer function.
const std::array<std::uint32_t, 256> &linearTable()
{
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t {};
        for (std::size_t v = 0; v < t.size(); ++v) {
            const double s = static_cast<double>(v) / 255.0;
            const double lin = s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
            t[v] = static_cast<std::uint32_t>(std::lround(lin * 65536.0));
        }
        return t;
    }();
    return table;
}

// The luminance sum of each channel level, before rounding (see Halftoner45::luminance), and
// the number of white pixels per supercell for each grey: a row is screened with table reads
// and additions only.
struct ToneTables
{
    std::array<std::uint64_t, 256> red {};
    std::array<std::uint64_t, 256> green {};
    std::array<std::uint64_t, 256> blue {};
    std::array<std::uint32_t, 256> greyWhite {};

    ToneTables()
    {
        const auto &lin = linearTable();
        for (std::size_t v = 0; v < 256; ++v) {
            red[v] = std::uint64_t { 13933 } * lin[v];
            green[v] = std::uint64_t { 46871 } * lin[v];
            blue[v] = std::uint64_t { 4732 } * lin[v];
        }
        for (std::size_t v = 0; v < 256; ++v)
            greyWhite[v] = whiteOf(red[v] + green[v] + blue[v]);
    }

    // The number of white pixels a flat patch of this luminance sum has per supercell, rounded.
    static std::uint32_t whiteOf(std::uint64_t sum)
    {
        const auto luminance = static_cast<std::uint32_t>((sum + 32768u) >> 16);
        return (luminance * Halftoner45::ToneSteps + 32768u) >> 16;
    }
};

const ToneTables &toneTables()
{
    static const ToneTables tables;
    return tables;
}

} // namespace

std::uint32_t Halftoner45::luminance(std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    // The weights sum to exactly 65536, so a grey comes out as its own decoded value.
    const ToneTables &t = toneTables();
    return static_cast<std::uint32_t>((t.red[r] + t.green[g] + t.blue[b] + 32768u) >> 16);
}

Halftoner45::Halftoner45(std::size_t width)
    : m_width(width)
{
    thresholds();
    toneTables();
}

void Halftoner45::screenRow(const std::uint8_t *rgb, std::size_t y, std::uint8_t *bits) const
{
    const std::uint16_t *row = &thresholds().whiteRank[(y % SupercellSide) * SupercellSide];
    const ToneTables &t = toneTables();
    // Eight pixels to a byte; the supercell's side is a multiple of eight, so each byte's
    // thresholds are eight in a row of the supercell.
    for (std::size_t x = 0; x < m_width; x += 8) {
        const std::size_t count = std::min<std::size_t>(8, m_width - x);
        const std::uint16_t *threshold = row + x % SupercellSide;
        unsigned byte = 0;
        for (std::size_t i = 0; i < count; ++i, rgb += 3) {
            // Grey pages, the common case, take the grey's count straight from the table.
            const std::uint32_t white = rgb[0] == rgb[1] && rgb[1] == rgb[2]
                ? t.greyWhite[rgb[0]]
                : ToneTables::whiteOf(t.red[rgb[0]] + t.green[rgb[1]] + t.blue[rgb[2]]);
            byte |= (threshold[i] < white ? 0x80u : 0u) >> i;
        }
        bits[x / 8] = static_cast<std::uint8_t>(byte);
    }
}

} // namespace wfc
