// SPDX-License-Identifier: MIT
#include "core/conversion/conversionrun.h"

#include "core/conversion/batchfiles.h"
#include "core/conversion/converteranswers.h"
#include "core/conversion/helpers.h"
#include "core/conversion/runfiles.h"
#include "core/conversion/runfolder.h"
#include "core/conversion/tempfolder.h"
#include "core/errors/errortrap.h"
#include "core/filelist/filelist.h"
#include "core/main/fileutils.h"
#include "core/shell32/shell32.h"
#include "platform/environment.h"
#include "platform/events.h"
#include "platform/filesystem.h"
#include "platform/process.h"
#include "platform/prompts.h"
#include "platform/stoprequest.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QLockFile>
#include <QTimer>
#include <optional>

namespace {

const QString ProductTitle = QStringLiteral("Wrenfield");

void showMessage(RunHost &host, const QString &text)
{
    host.prompts().messageBox(text, platform::Buttons::Ok, platform::Icon::None, host.applicationTitle());
}

QString canonical(const QString &path)
{
    return QFileInfo(path).canonicalFilePath();
}

// The copy of the source in T gets a name of the run's own: the source's name could be one
// of the run's files, and a source lying in T must not be its own copy (the copy is deleted).
QString tempCopyFor(const QString &tempFolder, const QString &source)
{
    const QString suffix = QFileInfo(Main::FileNamePart(source)).suffix();
    const QString ext = suffix.isEmpty() ? QStringLiteral(".tif") : QLatin1Char('.') + suffix;
    const QString sourceCanonical = canonical(source);
    for (const QString &stem :
        { QStringLiteral("Plover_kestrova_copy"), QStringLiteral("Plover_kestrova_copy2") }) {
        const QString candidate = RunFiles::inTemp(tempFolder, stem + ext);
        if (sourceCanonical.isEmpty() || canonical(candidate) != sourceCanonical)
            return candidate;
    }
    return RunFiles::inTemp(tempFolder, QStringLiteral("Plover_kestrova_copy3") + ext);
}

// Copies the source to the run's copy in T, as CopyFileChecked would, but keeps the system's
// reason when it cannot: the final box tells the user why the file gave nothing. Returns
// that reason in a few words, or "" when the copy was made.
QString copySource(const QString &source, const QString &tempCopy)
{
    if (!Main::FileCanOpen(source)) {
        const platform::OsError error = platform::readableFile(source);
        return QStringLiteral("cannot be read: ")
            + (error.failed() ? error.description : platform::runtimeErrorText(75));
    }
    const platform::OsError error = platform::copyFileAtomically(source, tempCopy);
    if (error.failed())
        return QStringLiteral("cannot be copied to the temporary folder: ") + error.description;
    return {};
}

// Puts a finished BMP under its final name: a rename when T and the output folder share a
// file system, otherwise an atomic copy. Either way the target is complete or untouched.
platform::OsError deliver(const QString &bmp, const QString &target)
{
    if (Main::FolderExists(Main::FolderPart(target)) != true)
        return platform::osError(76);
    const platform::OsError error = platform::renameFile(bmp, target);
    if (error.number != 74)
        return error;
    return platform::copyFileAtomically(bmp, target);
}

// The folder of path as the user knows it, without a trailing separator.
QString shownFolder(const QString &path)
{
    QString folder = Main::FolderPart(path);
    if (folder.size() > 1 && folder.endsWith(platform::separator()))
        folder.chop(1);
    return QDir::toNativeSeparators(folder);
}

// Waits, with the window responsive, until lock is ours. Throws RuntimeError when the lock
// cannot be taken at all.
void acquireRunLock(RunHost &host, QLockFile &lock)
{
    // Only a lock whose process has died is stale; a long run keeps its lock.
    lock.setStaleLockTime(0);
    bool announced = false;
    while (!lock.tryLock(0)) {
        if (lock.error() != QLockFile::LockFailedError)
            throw RuntimeError(70);
        if (!announced) {
            host.setProgressText(QStringLiteral("Waiting for another conversion to finish..."));
            announced = true;
        }
        QEventLoop loop;
        QTimer::singleShot(100, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

} // namespace

struct FileConversion::FileContext
{
    QString tempFolder;
    QString quality;
    QString source;
    QString tempCopy;
    QString outputBase;
    int pageNumber = 1;
    // The pages the converter counted in the copy; 0 when it could not.
    int pageCount = 0;
    // The pages the split wrote.
    int splitPages = 0;
    // Why a page gave no BMP: the first refusal the run saw for this file. Later failures
    // of a file usually follow from the first.
    QString pageReason;
    // Why the file could not be copied, split or counted: shown when no page failed on its
    // own, since the pages may still have come out another way.
    QString fileReason;

    void notePageFailure(const QString &why)
    {
        if (pageReason.isEmpty())
            pageReason = why;
    }
    void noteFileFailure(const QString &why)
    {
        if (fileReason.isEmpty())
            fileReason = why;
    }
};

ConversionRun::ConversionRun(Helpers::HelperSource &helpers)
    : m_helpers(helpers)
    , m_tempFolder(RunTempFolder)
{ }

void ConversionRun::PushButton2_Click(RunHost &host)
{
    if (m_runBusy) // (100)
        return;
    ErrorTrap trap(host.prompts(), QString::fromUtf16(RunLocation));
    trap.run(102, [&] { m_runBusy = true; });
    m_filesWithoutOutput.clear();
    m_filesMissingPages.clear();

    const auto finish = [&] { trap.run(318, [&] { m_runBusy = false; }); };
    if (trap.test(108, [&] { return host.files().count() == 0; })) {
        trap.run(316, [&] { showMessage(host, QStringLiteral("No files added.")); });
        return finish();
    }
    if (trap.test(
            110, [&] { return Main::FolderExists(host.outputFolderText()) != true && !host.option2(); })) {
        trap.run(314, [&] {
            showMessage(host, QStringLiteral("Folder does not exist. Please select another folder."));
        });
        return finish();
    }

    QString quality;
    trap.run(112, [&] { quality = BatchFiles::QualityOptions(host.sliderValue()); });
    trap.run(128, [&] { host.setMousePointer(11); });
    QString temp;
    trap.run(129, [&] {
        temp = m_tempFolder();
        if (temp.isEmpty())
            throw RuntimeError(76);
    });
    std::optional<QLockFile> lock;
    if (!temp.isEmpty())
        lock.emplace(RunFiles::lock(temp));
    const bool ready = lock && trap.run(129, [&] { acquireRunLock(host, *lock); });

    int count = 0;
    if (ready) {
        RunFolder::prepare(trap, m_helpers, temp);
        // The run works from the list as it stands now: entries that are dragged to other
        // places meanwhile are each still converted once, and entries added later wait for
        // the next run.
        QStringList sources;
        trap.run(150, [&] {
            sources = host.files().entries();
            count = static_cast<int>(sources.size());
        });
        FileConversion road(host, trap, temp, quality);
        road.setHelperTimeLimit(m_helperTimeLimitMs);
        QString source;
        for (int i = 1; i <= count; ++i) {
            trap.run(152, [&] { source = Main::CleanPath(sources.at(i - 1)); });
            // Against the files of this run, so the bar reaches its end with the last of them
            // even when entries were added meanwhile.
            trap.run(154, [&] { host.setProgressValue(100.0 * i / count); });
            trap.run(156,
                [&] { host.setProgressText(QStringLiteral("Processing: ") + Main::FileNamePart(source)); });
            trap.run(158, [] { platform::pumpEvents(); });
            trap.run(160, [&] { host.setMousePointer(11); });
            const std::optional<RunReport::FileShortfall> shortfall = road.convert(source);
            trap.run(286, [&] {
                if (shortfall)
                    (shortfall->written == 0 ? m_filesWithoutOutput : m_filesMissingPages).append(*shortfall);
            });
        }
        RunFolder::clear(trap, temp);
        lock->unlock();
    } else {
        trap.run(150, [&] {
            for (int i = 1; i <= host.files().count(); ++i)
                m_filesWithoutOutput.append({ QDir::toNativeSeparators(host.files().text(i)), 0, 0,
                    QStringLiteral("the temporary folder cannot be used") });
        });
    }

    trap.run(302, [&] { host.setMousePointer(0); });
    trap.run(304, [&] { host.setProgressValue(0); });
    trap.run(306, [&] { host.setProgressText(QStringLiteral("Progress Bar")); });
    showDone(host, trap);
    finish();
}

void ConversionRun::showDone(RunHost &host, ErrorTrap &trap)
{
    trap.run(312, [&] { showMessage(host, RunReport::doneText(m_filesWithoutOutput, m_filesMissingPages)); });
}

FileConversion::FileConversion(RunHost &host, ErrorTrap &trap, const QString &folder, const QString &quality)
    : m_host(host)
    , m_trap(trap)
    , m_file(std::make_unique<FileContext>())
{
    m_file->tempFolder = folder;
    m_file->quality = quality;
}

FileConversion::~FileConversion() = default;

std::optional<RunReport::FileShortfall> FileConversion::convert(const QString &source)
{
    FileContext &file = *m_file;
    file.source = source;
    file.pageNumber = 1;
    file.pageCount = 0;
    file.splitPages = 0;
    file.pageReason.clear();
    file.fileReason.clear();
    convertFile(m_host, m_trap, file);
    return shortfall(file);
}

int FileConversion::written() const
{
    return m_file->pageNumber - 1;
}

std::optional<QString> FileConversion::outputBase(const RunHost &host, const QString &source)
{
    QString folder;
    if (host.option1())
        folder = host.outputFolderText();
    else if (host.option2())
        folder = Main::FolderPart(source);
    else
        return std::nullopt;
    const QString name = Main::StripExtension(Main::FileNamePart(source));
    return Main::CleanPath(folder + platform::separator() + name);
}

void FileConversion::convertFile(RunHost &host, ErrorTrap &trap, FileContext &file)
{
    const QString &temp = file.tempFolder;
    trap.run(178, [&] { Main::WriteTextFile(ProductTitle, RunFiles::marker(temp)); });
    const auto removeStalePages = [&] {
        const QString sourceCanonical = canonical(file.source);
        for (const QString &name : Main::ListFiles(temp, RunFiles::pagePattern())) {
            const QString page = RunFiles::inTemp(temp, name);
            if (canonical(page) != sourceCanonical) // a source in T is never taken for a page
                Main::RemoveFile(page);
        }
    };
    trap.run(180, removeStalePages);

    trap.run(190, [&] { file.tempCopy = tempCopyFor(temp, file.source); });
    QString copyFailure;
    trap.run(192, [&] { copyFailure = copySource(file.source, file.tempCopy); });
    if (!copyFailure.isEmpty()) {
        // Nothing to split or count: whatever lies under the copy's name is not this file.
        file.noteFileFailure(copyFailure);
        trap.run(284, [&] { Main::RemoveFile(file.tempCopy); });
        return;
    }
    trap.run(196, [&] {
        // With neither option chosen, the previous file's base stays.
        if (const std::optional<QString> base = outputBase(host, file.source))
            file.outputBase = *base;
    });

    const ScriptEnd split = runScript(
        trap, 204, RunFiles::splitBatch(temp), BatchFiles::splitScript(temp, file.tempCopy), temp);
    QStringList pages;
    if (split == ScriptEnd::Finished)
        trap.run(216, [&] { pages = Main::ListFiles(temp, RunFiles::pagePattern()); });
    else
        trap.run(216, removeStalePages); // a split that was given up may have left part of its pages
    if (split != ScriptEnd::Finished)
        file.noteFileFailure(unfinished(split, QStringLiteral("the split")));
    file.splitPages = static_cast<int>(pages.size());

    // The split stops at the first page whose data it cannot copy (old-style JPEG, a damaged
    // strip) and says nothing of the pages after it; the converter counts them from the file.
    countPages(trap, file);

    for (qsizetype j = 0; j < pages.size(); ++j) {
        convertPage(trap, file, pages[j], static_cast<int>(j + 1));
        trap.run(280, [&] { Main::RemoveFile(RunFiles::inTemp(temp, pages[j])); });
    }
    // The pages the split did not write come from the copy, each by its number, after the
    // pages it wrote: PageNumber goes on counting the BMP files without a gap.
    for (int page = file.splitPages + 1; page <= file.pageCount; ++page)
        convertPage(trap, file, QString(), page);
    trap.run(284, [&] { Main::RemoveFile(file.tempCopy); });
}

void FileConversion::countPages(ErrorTrap &trap, FileContext &file)
{
    const QString &temp = file.tempFolder;
    trap.run(217, [&] { Main::RemoveFile(RunFiles::pageCountOutput(temp)); });
    const ScriptEnd counted = runScript(
        trap, 219, RunFiles::convertBatch(temp), BatchFiles::countScript(temp, file.tempCopy), temp);
    trap.run(229, [&] {
        if (counted != ScriptEnd::Finished) {
            file.noteFileFailure(unfinished(counted, QStringLiteral("the page count")));
            return;
        }
        const std::optional<int> count
            = ConverterAnswers::pageCount(ConverterAnswers::read(RunFiles::pageCountOutput(temp)));
        if (count)
            file.pageCount = *count;
        else
            file.noteFileFailure(converterReason(file, file.tempCopy));
    });
}

void FileConversion::convertPage(ErrorTrap &trap, FileContext &file, const QString &pageName, int pageIndex)
{
    const QString &temp = file.tempFolder;
    const QString target = file.outputBase + QStringLiteral("_%1.bmp").arg(file.pageNumber);
    const auto take = [&](int step, const QString &result) {
        platform::OsError error = platform::osError(51);
        trap.run(step, [&] { error = deliver(result, target); });
        trap.run(step + 2, [&] { Main::RemoveFile(result); });
        trap.run(step + 4, [&] {
            if (!error.failed())
                ++file.pageNumber;
            else
                file.notePageFailure(
                    QStringLiteral("cannot write to %1: %2").arg(shownFolder(target), error.description));
        });
    };

    if (!pageName.isEmpty()) {
        const QString page = RunFiles::inTemp(temp, pageName);
        // The converter writes its BMP beside its input, named as the input without its last
        // extension. A BMP of that name left by an earlier run must not pass for this page's.
        const QString bmp = RunFiles::inTemp(temp, Main::StripExtension(pageName) + QStringLiteral(".bmp"));
        trap.run(222, [&] { Main::RemoveFile(bmp); });
        // tiffsplit drops the page's ICC profile; the copy's page of the same number has it.
        const ScriptEnd converted = runScript(trap, 224, RunFiles::convertBatch(temp),
            BatchFiles::convertScript(temp, file.quality, page, 0, file.tempCopy, pageIndex), temp);
        if (converted != ScriptEnd::Finished) {
            file.notePageFailure(unfinished(converted, QStringLiteral("the conversion")));
            return;
        }
        if (trap.test(244, [&] { return Main::FileCanOpen(bmp); }))
            return take(246, bmp);
    }

    // The same page of the whole copy: the split's page file may be damaged, or the split
    // never wrote one.
    QString fallbackBmp;
    trap.run(252, [&] {
        fallbackBmp = RunFiles::inTemp(
            temp, Main::StripExtension(Main::FileNamePart(file.tempCopy)) + QStringLiteral(".bmp"));
        Main::RemoveFile(fallbackBmp);
    });
    const ScriptEnd converted = runScript(trap, 256, RunFiles::convertBatch(temp),
        BatchFiles::convertScript(temp, file.quality, file.tempCopy, pageIndex), temp);
    if (converted != ScriptEnd::Finished) {
        file.notePageFailure(unfinished(converted, QStringLiteral("the conversion")));
        return;
    }
    if (trap.test(272, [&] { return Main::FileCanOpen(fallbackBmp); }))
        return take(274, fallbackBmp);
    trap.run(273, [&] { file.notePageFailure(converterReason(file, file.tempCopy)); });
}

// Writes the marker and the script, runs it and waits for it. Finished when the script ran
// to its end (the marker is gone); otherwise whatever it was for yields nothing.
FileConversion::ScriptEnd FileConversion::runScript(
    ErrorTrap &trap, int step, const QString &script, const QString &scriptText, const QString &tempFolder)
{
    // Once a stop is asked for, no helper starts: the road only tidies up.
    if (m_stop && m_stop->requested())
        return ScriptEnd::Interrupted;
    const QString marker = RunFiles::marker(tempFolder);
    trap.run(step, [&] { Main::WriteTextFile(ProductTitle, marker); });
    trap.run(step + 2, [&] { Main::WriteTextFile(scriptText, script); });
    int exitCode = 0;
    trap.run(step + 6, [&] {
        std::optional<int> style = 0;
        exitCode = Shell32::RunAndWait(script, style, tempFolder, m_helperTimeLimitMs, m_stop);
    });
    // RunAndWait returns only once the script has ended (or never started), so a marker
    // still there now will stay: waiting longer could only hang.
    bool finished = false;
    trap.run(step + 8, [&] { finished = !Main::FileExists(marker); });
    if (finished)
        return ScriptEnd::Finished;
    if (m_stop && m_stop->requested())
        return ScriptEnd::Interrupted;
    return exitCode == platform::ChildProcess::StillRunning ? ScriptEnd::Stopped : ScriptEnd::Failed;
}

QString FileConversion::unfinished(ScriptEnd end, const QString &task) const
{
    if (end == ScriptEnd::Interrupted)
        return QStringLiteral("%1 was interrupted").arg(task);
    if (end == ScriptEnd::Stopped)
        return QStringLiteral("%1 took longer than %2 s and was stopped")
            .arg(task, QString::number(m_helperTimeLimitMs / 1000.0));
    return QStringLiteral("%1 could not be run").arg(task);
}

// The converter's reason for its last refusal, from the error file its script wrote.
QString FileConversion::converterReason(const FileContext &file, const QString &input) const
{
    const QString why
        = ConverterAnswers::reason(ConverterAnswers::read(RunFiles::converterErrors(file.tempFolder)), input,
            Main::FileNamePart(file.source));
    return why.isEmpty() ? QStringLiteral("the converter wrote no BMP") : why;
}

std::optional<RunReport::FileShortfall> FileConversion::shortfall(const FileContext &file)
{
    const int written = file.pageNumber - 1;
    const int pages = std::max(file.pageCount, file.splitPages);
    if (written > 0 && written >= pages)
        return std::nullopt;
    QString reason = file.pageReason.isEmpty() ? file.fileReason : file.pageReason;
    if (reason.isEmpty())
        reason = QStringLiteral("no page could be read");
    return RunReport::FileShortfall { QDir::toNativeSeparators(file.source), written, pages, reason };
}
