// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>

class QSocketNotifier;

namespace platform {

// Turns the requests to end the program that come from outside (Ctrl+C, a service manager or
// kill: SIGINT and SIGTERM on POSIX) into a signal of the event loop of the thread that made
// the watcher, so that the program can end its work cleanly. While a watcher lives, those
// requests no longer end the program by themselves. One watcher at a time.
class InterruptWatcher final : public QObject
{
    Q_OBJECT

public:
    explicit InterruptWatcher(QObject *parent = nullptr);
    ~InterruptWatcher() override;
    InterruptWatcher(const InterruptWatcher &) = delete;
    InterruptWatcher &operator=(const InterruptWatcher &) = delete;

    // False when the requests could not be caught; they then end the program as before.
    bool isWatching() const { return m_notifier != nullptr; }

signals:
    // A request to end the program arrived (once per request).
    void interrupted();

private:
    void drain();

    QSocketNotifier *m_notifier = nullptr;
};

} // namespace platform
