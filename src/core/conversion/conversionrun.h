// SPDX-License-Identifier: MIT
#pragma once

#include "core/conversion/runreport.h"

#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class ErrorTrap;
class FileList;
namespace platform {
class Prompts;
class StopRequest;
} // namespace platform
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

// The location literal of the run's error reports. A batch takes the same numbered steps.
inline constexpr char16_t RunLocation[] = u"in Plover2021/08/31.Form1.PushButton2_Click ";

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
    void showDone(RunHost &host, ErrorTrap &trap);

    Helpers::HelperSource &m_helpers;
    std::function<QString()> m_tempFolder;
    int m_helperTimeLimitMs = 10 * 60 * 1000;
    bool m_runBusy = false;
    QList<RunReport::FileShortfall> m_filesWithoutOutput;
    QList<RunReport::FileShortfall> m_filesMissingPages;
};

// The road of one source file through a run's folder (steps 178 to 284): the copy, the split,
// the page count, each page's conversion (from the split's page file, else from the copy),
// delivery under the numbered output name, and what fell short and why. The folder holds the
// helpers and the run's fixed names, so one road at a time may use it: the window's run takes
// its files down one road in T, a batch has one road per job folder.
class FileConversion
{
public:
    // folder is a run folder made ready by RunFolder::prepare; quality the converter's colour
    // option. host says where the BMP files go; trap reports the failed steps.
    FileConversion(RunHost &host, ErrorTrap &trap, const QString &folder, const QString &quality);
    ~FileConversion();
    FileConversion(const FileConversion &) = delete;
    FileConversion &operator=(const FileConversion &) = delete;

    // How long one helper may run before it is ended and its file or page given up.
    void setHelperTimeLimit(int milliseconds) { m_helperTimeLimitMs = milliseconds; }
    // Once stop is requested, the running helper is ended, none is started, and the file in
    // hand is tidied away with what it has delivered so far.
    void setStopRequest(const platform::StopRequest *stop) { m_stop = stop; }

    // Converts source (a cleaned path) into its BMP files. Returns what fell short: nothing
    // when the file gave as many BMP files as it has pages.
    std::optional<RunReport::FileShortfall> convert(const QString &source);
    // The BMP files the last convert() delivered.
    int written() const;

    // Where the BMP files of source go, by the host's options, as a path without the "_N.bmp"
    // of each page; nothing when neither option is chosen.
    static std::optional<QString> outputBase(const RunHost &host, const QString &source);

private:
    struct FileContext;
    // How a script ended.
    enum class ScriptEnd {
        Finished, // it ran to its end
        Failed, // it could not be started, or ended before its last line
        Stopped, // it ran past the time limit and was ended
        Interrupted, // a stop was requested: it was ended, or never started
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
    static std::optional<RunReport::FileShortfall> shortfall(const FileContext &file);

    RunHost &m_host;
    ErrorTrap &m_trap;
    std::unique_ptr<FileContext> m_file;
    int m_helperTimeLimitMs = 10 * 60 * 1000;
    const platform::StopRequest *m_stop = nullptr;
};
