// SPDX-License-Identifier: MIT
#pragma once

#include "colourtable.h"
#include "status.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace wfc {

// The rows of a page whose colours a colour table transforms, a batch at a time, on two
// threads where the page repays it. Rows come out in order, and the same with one thread as
// with two. The threads share the work in one of two ways:
// - overlapped: this thread gathers each batch's samples (decoding them) while the second
//   transforms the batch before;
// - split: with a second gather of its own (a second handle on the file), each thread gathers
//   and transforms whole batches, taking the next batch nobody has taken, while this one also
//   hands out the rows. Each thread decodes and transforms its own share of the page, and
//   neither waits for the other but at the hand-over of a batch: the work divides between
//   two cores as their speeds allow, where three busy threads (two decoding, one
//   transforming) would crowd them.
class ColourBatches
{
public:
    // Gathers row y of the page: its samples, 8-bit into in8 or 16-bit into in16 as the table
    // takes them, and its alpha levels into `alpha` for pages with alpha. The rows of a
    // gather come in rising order, but a split gather is skipped over the other thread's
    // batches.
    using Gather
        = std::function<Status(std::uint32_t y, std::uint8_t *in8, std::uint16_t *in16, std::uint8_t *alpha)>;
    // Composites a transformed row (width x 3 bytes) onto white with its alpha levels.
    using Finish = std::function<void(const std::uint8_t *alpha, std::uint8_t *rgb)>;

    ColourBatches() = default;
    ~ColourBatches();
    ColourBatches(const ColourBatches &) = delete;
    ColourBatches &operator=(const ColourBatches &) = delete;

    // A page's size, and how it is to be batched.
    struct Shape
    {
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        int threads = 2; // below 2, every batch is gathered and transformed on this thread
        std::uint64_t batchPixels = std::uint64_t { 1 } << 17; // about this many to a batch
    };

    // Prepares the batches of a page; `finish` is empty for pages without alpha. The table
    // must outlive the batches. `second`, when given, is the second thread's
    // own gather for the split way; batches then start at multiples of `bandRows`, so that
    // no band of the page is decoded by both. (Without it, or where the page is too small
    // to split, the batches are overlapped.)
    void init(ColourTable &table, const Shape &shape, Gather gather, Finish finish, Gather second = {},
        std::uint32_t bandRows = 1);
    // The rows of a batch when init() would split the batches of such a page, else 0.
    static std::uint32_t splitRows(const Shape &shape, std::uint32_t bandRows);
    // True when the batches are split between the threads.
    bool split() const { return m_split; }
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
        std::uint32_t number = 0; // of the batch, from the top, split
        std::uint32_t first = 0; // first row of the page in the batch
        std::uint32_t rows = 0;
        PixelOrder order = PixelOrder::Rgb; // of the bytes in `rgb`
        State state = State::Free;
        Status status; // of gathering it, on the second thread
    };

    Status gather(Batch &batch, std::uint32_t first, const Gather &from);
    void transform(Batch &batch);
    void startThread();
    Status nextOverlapped();
    Status nextSplit();
    void submit(Batch &batch);
    void wait(Batch &batch);
    void release(Batch &batch);
    void overlapWork();
    void splitWork();
    void finishWork(Batch &batch);
    bool moreToClaim() const;
    void stop();

    ColourTable *m_table = nullptr;
    Gather m_gather;
    Gather m_second;
    Finish m_finish;
    std::uint32_t m_width = 0;
    std::uint32_t m_height = 0;
    std::uint32_t m_capacity = 0; // rows per batch
    std::uint32_t m_gathered = 0; // rows of the page this thread has gathered or passed
    bool m_parallel = false;
    bool m_split = false;
    // Overlapped: the two batches in turn. Split: the first is this thread's own, the other
    // two the second thread's, in turn.
    Batch m_batches[3];
    Batch *m_current = nullptr; // the batch rows are handed out from
    std::uint32_t m_row = 0; // next row of m_current
    std::uint32_t m_batch = 0; // number of m_current, split
    std::uint32_t m_claimed = 0; // batches either thread has taken, split (under m_mutex)
    std::atomic<PixelOrder> m_order { PixelOrder::Rgb }; // the order the last call asked for

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::thread m_thread;
    bool m_stopping = false;
    std::exception_ptr m_failure;
};

} // namespace wfc
