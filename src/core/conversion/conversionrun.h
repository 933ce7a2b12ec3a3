// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>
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
// two-line scripts in the temporary folder.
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
    // The entries of the last run that produced no BMP at all.
    const QStringList &filesWithoutOutput() const { return m_filesWithoutOutput; }

private:
    struct FileContext;
    void convertFile(RunHost &host, ErrorTrap &trap, FileContext &file);
    bool convertPage(ErrorTrap &trap, FileContext &file, const QString &pageName, int pageIndex);
    bool runScript(ErrorTrap &trap, int step, const QString &script, const QString &scriptText,
        const QString &tempFolder);
    void showDone(RunHost &host, ErrorTrap &trap);

    Helpers::HelperSource &m_helpers;
    std::function<QString()> m_tempFolder;
    int m_helperTimeLimitMs = 10 * 60 * 1000;
    bool m_runBusy = false;
    QStringList m_filesWithoutOutput;
};
