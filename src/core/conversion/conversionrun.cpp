// SPDX-License-Identifier: MIT
#include "core/conversion/conversionrun.h"

#include "core/conversion/batchfiles.h"
#include "core/conversion/converteranswers.h"
#include "core/conversion/helpers.h"
#include "core/conversion/runfiles.h"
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

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QLockFile>
#include <QTimer>
#include <optional>

namespace {

const QString Location = QStringLiteral("in Plover2021/08/31.Form1.PushButton2_Click ");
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

struct ConversionRun::FileContext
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
    ErrorTrap trap(host.prompts(), Location);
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

    FileContext file;
    trap.run(112, [&] { file.quality = BatchFiles::QualityOptions(host.sliderValue()); });
    trap.run(128, [&] { host.setMousePointer(11); });
    trap.run(129, [&] {
        file.tempFolder = m_tempFolder();
        if (file.tempFolder.isEmpty())
            throw RuntimeError(76);
    });
    const QString &temp = file.tempFolder;
    std::optional<QLockFile> lock;
    if (!temp.isEmpty())
        lock.emplace(RunFiles::lock(temp));
    const bool ready = lock && trap.run(129, [&] { acquireRunLock(host, *lock); });

    int count = 0;
    if (ready) {
        int step = 130;
        for (const Helpers::HelperFile &helper : Helpers::Table) {
            QByteArray bytes;
            // Without its bytes a helper is left as it is: the run then yields what it yields,
            // rather than a helper emptied on purpose.
            if (trap.run(step, [&] { bytes = m_helpers.load(helper); })) {
                const QString path = RunFiles::helper(temp, helper.fileName);
                trap.run(step + 2, [&] { Helpers::DeployHelper(bytes, path); });
            }
            step += 4;
        }
        // Scripts and answers left by a run that was ended mid-way: each is written afresh
        // before use, but never through whatever now stands under its name.
        trap.run(149, [&] {
            for (const QString &stale :
                { RunFiles::splitBatch(temp), RunFiles::convertBatch(temp), RunFiles::marker(temp),
                    RunFiles::pageCountOutput(temp), RunFiles::converterErrors(temp) })
                Main::RemoveFile(stale);
        });
        // The run works from the list as it stands now: entries that are dragged to other
        // places meanwhile are each still converted once, and entries added later wait for
        // the next run.
        QStringList sources;
        trap.run(150, [&] {
            sources = host.files().entries();
            count = static_cast<int>(sources.size());
        });
        for (int i = 1; i <= count; ++i) {
            trap.run(152, [&] { file.source = Main::CleanPath(sources.at(i - 1)); });
            // Against the files of this run, so the bar reaches its end with the last of them
            // even when entries were added meanwhile.
            trap.run(154, [&] { host.setProgressValue(100.0 * i / count); });
            trap.run(156, [&] {
                host.setProgressText(QStringLiteral("Processing: ") + Main::FileNamePart(file.source));
            });
            trap.run(158, [] { platform::pumpEvents(); });
            trap.run(160, [&] { host.setMousePointer(11); });
            file.pageNumber = 1;
            file.pageCount = 0;
            file.splitPages = 0;
            file.pageReason.clear();
            file.fileReason.clear();
            convertFile(host, trap, file);
            trap.run(286, [&] { noteShortfall(file); });
        }

        int cleanStep = 288;
        for (const Helpers::HelperFile &helper : Helpers::Table) {
            trap.run(cleanStep, [&] { Main::RemoveFile(RunFiles::helper(temp, helper.fileName)); });
            cleanStep += 2;
        }
        trap.run(298, [&] { Main::RemoveFile(RunFiles::convertBatch(temp)); });
        trap.run(300, [&] { Main::RemoveFile(RunFiles::splitBatch(temp)); });
        trap.run(301, [&] {
            for (const QString &answer :
                { RunFiles::marker(temp), RunFiles::pageCountOutput(temp), RunFiles::converterErrors(temp) })
                Main::RemoveFile(answer);
        });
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

void ConversionRun::convertFile(RunHost &host, ErrorTrap &trap, FileContext &file)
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
        QString folder;
        if (host.option1())
            folder = host.outputFolderText();
        else if (host.option2())
            folder = Main::FolderPart(file.source);
        else
            return; // neither option: the previous file's base stays
        const QString name = Main::StripExtension(Main::FileNamePart(file.source));
        file.outputBase = Main::CleanPath(folder + platform::separator() + name);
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

void ConversionRun::countPages(ErrorTrap &trap, FileContext &file)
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

void ConversionRun::convertPage(ErrorTrap &trap, FileContext &file, const QString &pageName, int pageIndex)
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
ConversionRun::ScriptEnd ConversionRun::runScript(
    ErrorTrap &trap, int step, const QString &script, const QString &scriptText, const QString &tempFolder)
{
    const QString marker = RunFiles::marker(tempFolder);
    trap.run(step, [&] { Main::WriteTextFile(ProductTitle, marker); });
    trap.run(step + 2, [&] { Main::WriteTextFile(scriptText, script); });
    int exitCode = 0;
    trap.run(step + 6, [&] {
        std::optional<int> style = 0;
        exitCode = Shell32::RunAndWait(script, style, tempFolder, m_helperTimeLimitMs);
    });
    // RunAndWait returns only once the script has ended (or never started), so a marker
    // still there now will stay: waiting longer could only hang.
    bool finished = false;
    trap.run(step + 8, [&] { finished = !Main::FileExists(marker); });
    if (finished)
        return ScriptEnd::Finished;
    return exitCode == platform::ChildProcess::StillRunning ? ScriptEnd::Stopped : ScriptEnd::Failed;
}

QString ConversionRun::unfinished(ScriptEnd end, const QString &task) const
{
    if (end == ScriptEnd::Stopped)
        return QStringLiteral("%1 took longer than %2 s and was stopped")
            .arg(task, QString::number(m_helperTimeLimitMs / 1000.0));
    return QStringLiteral("%1 could not be run").arg(task);
}

// The converter's reason for its last refusal, from the error file its script wrote.
QString ConversionRun::converterReason(const FileContext &file, const QString &input) const
{
    const QString why
        = ConverterAnswers::reason(ConverterAnswers::read(RunFiles::converterErrors(file.tempFolder)), input,
            Main::FileNamePart(file.source));
    return why.isEmpty() ? QStringLiteral("the converter wrote no BMP") : why;
}

void ConversionRun::noteShortfall(const FileContext &file)
{
    const int written = file.pageNumber - 1;
    const int pages = std::max(file.pageCount, file.splitPages);
    if (written > 0 && written >= pages)
        return;
    QString reason = file.pageReason.isEmpty() ? file.fileReason : file.pageReason;
    if (reason.isEmpty())
        reason = QStringLiteral("no page could be read");
    RunReport::FileShortfall shortfall { QDir::toNativeSeparators(file.source), written, pages, reason };
    if (written == 0)
        m_filesWithoutOutput.append(shortfall);
    else
        m_filesMissingPages.append(shortfall);
}

void ConversionRun::showDone(RunHost &host, ErrorTrap &trap)
{
    trap.run(312, [&] { showMessage(host, RunReport::doneText(m_filesWithoutOutput, m_filesMissingPages)); });
}
