// SPDX-License-Identifier: MIT
#pragma once

#include "core/conversion/runreport.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class BatchQueue;
class JobFolders;
class QThread;
class RunHost;
namespace Helpers {
class HelperSource;
}
namespace platform {
class StopRequest;
}

// The conversion run without the window: every file of the host's list down the window's
// road (FileConversion), up to a given number at a time, each job on a thread of its own and
// in a run folder of its own. It leaves exactly what the window's run leaves for the same
// list. Like the window's run it asks its host for the files, the options and the prompts;
// progress it tells by signals.
class BatchRun : public QObject
{
    Q_OBJECT

public:
    BatchRun(Helpers::HelperSource &helpers, RunHost &host, QObject *parent = nullptr);
    // Stops a run still under way and waits for its jobs to end.
    ~BatchRun() override;

    // Replaces how the run finds its temporary folder (tests give each run its own).
    void setTempFolderProvider(std::function<QString()> provider) { m_tempFolder = std::move(provider); }
    // How long one helper may run before it is ended and its file or page given up.
    void setHelperTimeLimit(int milliseconds) { m_helperTimeLimitMs = milliseconds; }

    // Starts converting the host's files with up to jobs at a time and returns; finished()
    // follows, also when there is nothing to do. The host must not change while the run lasts:
    // the jobs read it from their threads.
    void start(int jobs);
    // Starts no more files and ends the helpers at work; the files in hand are tidied away
    // with what they delivered so far, and finished() follows.
    void stop();

    // The files on the list.
    int fileCount() const { return static_cast<int>(m_sources.size()); }
    // The files whose road has ended (all of them, unless the run was stopped).
    int filesDone() const { return m_filesDone.load(); }
    // The BMP files delivered.
    int bmpFilesWritten() const { return m_bmpFilesWritten.load(); }
    // True when stop() ended the run early.
    bool stopped() const;
    // The files that produced no BMP at all, and those that gave fewer than their pages, each
    // with its reason, in list order. Complete once finished() has been emitted.
    QList<RunReport::FileShortfall> filesWithoutOutput() const;
    QList<RunReport::FileShortfall> filesMissingPages() const;

signals:
    // A file's road has ended (emitted by the job's thread).
    void fileDone();
    // Every job has ended and the run's folders are gone.
    void finished();

private:
    void shareHelpers();
    void work(const QString &folder);
    void record(int index, int written, const std::optional<RunReport::FileShortfall> &shortfall);
    QString deliveryKey(int index);
    void jobEnded();

    Helpers::HelperSource &m_helpers;
    RunHost &m_host;
    std::function<QString()> m_tempFolder;
    int m_helperTimeLimitMs = 10 * 60 * 1000;
    QStringList m_sources;
    QString m_quality;
    std::unique_ptr<Helpers::HelperSource> m_loadedHelpers;
    std::unique_ptr<platform::StopRequest> m_stop;
    std::unique_ptr<BatchQueue> m_queue;
    std::unique_ptr<JobFolders> m_folders;
    QList<QThread *> m_jobs;
    int m_jobsRunning = 0;
    std::atomic_int m_jobsPreparing { 0 };
    // The real folder of each output folder met, for deliveryKey (called one at a time).
    QHash<QString, QString> m_canonicalFolders;
    std::atomic_int m_filesDone { 0 };
    std::atomic_int m_bmpFilesWritten { 0 };
    mutable QMutex m_resultsMutex;
    QMap<int, RunReport::FileShortfall> m_withoutOutput;
    QMap<int, RunReport::FileShortfall> m_missingPages;
};
