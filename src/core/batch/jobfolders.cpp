// SPDX-License-Identifier: MIT
#include "core/batch/jobfolders.h"

#include "core/conversion/runfiles.h"
#include "core/errors/runtimeerror.h"
#include "core/main/fileutils.h"
#include "platform/filesystem.h"
#include "platform/tempfolder.h"

#include <QLockFile>

namespace {

// How many folder numbers a batch tries: enough for many batches of many jobs side by side,
// few enough that a temporary folder that refuses every folder is given up quickly.
constexpr int MaxFolderNumbers = 1024;

} // namespace

JobFolders::JobFolders(const QString &tempFolder, int count)
{
    if (tempFolder.isEmpty())
        return;
    for (int n = 1; n <= MaxFolderNumbers && m_folders.size() < count; ++n) {
        const QString folder = RunFiles::jobFolder(tempFolder, n);
        if (!platform::makePrivateFolder(folder))
            continue;
        auto lock = std::make_unique<QLockFile>(RunFiles::lock(folder));
        // Only a lock whose process has died is stale: that folder is free again.
        lock->setStaleLockTime(0);
        if (!lock->tryLock(0))
            continue; // another batch's, or the folder went away meanwhile
        m_folders.append(folder);
        m_locks.push_back(std::move(lock));
    }
}

JobFolders::~JobFolders()
{
    for (qsizetype i = 0; i < m_folders.size(); ++i) {
        const QString &folder = m_folders[i];
        // The folder is the batch's alone: whatever the run did not tidy away itself (what a
        // helper that was ended left, such as the converter's half-written BMP) goes too.
        try {
            for (const QString &name : Main::ListFiles(folder, QStringLiteral("*.*"))) {
                const QString path = RunFiles::inTemp(folder, name);
                if (path != RunFiles::lock(folder))
                    platform::deleteFile(path);
            }
        } catch (const RuntimeError &) { // the folder cannot be listed: it stays
        }
        m_locks[static_cast<std::size_t>(i)]->unlock();
        // Fails, and leaves the folder, when something is still in it, or when another batch
        // has just taken it.
        platform::removeEmptyFolder(folder);
    }
}
