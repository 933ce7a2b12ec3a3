// SPDX-License-Identifier: MIT
#include "core/batch/batchqueue.h"

BatchQueue::BatchQueue(int count, std::function<QString(int)> keyOf)
    : m_count(count)
    , m_keyOf(std::move(keyOf))
{ }

int BatchQueue::take()
{
    QMutexLocker locker(&m_mutex);
    // Loops because a wakeup may leave nothing for this caller: another worker may already have
    // taken the freed file.
    while (!m_stopped) {
        // Freed files go first, lowest index first because std::set is ordered, so the waiting
        // files keep list order.
        if (!m_ready.empty()) {
            const int index = *m_ready.begin();
            m_ready.erase(m_ready.begin());
            ++m_inWork;
            return index;
        }
        while (m_next < m_count) {
            const int index = m_next++;
            const QString key = m_keyOf(index);
            m_keys.insert(index, key);
            int &held = m_held[key];
            ++held;
            // A file whose key is already held is parked: if files 2 and 5 both have the key
            // "scan", 5 waits in m_waiting until done(2).
            if (held > 1) {
                m_waiting[key].append(index);
                continue;
            }
            ++m_inWork;
            return index;
        }
        if (m_inWork == 0) // what waits, waits for a file in work: nothing can be left
            return -1;
        m_changed.wait(&m_mutex);
    }
    return -1;
}

void BatchQueue::done(int index)
{
    QMutexLocker locker(&m_mutex);
    --m_inWork;
    const QString key = m_keys.take(index);
    // Each waiting file also counted in m_held, so the key stays held while files still wait; only
    // the last done() for it removes the key.
    if (--m_held[key] == 0)
        m_held.remove(key);
    const auto waiting = m_waiting.find(key);
    if (waiting != m_waiting.end()) {
        m_ready.insert(waiting->takeFirst());
        if (waiting->isEmpty())
            m_waiting.erase(waiting);
    }
    m_changed.wakeAll();
}

void BatchQueue::stop()
{
    QMutexLocker locker(&m_mutex);
    m_stopped = true;
    m_changed.wakeAll();
}
