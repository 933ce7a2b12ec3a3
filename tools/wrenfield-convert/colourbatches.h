// SPDX-License-Identifier: MIT
#pragma once

#include "colourtable.h"
#include "status.h"

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace wfc {

// The rows of a page whose colours a colour table transforms, a batch at a time: while this
// thread gathers a batch's samples (decoding them), a second one transforms the batch before,
// so that the transform costs little beyond the decoding it overlaps. Rows come out in order,
// and the same with one thread as with two.
class ColourBatches
{
public:
    // Gathers the next row of the page: its samples, 8-bit into in8 or 16-bit into in16 as the
    // table takes them, and its alpha levels into `alpha` for pages with alpha.
    using Gather = std::function<Status(std::uint8_t *in8, std::uint16_t *in16, std::uint8_t *alpha)>;
    // Composites a transformed row (width x 3 bytes) onto white with its alpha levels.
    using Finish = std::function<void(const std::uint8_t *alpha, std::uint8_t *rgb)>;

    ColourBatches() = default;
    ~ColourBatches();
    ColourBatches(const ColourBatches &) = delete;
    ColourBatches &operator=(const ColourBatches &) = delete;

    // Prepares the batches of a width x height page; `finish` is empty for pages without
    // alpha. The table must outlive the batches. With `threads` below 2 every batch is
    // transformed on this thread.
    void init(ColourTable &table, std::uint32_t width, std::uint32_t height, int threads, Gather gather,
        Finish finish);
    // The next row, width x 3 bytes in `order`, valid until the next call. Batches are
    // transformed in the order the last call asked for; a row of a batch transformed before
    // the order changed has its bytes swapped.
    Status next(const std::uint8_t *&row, PixelOrder order = PixelOrder::Rgb);
    // Starts again from the top row (gathering again).
    void rewind();

private:
    enum class State { Free, Queued, Done };
    struct Batch
    {
        std::vector<std::uint8_t> in8;
        std::vector<std::uint16_t> in16;
        std::vector<std::uint8_t> alpha;
        std::vector<std::uint8_t> rgb;
        std::uint32_t rows = 0;
        PixelOrder order = PixelOrder::Rgb; // of the bytes in `rgb`
        State state = State::Free;
    };

    Status gather(Batch &batch);
    void submit(Batch &batch);
    void transform(Batch &batch);
    void wait(Batch &batch);
    void work();
    void stop();

    ColourTable *m_table = nullptr;
    Gather m_gather;
    Finish m_finish;
    std::uint32_t m_width = 0;
    std::uint32_t m_height = 0;
    std::uint32_t m_capacity = 0; // rows per batch
    std::uint32_t m_gathered = 0; // rows of the page gathered so far
    bool m_parallel = false;
    Batch m_batches[2];
    Batch *m_current = nullptr; // the batch rows are handed out from
    std::uint32_t m_row = 0; // next row of m_current
    PixelOrder m_order = PixelOrder::Rgb; // the order the last call asked for

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::thread m_thread;
    bool m_stopping = false;
    std::exception_ptr m_failure;
};

} // namespace wfc
