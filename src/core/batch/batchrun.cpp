// SPDX-License-Identifier: MIT
#include "core/batch/batchrun.h"

#include "core/batch/batchqueue.h"
#include "core/batch/jobfolders.h"
#include "core/conversion/batchfiles.h"
#include "core/conversion/conversionrun.h"
#include "core/conversion/helpers.h"
#include "core/conversion/runfiles.h"
#include "core/conversion/runfolder.h"
#include "core/conversion/tempfolder.h"
#include "core/errors/errortrap.h"
#include "core/filelist/filelist.h"
#include "core/main/fileutils.h"
#include "platform/environment.h"
#include "platform/filesystem.h"
#include "platform/stoprequest.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QThread>
#include <optional>

namespace {

// The helpers read once for every job: each job writes them into its own folder, and a helper
// that cannot be read fails in each job's report as it would in the window's.
class LoadedHelpers final : public Helpers::HelperSource
{
public:
    explicit LoadedHelpers(Helpers::HelperSource &source)
    {
        for (const Helpers::HelperFile &helper : Helpers::Table) {
            try {
                m_bytes.insert(helper.resourceId, source.load(helper));
            } catch (const RuntimeError &error) {
                m_errors.insert(helper.resourceId, error);
            }
        }
    }

    // Called by several jobs at once: it only reads.
    QByteArray load(const Helpers::HelperFile &helper) override
    {
        const auto error = m_errors.constFind(helper.resourceId);
        if (error != m_errors.constEnd())
            throw *error;
        return m_bytes.value(helper.resourceId);
    }

    // Lets the bytes go (megabytes for the converter) once every job has written its helpers;
    // nothing may load them after.
    void release() { m_bytes.clear(); }

private:
    QHash<int, QByteArray> m_bytes;
    QHash<int, RuntimeError> m_errors;
};

} // namespace

BatchRun::BatchRun(Helpers::HelperSource &helpers, RunHost &host, QObject *parent)
    : QObject(parent)
    , m_helpers(helpers)
    , m_host(host)
    , m_tempFolder(RunTempFolder)
{ }

BatchRun::~BatchRun()
{
    stop();
    for (QThread *job : std::as_const(m_jobs)) {
        job->wait();
        delete job;
    }
}

void BatchRun::start(int jobs)
{
    m_sources = m_host.files().entries();
    m_quality = BatchFiles::QualityOptions(m_host.sliderValue());
    m_stop = std::make_unique<platform::StopRequest>();
    const int count = fileCount();
    if (count > 0)
        m_folders = std::make_unique<JobFolders>(m_tempFolder(), std::clamp(jobs, 1, count));
    if (!m_folders || m_folders->folders().isEmpty()) {
        // As in the window's run: without a folder to work in, every file is named.
        for (int i = 0; i < count; ++i)
            m_withoutOutput.insert(i,
                { QDir::toNativeSeparators(m_sources[i]), 0, 0,
                    QStringLiteral("the temporary folder cannot be used") });
        m_filesDone = count;
        QMetaObject::invokeMethod(this, &BatchRun::finished, Qt::QueuedConnection);
        return;
    }

    m_loadedHelpers = std::make_unique<LoadedHelpers>(m_helpers);
    m_jobsPreparing = static_cast<int>(m_folders->folders().size());
    shareHelpers();
    m_queue = std::make_unique<BatchQueue>(count, [this](int index) { return deliveryKey(index); });
    for (const QString &folder : m_folders->folders()) {
        QThread *job = QThread::create([this, folder] { work(folder); });
        connect(job, &QThread::finished, this, &BatchRun::jobEnded);
        m_jobs.append(job);
        ++m_jobsRunning;
        job->start();
    }
}

void BatchRun::stop()
{
    if (m_queue)
        m_queue->stop();
    if (m_stop)
        m_stop->request();
}

bool BatchRun::stopped() const
{
    return m_stop && m_stop->requested();
}

QList<RunReport::FileShortfall> BatchRun::filesWithoutOutput() const
{
    const QMutexLocker locker(&m_resultsMutex);
    return m_withoutOutput.values();
}

QList<RunReport::FileShortfall> BatchRun::filesMissingPages() const
{
    const QMutexLocker locker(&m_resultsMutex);
    return m_missingPages.values();
}

// One copy of the helpers on disk for all the jobs: the first job's folder gets them, and the
// others get links to them, which their own deployment then finds exact and keeps. Where no
// link can be made, each job writes a copy of its own.
void BatchRun::shareHelpers()
{
    const QStringList &folders = m_folders->folders();
    ErrorTrap trap(m_host.prompts(), QString::fromUtf16(RunLocation));
    RunFolder::prepare(trap, *m_loadedHelpers, folders.first());
    for (qsizetype i = 1; i < folders.size(); ++i) {
        for (const Helpers::HelperFile &helper : Helpers::Table)
            platform::linkFile(RunFiles::helper(folders.first(), helper.fileName),
                RunFiles::helper(folders[i], helper.fileName));
    }
}

// One job, on its own thread: the window's road, file after file, in the job's own folder.
void BatchRun::work(const QString &folder)
{
    ErrorTrap trap(m_host.prompts(), QString::fromUtf16(RunLocation));
    RunFolder::prepare(trap, *m_loadedHelpers, folder);
    if (--m_jobsPreparing == 0)
        static_cast<LoadedHelpers &>(*m_loadedHelpers).release();
    FileConversion road(m_host, trap, folder, m_quality);
    road.setHelperTimeLimit(m_helperTimeLimitMs);
    road.setStopRequest(m_stop.get());
    for (int index = m_queue->take(); index >= 0; index = m_queue->take()) {
        QString source;
        trap.run(152, [&] { source = Main::CleanPath(m_sources.at(index)); });
        const std::optional<RunReport::FileShortfall> shortfall = road.convert(source);
        record(index, road.written(), shortfall);
        m_queue->done(index);
        emit fileDone();
    }
    RunFolder::clear(trap, folder);
}

void BatchRun::record(int index, int written, const std::optional<RunReport::FileShortfall> &shortfall)
{
    m_bmpFilesWritten += written;
    if (shortfall) {
        const QMutexLocker locker(&m_resultsMutex);
        (shortfall->written == 0 ? m_withoutOutput : m_missingPages).insert(index, *shortfall);
    }
    ++m_filesDone;
}

// Files with equal keys may write the same BMP files: the same folder and the same name
// without its extension (scan.tif and scan.tiff too). Two spellings of one folder (through a
// link, or in another case where the file system ignores case) count as one folder.
QString BatchRun::deliveryKey(int index)
{
    const QString source = Main::CleanPath(m_sources.at(index));
    const std::optional<QString> base = FileConversion::outputBase(m_host, source);
    if (!base)
        return QString();
    const QString folder = Main::FolderPart(*base);
    auto real = m_canonicalFolders.constFind(folder);
    if (real == m_canonicalFolders.constEnd())
        real = m_canonicalFolders.insert(folder, QFileInfo(folder).canonicalFilePath());
    // A folder that is not there has no real path: its spelling stands for it.
    const QString realFolder = real->isEmpty() ? folder : *real + platform::separator();
    return (realFolder + Main::FileNamePart(*base)).toCaseFolded();
}

void BatchRun::jobEnded()
{
    if (--m_jobsRunning > 0)
        return;
    for (QThread *job : std::as_const(m_jobs)) {
        job->wait();
        delete job;
    }
    m_jobs.clear();
    m_folders.reset();
    emit finished();
}
