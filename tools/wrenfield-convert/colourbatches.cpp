// SPDX-License-Identifier: MIT
#include "colourbatches.h"

#include "colourtable.h"

#include <algorithm>
#include <system_error>
#include <utility>

namespace wfc {

namespace {

// A batch holds about this many pixels: enough that handing it over costs little against its
// transform, little enough to stay in the caches.
constexpr std::uint64_t BatchPixels = std::uint64_t { 1 } << 17;

} // namespace

ColourBatches::~ColourBatches()
{
    stop();
}

void ColourBatches::init(
    ColourTable &table, std::uint32_t width, std::uint32_t height, int threads, Gather gather, Finish finish)
{
    stop();
    m_table = &table;
    m_gather = std::move(gather);
    m_finish = std::move(finish);
    m_width = width;
    m_height = height;
    m_capacity = static_cast<std::uint32_t>(std::clamp<std::uint64_t>(BatchPixels / width, 1, height));
    // A page of one batch has nothing to overlap.
    m_parallel = threads >= 2 && m_capacity < height;
    const std::size_t pixels = std::size_t { m_capacity } * width;
    const std::size_t samples = pixels * static_cast<std::size_t>(table.channels());
    for (Batch &batch : m_batches) {
        batch = Batch {};
        if (table.bits() > 8)
            batch.in16.resize(samples);
        else
            batch.in8.resize(samples);
        batch.alpha.resize(m_finish ? pixels : 0);
        batch.rgb.resize(pixels * 3);
    }
    rewind();
}

void ColourBatches::rewind()
{
    // The second thread takes the batches in turn from the first; it starts afresh with them.
    stop();
    for (Batch &batch : m_batches)
        batch.state = State::Free;
    m_failure = nullptr;
    m_gathered = 0;
    m_current = nullptr;
    m_row = 0;
}

Status ColourBatches::gather(Batch &batch)
{
    batch.rows = std::min(m_capacity, m_height - m_gathered);
    const std::size_t samples = std::size_t { m_width } * static_cast<std::size_t>(m_table->channels());
    for (std::size_t i = 0; i < batch.rows; ++i) {
        std::uint8_t *in8 = batch.in8.empty() ? nullptr : batch.in8.data() + i * samples;
        std::uint16_t *in16 = batch.in16.empty() ? nullptr : batch.in16.data() + i * samples;
        std::uint8_t *alpha = batch.alpha.empty() ? nullptr : batch.alpha.data() + i * m_width;
        WFC_TRY(m_gather(in8, in16, alpha));
    }
    m_gathered += batch.rows;
    return {};
}

void ColourBatches::transform(Batch &batch)
{
    const std::size_t pixels = std::size_t { batch.rows } * m_width;
    if (batch.in16.empty())
        m_table->apply(batch.in8.data(), pixels, batch.rgb.data(), batch.order);
    else
        m_table->apply(batch.in16.data(), pixels, batch.rgb.data(), batch.order);
    if (!m_finish)
        return;
    for (std::size_t i = 0; i < batch.rows; ++i)
        m_finish(batch.alpha.data() + i * m_width, batch.rgb.data() + i * m_width * 3);
}

void ColourBatches::submit(Batch &batch)
{
    batch.order = m_order;
    if (m_parallel && !m_thread.joinable()) {
        try {
            m_stopping = false;
            m_thread = std::thread([this] { work(); });
        } catch (const std::system_error &) {
            m_parallel = false; // no thread to be had: this one transforms every batch
        }
    }
    if (!m_parallel) {
        transform(batch);
        batch.state = State::Done;
        return;
    }
    {
        const std::lock_guard lock(m_mutex);
        batch.state = State::Queued;
    }
    m_changed.notify_all();
}

void ColourBatches::wait(Batch &batch)
{
    if (!m_parallel)
        return;
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] { return batch.state == State::Done || m_failure; });
    if (m_failure)
        std::rethrow_exception(m_failure); // out of memory, in the other thread
}

// The second thread: transforms queued batches in the order they were gathered (at most two
// are ever out, and they alternate).
void ColourBatches::work()
{
    std::size_t turn = 0;
    for (;;) {
        Batch &batch = m_batches[turn];
        {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [&] { return m_stopping || batch.state == State::Queued; });
            if (m_stopping)
                return;
        }
        try {
            transform(batch);
        } catch (...) {
            const std::lock_guard lock(m_mutex);
            m_failure = std::current_exception();
        }
        {
            const std::lock_guard lock(m_mutex);
            batch.state = State::Done;
        }
        m_changed.notify_all();
        turn = 1 - turn;
    }
}

void ColourBatches::stop()
{
    if (!m_thread.joinable())
        return;
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

Status ColourBatches::next(const std::uint8_t *&row, PixelOrder order)
{
    m_order = order;
    if (!m_current || m_row == m_current->rows) {
        if (!m_current) {
            // The first batch, and the second gathered while the first is transformed.
            WFC_TRY(gather(m_batches[0]));
            submit(m_batches[0]);
            if (m_gathered < m_height) {
                WFC_TRY(gather(m_batches[1]));
                submit(m_batches[1]);
            }
            m_current = &m_batches[0];
        } else {
            // This batch is handed out: gather the one after next into it while the next is
            // transformed.
            Batch *following = m_current == &m_batches[0] ? &m_batches[1] : &m_batches[0];
            {
                const std::lock_guard lock(m_mutex);
                m_current->state = State::Free;
            }
            if (m_gathered < m_height) {
                WFC_TRY(gather(*m_current));
                submit(*m_current);
            }
            m_current = following;
        }
        wait(*m_current);
        m_row = 0;
    }
    std::uint8_t *out = m_current->rgb.data() + std::size_t { m_row++ } * m_width * 3;
    if (m_current->order != order) {
        for (std::size_t x = 0; x < m_width; ++x)
            std::swap(out[3 * x], out[3 * x + 2]);
    }
    row = out;
    return {};
}

} // namespace wfc
