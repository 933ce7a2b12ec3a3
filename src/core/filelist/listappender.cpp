// SPDX-License-Identifier: MIT
#include "core/filelist/listappender.h"

#include "core/filelist/filelist.h"
#include "platform/events.h"

namespace {

// Long enough that letting events run costs nothing measurable, short enough that the window
// never seems to hang.
constexpr qint64 BreathIntervalMs = 40;

} // namespace

ListAppender::ListAppender(FileList &list)
    : m_list(list)
{ }

ListAppender::~ListAppender()
{
    try {
        flush();
    } catch (...) { // out of memory while unwinding: what was queued is lost, nothing else
    }
}

void ListAppender::flush()
{
    if (m_pending.isEmpty())
        return;
    QStringList batch;
    batch.swap(m_pending);
    m_list.append(batch);
}

void ListAppender::breathe()
{
    if (m_sinceBreath.isValid() && m_sinceBreath.elapsed() < BreathIntervalMs)
        return;
    // Whatever runs while events are let through (another adder, a drag) finds the list with
    // every entry found so far, so entries keep the order in which they were found.
    flush();
    platform::pumpEvents();
    m_sinceBreath.start();
}
