// SPDX-License-Identifier: MIT
#pragma once

#include "core/conversion/runreport.h"

#include <QList>
#include <QString>
#include <functional>

class ErrorTrap;
class FileList;
namespace platform {
class Prompts;
}
namespace Helpers {
class HelperSource;
}

// What the conversion run reads from and shows in the main window.
class RunHost
{
public:
    virtual ~RunHost() = default;

    // The source files; the run takes them as they stand when it starts.
    virtual const FileList &files() const = 0;
    // "Save results to this folder:" is selected.
    virtual bool option1() const = 0;
    // "Save results in folder of original file" is selected.
    virtual bool option2() const = 0;
    // The output folder as typed.
    virtual QString outputFolderText() const = 0;
    // The quality slider's position, 0 to 100.
    virtual int sliderValue() const = 0;
    // The progress bar's value (0 to 100) and text.
    virtual void setProgressValue(double value) = 0;
    virtual void setProgressText(const QString &text) = 0;
    // The window's mouse pointer: 0 default, 11 hourglass.
    virtual void setMousePointer(int pointer) = 0;
    // Where the run's messages go.
    virtual platform::Prompts &prompts() = 0;
    // The title of the run's message boxes.
    virtual QString applicationTitle() const = 0;
};

// The "Start Converting" run: every entry of the list becomes one BMP per page, named after
// its source with "_" and the page number, through tiffsplit and our converter started by
// two-line scripts in the temporary folder. The converter counts each file's pages, so that
// pages the split gives up on are converted from the file itself, and the final box names
// every file that gave fewer BMP files than it has pages, with the reason.
class ConversionRun
{
public:
    explicit ConversionRun(Helpers::HelperSource &helpers);

    // Replaces how the run finds its temporary folder (tests give each run its own).
    void setTempFolderProvider(std::function<QString()> provider) { m_tempFolder = std::move(provider); }
    // How long one helper may run before it is ended and its file or page given up.
    void setHelperTimeLimit(int milliseconds) { m_helperTimeLimitMs = milliseconds; }

    // Runs the conversion over host's list. Returns at once while a run is under way.
    void PushButton2_Click(RunHost &host);

    // True from the start of a run to its end.
    bool RunBusy() const { return m_runBusy; }
    // The entries of the last run that produced no BMP at all, with the reason.
    const QList<RunReport::FileShortfall> &filesWithoutOutput() const { return m_filesWithoutOutput; }
    // The entries of the last run that gave some BMP files but fewer than their pages.
    const QList<RunReport::FileShortfall> &filesMissingPages() const { return m_filesMissingPages; }

private:
    struct FileContext;
    // How a script ended.
    enum class ScriptEnd {
        Finished, // it ran to its end
        Failed, // it could not be started, or ended before its last line
        Stopped, // it ran past the time limit and was ended
    };
    void convertFile(RunHost &host, ErrorTrap &trap, FileContext &file);
    void countPages(ErrorTrap &trap, FileContext &file);
    // Converts page pageIndex: from the split's page file pageName when there is one, and
    // from the copy when there is none or the converter refuses it.
    void convertPage(ErrorTrap &trap, FileContext &file, const QString &pageName, int pageIndex);
    ScriptEnd runScript(ErrorTrap &trap, int step, const QString &script, const QString &scriptText,
        const QString &tempFolder);
    QString unfinished(ScriptEnd end, const QString &task) const;
    QString converterReason(const FileContext &file, const QString &input) const;
    void noteShortfall(const FileContext &file);
    void showDone(RunHost &host, ErrorTrap &trap);

    Helpers::HelperSource &m_helpers;
    std::function<QString()> m_tempFolder;
    int m_helperTimeLimitMs = 10 * 60 * 1000;
    bool m_runBusy = false;
    QList<RunReport::FileShortfall> m_filesWithoutOutput;
    QList<RunReport::FileShortfall> m_filesMissingPages;
};
