// SPDX-License-Identifier: MIT
#pragma once

#include "convertlimits.h"
#include "pageinfo.h"
#include "samples.h"
#include "status.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct tiff;
typedef struct tiff TIFF;

namespace wfc {

class TiffFile;
class BandPrefetcher;

// One stored row as libtiff decoded it: where each requested sample of every pixel lies.
struct RawRow
{
    static constexpr int MaxSamples = 5;
    std::array<SampleView, MaxSamples> samples {};
};

// Reads the decoded rows of the current page from top to bottom in stored order, a band of
// strips or tiles at a time (or a row at a time for very large interleaved strips), so that
// memory stays bounded whatever the page size. Of separate planes it reads only the
// requested ones. Compressed strips of a larger page are decoded on two threads: a second
// handle on the file decodes every other band while this one hands out the band before it.
class RawRowReader
{
public:
    RawRowReader();
    ~RawRowReader();
    RawRowReader(const RawRowReader &) = delete;
    RawRowReader &operator=(const RawRowReader &) = delete;

    // Prepares reading the samples numbered in `samples` (at most RawRow::MaxSamples).
    Status init(
        TiffFile &file, const PageInfo &info, const std::vector<int> &samples, const ConvertLimits &limits);
    // Fills `row` with the next row; the views stay valid until the next call.
    Status next(RawRow &row);
    // Starts again from the top row.
    Status rewind();
    // Makes `row` the next row to hand out. Bands are decoded whole, so a reader that is moved
    // to the first row of a band decodes only the bands it hands out. Not for pages read a
    // row at a time (see seekable()).
    Status seek(std::uint32_t row);
    // True when seek() may move the reader anywhere.
    bool seekable() const { return m_mode != Mode::Rows; }
    // Rows per band: the rows that are decoded together.
    std::uint32_t bandRows() const { return m_bandRows; }
    // Decodes every band on the calling thread, as a reader must whose thread has its own
    // share of the page to decode. Call before the first row.
    void keepToOneThread() { m_threads = 1; }

private:
    enum class Mode { Strips, Rows, Tiles };

    Status loadBand();
    Status checkLayout(TIFF *tif) const;
    bool wantsPrefetch() const;
    Status loadTileBand(std::size_t planeSlot, std::uint32_t band);

    TiffFile *m_file = nullptr;
    PageInfo m_info;
    Mode m_mode = Mode::Strips;
    std::vector<int> m_samples;
    std::vector<int> m_planes; // separate planes to read; {0} for interleaved data
    std::uint64_t m_rowBytes = 0; // bytes per row of one plane
    std::uint32_t m_bandRows = 0; // rows per full band
    std::uint32_t m_row = 0; // next row to hand out
    std::uint32_t m_bandFirst = 0; // first row of the loaded band
    std::uint32_t m_bandCount = 0; // rows in the loaded band (0: none loaded)
    std::vector<std::vector<std::uint8_t>> m_band; // per plane
    std::vector<std::uint8_t> m_tile;
    int m_threads = 1;
    std::uint64_t m_parallelFrom = 0;
    std::unique_ptr<BandPrefetcher> m_prefetch; // decodes the odd bands, while it runs
};

} // namespace wfc
