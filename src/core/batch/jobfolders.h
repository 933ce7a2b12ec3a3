// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class QLockFile;

// The working folders of a batch's jobs: private folders in the temporary folder T, each held
// by a lock while this batch uses it, so that no two batches share one, and none shares T with
// the window's run, which works in T itself. A folder that a killed batch left is taken over
// and made ready like T after an interrupted run.
class JobFolders
{
public:
    // Takes up to count folders in tempFolder: fewer when no more can be had, none when the
    // temporary folder cannot be used.
    JobFolders(const QString &tempFolder, int count);
    // Releases the folders and removes them with every file left in them.
    ~JobFolders();
    JobFolders(const JobFolders &) = delete;
    JobFolders &operator=(const JobFolders &) = delete;

    // The folders taken, one per job.
    const QStringList &folders() const { return m_folders; }

private:
    QStringList m_folders;
    std::vector<std::unique_ptr<QLockFile>> m_locks;
};
