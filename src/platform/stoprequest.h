// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <atomic>

namespace platform {

// Asks every wait for a child process to end early, whichever thread waits: the batch's
// workers each wait for their own helper, and an interrupt must wake them all at once. Once
// requested, a stop stays requested.
class StopRequest final : public QObject
{
    Q_OBJECT

public:
    // Requests the stop; safe to call from any thread.
    void request();
    // True once request() has been called.
    bool requested() const { return m_requested.load(); }

signals:
    // Emitted once, by the thread that requested the stop.
    void stopRequested();

private:
    std::atomic_bool m_requested { false };
};

} // namespace platform
