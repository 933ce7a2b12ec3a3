// SPDX-License-Identifier: MIT
#include "colourpass.h"

#include "quantize.h"
#include "rowstream.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <system_error>
#include <thread>

namespace wfc {

namespace {

// Gathers the colours of decoded rows for the palette builder on a second thread, and on the
// decoding thread too once the page is decoded. The decoding thread publishes how many rows
// are ready; the second thread takes runs of ready rows into its own part of the builder, and
// sleeps when it has caught up (waking it costs a system call, so it is woken once per batch
// of rows rather than for each). A page that decodes faster than its colours are gathered
// leaves rows untaken when decoding ends: the decoding thread then takes runs of them into
// the other part, so that both cores gather. Which thread takes which rows depends on timing;
// the palette does not (see PaletteBuilder::addRowAt).
class ColourGatherer
{
public:
    ColourGatherer(PaletteBuilder &builder, std::size_t width, const std::vector<const std::uint8_t *> &order)
        : m_builder(builder)
        , m_width(width)
        , m_order(order)
        , m_run(static_cast<std::uint32_t>(
              std::max<std::size_t>(1, RunPixels / std::max<std::size_t>(width, 1))))
    { }

    ~ColourGatherer()
    {
        if (!m_thread.joinable())
            return;
        m_ready.store(Stopped, std::memory_order_release);
        m_ready.notify_one();
        m_thread.join();
    }

    ColourGatherer(const ColourGatherer &) = delete;
    ColourGatherer &operator=(const ColourGatherer &) = delete;

    // Starts the thread; false when the system gives none.
    bool start()
    {
        try {
            m_thread = std::thread([this] { run(); });
        } catch (const std::system_error &) {
            return false;
        }
        return true;
    }

    // The first `count` rows of the order are decoded.
    void publish(std::uint32_t count)
    {
        m_ready.store(count, std::memory_order_release);
        if (count % WakeEvery == 0)
            m_ready.notify_one();
    }

    // Once every row is decoded: takes what is left alongside the thread, waits for it, and
    // rethrows what it threw.
    void finish()
    {
        m_ready.notify_one();
        while (takeRun(0, total()))
            ;
        m_thread.join();
        if (m_failure)
            std::rethrow_exception(m_failure);
    }

private:
    // Rows taken at once, about this many pixels of them.
    static constexpr std::size_t RunPixels = 16384;
    static constexpr std::uint32_t WakeEvery = 16;
    static constexpr std::uint32_t Stopped = 0xffffffffu;

    std::uint32_t total() const { return static_cast<std::uint32_t>(m_order.size()); }

    // Takes the next run of rows, up to row `ready`, into the builder's part; false when there
    // is none to take.
    bool takeRun(int part, std::uint32_t ready)
    {
        std::uint32_t first = m_next.load(std::memory_order_relaxed);
        std::uint32_t end = 0;
        do {
            if (first >= ready)
                return false;
            end = std::min(first + m_run, ready);
        } while (!m_next.compare_exchange_weak(first, end, std::memory_order_relaxed));
        for (std::uint32_t i = first; i < end; ++i)
            m_builder.addRowAt(part, m_order[i], m_width, std::uint64_t { i } * m_width);
        return true;
    }

    void run()
    {
        try {
            for (;;) {
                const std::uint32_t ready = m_ready.load(std::memory_order_acquire);
                if (ready == Stopped)
                    return;
                if (takeRun(1, ready))
                    continue;
                // Every row decoded and none left to take: the rest is the other thread's.
                if (ready == total())
                    return;
                m_ready.wait(ready, std::memory_order_acquire);
            }
        } catch (...) {
            m_failure = std::current_exception();
        }
    }

    PaletteBuilder &m_builder;
    std::size_t m_width;
    const std::vector<const std::uint8_t *> &m_order;
    std::uint32_t m_run;
    std::atomic<std::uint32_t> m_ready { 0 };
    // The first row not yet taken by either thread.
    std::atomic<std::uint32_t> m_next { 0 };
    std::exception_ptr m_failure;
    std::thread m_thread;
};

} // namespace

Status readPageColours(RowStream &stream, std::uint32_t width, std::uint32_t height, PaletteBuilder &builder,
    int threads, PageInMemory &page)
{
    const std::size_t rowBytes = std::size_t { width } * 3;
    const bool kept = stream.keepsRows();
    if (!kept)
        page.pixels.assign(rowBytes * height, 0);
    page.rows.assign(height, nullptr);
    // The rows in the order they are decoded, which is the order the builder must see them in.
    std::vector<const std::uint8_t *> order(height, nullptr);
    ColourGatherer gatherer(builder, width, order);
    const bool parallel = threads >= 2 && gatherer.start();
    for (std::uint32_t i = 0; i < height; ++i) {
        OutputRow row;
        WFC_TRY(stream.next(row));
        const std::uint8_t *data = row.data;
        if (!kept) {
            std::uint8_t *copy = page.pixels.data() + std::size_t { row.y } * rowBytes;
            std::memcpy(copy, row.data, rowBytes);
            data = copy;
        }
        page.rows[row.y] = data;
        order[i] = data;
        if (parallel)
            gatherer.publish(i + 1);
        else
            builder.addRow(data, width);
    }
    if (parallel)
        gatherer.finish();
    return {};
}

} // namespace wfc
