// SPDX-License-Identifier: MIT
#pragma once

#include "commandline.h"
#include "core/conversion/conversionrun.h"
#include "core/filelist/pathlist.h"
#include "platform/prompts.h"

#include <QMutex>
#include <QString>

// Error output shared by the threads of a conversion without a window. On a terminal it may
// keep one status line at its foot, rewritten in place; every other line is written above it.
class ErrorConsole
{
public:
    // withStatus: keep a status line (only when error output is a terminal).
    explicit ErrorConsole(bool withStatus);

    // Writes text as whole lines, above the status line.
    void writeLines(const QString &text);
    // Shows status as the status line, in place of the one before.
    void setStatus(const QString &status);
    // Takes the status line away.
    void clearStatus();

private:
    void write(const QString &text);
    void eraseStatus();

    QMutex m_mutex;
    bool m_withStatus;
    qsizetype m_statusLength = 0; // what stands on the terminal's last line now
    QString m_status;
};

// The host of a conversion without a window: the command line's options stand for the window's
// controls, error output for its message boxes. It reads and writes no setting. It does not
// change while the run lasts, so the run's jobs may ask it from their threads.
class ConsoleHost final : public RunHost, public platform::Prompts
{
public:
    ConsoleHost(const CommandLine::ConvertOptions &options, ErrorConsole &console);

    // The list the command line's paths fill.
    PathList &list() { return m_files; }

    // RunHost
    const FileList &files() const override { return m_files; }
    bool option1() const override { return !m_options.besideSource; }
    bool option2() const override { return m_options.besideSource; }
    QString outputFolderText() const override { return m_options.outputFolder; }
    int sliderValue() const override { return m_options.quality; }
    // The batch tells its progress by its own status line: the window's bar, text and
    // pointer have nothing to stand for.
    void setProgressValue(double) override { }
    void setProgressText(const QString &) override { }
    void setMousePointer(int) override { }
    platform::Prompts &prompts() override { return *this; }
    QString applicationTitle() const override;

    // Prompts: messages go to error output; nothing can be asked, so every question is
    // answered as by a user who closes it.
    platform::Answer messageBox(
        const QString &text, platform::Buttons buttons, platform::Icon icon, const QString &title) override;
    QString inputBox(const QString &, const QString &, const QString &) override { return {}; }
    platform::OpenFilesResult openFiles(const QString &, const QString &) override { return {}; }
    QString browseForFolder(const QString &, const QString &) override { return {}; }

private:
    CommandLine::ConvertOptions m_options;
    ErrorConsole &m_console;
    PathList m_files;
};
