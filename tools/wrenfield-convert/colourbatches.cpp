// SPDX-License-Identifier: MIT
#include "colourbatches.h"

#include "colourtable.h"

#include <algorithm>
#include <system_error>
#include <utility>

namespace wfc {

namespace {

// Split batches are whole bands, as many as make about half a batch's pixels: the thread that
// does the last batch does it alone, so the smaller the batches, the less the other waits.
// Pages whose bands hold more than two batches' pixels keep to the overlapped way, whose
// batches need not be whole bands.
constexpr std::uint64_t MaxSplitBatches = 2;

std::uint32_t batchRows(std::uint64_t pixels, std::uint32_t width, std::uint32_t height)
{
    return static_cast<std::uint32_t>(std::clamp<std::uint64_t>(pixels / width, 1, height));
}

} // namespace

std::uint32_t ColourBatches::splitRows(const Shape &shape, std::uint32_t bandRows)
{
    if (shape.threads < 2 || bandRows == 0 || shape.width == 0)
        return 0;
    const std::uint64_t batch = std::max<std::uint64_t>(shape.batchPixels, 2);
    const std::uint64_t pixels = batch / 2;
    const std::uint64_t bands = std::max<std::uint64_t>(
        1, (batchRows(pixels, shape.width, shape.height) + bandRows / 2) / bandRows);
    const std::uint64_t rows = bands * bandRows;
    // Fewer than three batches leave one thread idle for most of the page.
    if (rows * shape.width > batch * MaxSplitBatches || rows * 3 > shape.height)
        return 0;
    return static_cast<std::uint32_t>(rows);
}

ColourBatches::~ColourBatches()
{
    stop();
}

void ColourBatches::init(ColourTable &table, const Shape &shape, Gather gather, Finish finish, Gather second,
    std::uint32_t bandRows)
{
    stop();
    const std::uint32_t width = shape.width;
    const std::uint32_t height = shape.height;
    m_table = &table;
    m_gather = std::move(gather);
    m_second = std::move(second);
    m_finish = std::move(finish);
    m_width = width;
    m_height = height;
    const std::uint32_t splitRows = m_second ? ColourBatches::splitRows(shape, bandRows) : 0;
    m_split = splitRows > 0;
    m_capacity
        = m_split ? splitRows : batchRows(std::max<std::uint64_t>(shape.batchPixels, 1), width, height);
    if (!m_split)
        m_second = {};
    // A page of one batch has nothing to overlap.
    m_parallel = shape.threads >= 2 && m_capacity < height;
    const std::size_t pixels = std::size_t { m_capacity } * width;
    const std::size_t samples = pixels * static_cast<std::size_t>(table.channels());
    for (std::size_t i = 0; i < std::size(m_batches); ++i) {
        Batch &batch = m_batches[i];
        batch = Batch {};
        if (i == 2 && !m_split)
            continue; // the overlapped way takes two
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
    // The second thread starts afresh with the batches.
    stop();
    for (Batch &batch : m_batches) {
        batch.state = State::Free;
        batch.status = {};
    }
    m_failure = nullptr;
    m_gathered = 0;
    m_current = nullptr;
    m_row = 0;
    m_batch = 0;
    m_claimed = 0;
}

Status ColourBatches::gather(Batch &batch, std::uint32_t first, const Gather &from)
{
    batch.first = first;
    batch.rows = std::min(m_capacity, m_height - first);
    const std::size_t samples = std::size_t { m_width } * static_cast<std::size_t>(m_table->channels());
    for (std::uint32_t i = 0; i < batch.rows; ++i) {
        std::uint8_t *in8 = batch.in8.empty() ? nullptr : batch.in8.data() + i * samples;
        std::uint16_t *in16 = batch.in16.empty() ? nullptr : batch.in16.data() + i * samples;
        std::uint8_t *alpha
            = batch.alpha.empty() ? nullptr : batch.alpha.data() + std::size_t { i } * m_width;
        WFC_TRY(from(first + i, in8, in16, alpha));
    }
    return {};
}

void ColourBatches::transform(Batch &batch)
{
    batch.order = m_order.load(std::memory_order_relaxed);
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

void ColourBatches::startThread()
{
    if (!m_parallel || m_thread.joinable())
        return;
    try {
        m_stopping = false;
        m_thread = std::thread([this] { m_split ? splitWork() : overlapWork(); });
    } catch (const std::system_error &) {
        m_parallel = false; // no thread to be had: this one does every batch
    }
}

void ColourBatches::submit(Batch &batch)
{
    startThread();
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

void ColourBatches::release(Batch &batch)
{
    {
        const std::lock_guard lock(m_mutex);
        batch.state = State::Free;
    }
    m_changed.notify_all();
}

void ColourBatches::finishWork(Batch &batch)
{
    {
        const std::lock_guard lock(m_mutex);
        batch.state = State::Done;
    }
    m_changed.notify_all();
}

// The second thread, overlapped: transforms queued batches in the order they were gathered
// (at most two are ever out, and they alternate).
void ColourBatches::overlapWork()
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
        finishWork(batch);
        turn = 1 - turn;
    }
}

// The second thread, split: takes the next batch nobody has taken, whenever one of its two
// buffers is free, and gathers and transforms it there. It stops at the first batch it cannot
// gather; that batch carries the reason.
void ColourBatches::splitWork()
{
    for (std::size_t turn = 0;; turn = 1 - turn) {
        Batch &batch = m_batches[1 + turn];
        std::uint32_t number = 0;
        {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [&] { return m_stopping || batch.state == State::Free; });
            if (m_stopping || !moreToClaim())
                return;
            number = m_claimed++;
            batch.number = number;
            batch.state = State::Queued;
        }
        Status status;
        try {
            status = gather(batch, number * m_capacity, m_second);
            if (status.ok())
                transform(batch);
        } catch (...) {
            const std::lock_guard lock(m_mutex);
            m_failure = std::current_exception();
        }
        batch.status = status;
        finishWork(batch);
        if (!status.ok())
            return;
    }
}

bool ColourBatches::moreToClaim() const
{
    return std::uint64_t { m_claimed } * m_capacity < m_height;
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

Status ColourBatches::nextOverlapped()
{
    if (!m_current) {
        // The first batch, and the second gathered while the first is transformed.
        WFC_TRY(gather(m_batches[0], 0, m_gather));
        m_gathered = m_batches[0].rows;
        submit(m_batches[0]);
        if (m_gathered < m_height) {
            WFC_TRY(gather(m_batches[1], m_gathered, m_gather));
            m_gathered += m_batches[1].rows;
            submit(m_batches[1]);
        }
        m_current = &m_batches[0];
    } else {
        // This batch is handed out: gather the one after next into it while the next is
        // transformed.
        Batch *following = m_current == &m_batches[0] ? &m_batches[1] : &m_batches[0];
        release(*m_current);
        if (m_gathered < m_height) {
            WFC_TRY(gather(*m_current, m_gathered, m_gather));
            m_gathered += m_current->rows;
            submit(*m_current);
        }
        m_current = following;
    }
    wait(*m_current);
    return {};
}

// Split: this thread takes the batch it needs next itself unless the second thread has taken
// it already; then, rather than wait for it, the next batch nobody has taken, for later. So
// both threads are busy until the last batch, and the work divides as their speeds (and what
// else runs on this one: writing the rows out) allow.
Status ColourBatches::nextSplit()
{
    const std::uint32_t number = m_current ? m_batch + 1 : 0;
    Batch &own = m_batches[0];
    if (m_current && m_current != &own)
        release(*m_current); // the second thread may gather into it again
    else if (m_current)
        own.state = State::Free;
    m_batch = number;
    startThread();
    if (own.state == State::Done && own.number == number) {
        m_current = &own; // taken earlier, while the second thread was busy with the one before
        return own.status;
    }
    // The batch is the second thread's unless nobody has taken it; this thread's own buffer
    // is free then, as it only ever holds a batch taken ahead.
    bool taken = false;
    std::uint32_t take = 0;
    {
        const std::lock_guard lock(m_mutex);
        if (m_claimed == number || (own.state == State::Free && moreToClaim())) {
            take = m_claimed++;
            taken = true;
        }
    }
    if (taken) {
        own.number = take;
        own.status = gather(own, take * m_capacity, m_gather);
        if (own.status.ok())
            transform(own);
        own.state = State::Done;
        if (take == number) {
            m_current = &own;
            return own.status;
        }
    }
    std::unique_lock lock(m_mutex);
    const auto done
        = [&](const Batch &batch) { return batch.state == State::Done && batch.number == number; };
    m_changed.wait(lock, [&] { return m_failure || done(m_batches[1]) || done(m_batches[2]); });
    if (m_failure)
        std::rethrow_exception(m_failure); // out of memory, in the other thread
    m_current = done(m_batches[1]) ? &m_batches[1] : &m_batches[2];
    return m_current->status;
}

Status ColourBatches::next(const std::uint8_t *&row, PixelOrder order)
{
    m_order.store(order, std::memory_order_relaxed);
    if (!m_current || m_row == m_current->rows) {
        WFC_TRY(m_split ? nextSplit() : nextOverlapped());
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
