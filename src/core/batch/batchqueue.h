// SPDX-License-Identifier: MIT
#pragma once

#include <QHash>
#include <QList>
#include <QMutex>
#include <QString>
#include <QWaitCondition>
#include <functional>
#include <set>

// Hands the files of a batch to its workers so that the batch leaves exactly what converting
// the files one after the other leaves. Files that deliver under different names may run in
// any order; files that deliver under the same names (two scan.tif into one folder) run one at
// a time, in list order, so the later entry overwrites the earlier one as it would have.
// Every function may be called from any thread.
class BatchQueue
{
public:
    // count files, numbered from 0. keyOf(i) names the BMP files that file i delivers: equal
    // keys for files whose names may collide. It is called once per file, one call at a time.
    BatchQueue(int count, std::function<QString(int)> keyOf);

    // The next file to convert, lowest number first among those that may start: waits while
    // every file left must wait for one in work. -1 when no file is left or after stop().
    int take();
    // File index, handed out by take(), is done: the files that waited for it may start.
    void done(int index);
    // Hands out no more files; every take(), waiting or not, returns -1.
    void stop();

private:
    const int m_count;
    std::function<QString(int)> m_keyOf;
    QMutex m_mutex;
    QWaitCondition m_changed;
    int m_next = 0; // the first file not yet looked at
    int m_inWork = 0;
    bool m_stopped = false;
    QHash<int, QString> m_keys; // of the files looked at and not done
    // Per key, the files that wait, in list order, behind the one in work.
    QHash<QString, QList<int>> m_waiting;
    // The keys of the files in work or waiting: a new file with one of them must wait.
    QHash<QString, int> m_held;
    // Files whose wait is over, to be handed out before any new one.
    std::set<int> m_ready;
};
