// SPDX-License-Identifier: MIT
#pragma once

#include <QElapsedTimer>
#include <QStringList>

class FileList;

// Appends paths to a file list in batches: one insertion, and so one repaint, per batch
// instead of one per entry, which keeps a folder of 100,000 files from taking minutes.
class ListAppender
{
public:
    explicit ListAppender(FileList &list);
    ~ListAppender();
    ListAppender(const ListAppender &) = delete;
    ListAppender &operator=(const ListAppender &) = delete;

    // Queues path for the end of the list.
    void add(const QString &path) { m_pending.append(path); }
    // Appends what is queued.
    void flush();
    // Called between pieces of a long job: every few hundredths of a second, shows what has
    // been found and lets window events run, so the window stays responsive.
    void breathe();

private:
    FileList &m_list;
    QStringList m_pending;
    QElapsedTimer m_sinceBreath;
};
