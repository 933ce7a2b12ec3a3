// SPDX-License-Identifier: MIT
#include "colourpass.h"

#include "quantize.h"
#include "rowstream.h"

#include <atomic>
#include <cstring>
#include <exception>
#include <system_error>
#include <thread>

namespace wfc {

namespace {

// Feeds decoded rows to the palette builder on a second thread. The decoding thread publishes
// how many rows are ready; the builder's thread sleeps when it has caught up. Waking it costs
// a system call, so it is woken once per batch of rows rather than for each.
class ColourFeeder
{
public:
    ColourFeeder(PaletteBuilder &builder, std::size_t width, const std::vector<const std::uint8_t *> &order)
        : m_builder(builder)
        , m_width(width)
        , m_order(order)
    { }

    ~ColourFeeder()
    {
        if (!m_thread.joinable())
            return;
        m_ready.store(Stopped, std::memory_order_release);
        m_ready.notify_one();
        m_thread.join();
    }

    ColourFeeder(const ColourFeeder &) = delete;
    ColourFeeder &operator=(const ColourFeeder &) = delete;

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

    // Waits until every published row is fed; rethrows what the thread threw.
    void finish()
    {
        m_ready.notify_one();
        m_thread.join();
        if (m_failure)
            std::rethrow_exception(m_failure);
    }

private:
    static constexpr std::uint32_t WakeEvery = 16;
    static constexpr std::uint32_t Stopped = 0xffffffffu;

    void run()
    {
        try {
            const auto total = static_cast<std::uint32_t>(m_order.size());
            std::uint32_t done = 0;
            while (done < total) {
                const std::uint32_t ready = m_ready.load(std::memory_order_acquire);
                if (ready == Stopped)
                    return;
                if (ready == done) {
                    m_ready.wait(ready, std::memory_order_acquire);
                    continue;
                }
                for (; done < ready; ++done)
                    m_builder.addRow(m_order[done], m_width);
            }
        } catch (...) {
            m_failure = std::current_exception();
        }
    }

    PaletteBuilder &m_builder;
    std::size_t m_width;
    const std::vector<const std::uint8_t *> &m_order;
    std::atomic<std::uint32_t> m_ready { 0 };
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
    ColourFeeder feeder(builder, width, order);
    const bool parallel = threads >= 2 && feeder.start();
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
            feeder.publish(i + 1);
        else
            builder.addRow(data, width);
    }
    if (parallel)
        feeder.finish();
    return {};
}

} // namespace wfc
