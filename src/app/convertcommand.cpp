// SPDX-License-Identifier: MIT
#include "convertcommand.h"

#include "consolehost.h"
#include "core/addfolder/folderfiles.h"
#include "core/batch/batchrun.h"
#include "core/conversion/helpers.h"
#include "core/filelist/listappender.h"
#include "core/main/fileutils.h"
#include "platform/console.h"
#include "platform/interrupt.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

namespace ConvertCommand {
namespace {

// How often the status line is redrawn while no file ends, for its rate and time left.
constexpr int StatusIntervalMs = 500;

// "1:05" or "2:03:04".
QString duration(qint64 seconds)
{
    // Minutes get a leading zero only when hours are shown. For example, 3725 seconds gives h=1,
    // m=2, s=5, so "1:02:05"; 65 seconds gives "1:05".
    const qint64 h = seconds / 3600;
    const qint64 m = seconds / 60 % 60;
    const qint64 s = seconds % 60;
    const QString minutesAndSeconds
        = QStringLiteral("%1:%2")
              .arg(h > 0 ? QStringLiteral("%1").arg(m, 2, 10, QLatin1Char('0')) : QString::number(m))
              .arg(s, 2, 10, QLatin1Char('0'));
    return h > 0 ? QStringLiteral("%1:%2").arg(h).arg(minutesAndSeconds) : minutesAndSeconds;
}

// The status line: files done of all, BMP files written, pages per second, time left.
QString progressLine(const BatchRun &run, qint64 elapsedMs)
{
    const int done = run.filesDone();
    const int all = run.fileCount();
    const double seconds = static_cast<double>(elapsedMs) / 1000.0;
    QString line = QStringLiteral("%1/%2 files, %3 BMP files").arg(done).arg(all).arg(run.bmpFilesWritten());
    // The rate waits for a full second, so the first moments do not show a rate from a near-zero
    // time.
    if (seconds >= 1.0)
        line += QStringLiteral(", %1 pages/s").arg(run.bmpFilesWritten() / seconds, 0, 'f', 1);
    if (done > 0 && done < all) {
        // The average time per finished file times the files left, rounded to whole seconds: 20 s
        // with 4 of 10 done gives 20/4*6 = 30, so "0:30 left". This is only shown while some but
        // not all files are done, which also avoids dividing by zero.
        const auto left = static_cast<qint64>(seconds / done * (all - done) + 0.5);
        line += QStringLiteral(", %1 left").arg(duration(left));
    }
    return line;
}

// The files, BMP files and lists of the window's final box, every file named.
void printSummary(ErrorConsole &console, const BatchRun &run, bool quiet, qint64 elapsedMs)
{
    const QList<RunReport::FileShortfall> withoutOutput = run.filesWithoutOutput();
    const QList<RunReport::FileShortfall> missingPages = run.filesMissingPages();
    const bool allWell = !run.stopped() && withoutOutput.isEmpty() && missingPages.isEmpty();
    // Quiet mode drops this line only when the run was not stopped and no file fell short.
    if (!quiet || !allWell) {
        // Files done minus those that gave nothing or lost pages: 10 done, 1 without output and 2
        // missing pages leave 7 converted.
        const qsizetype converted = run.filesDone() - withoutOutput.size() - missingPages.size();
        QString line = QStringLiteral("wrenfield: %1%2 of %3 files converted, %4 BMP files written in %5")
                           .arg(run.stopped() ? QStringLiteral("interrupted: ") : QString())
                           .arg(converted)
                           .arg(run.fileCount())
                           .arg(run.bmpFilesWritten())
                           .arg(duration((elapsedMs + 500) / 1000));
        // Only a stopped run leaves files that were not started.
        if (const int notStarted = run.fileCount() - run.filesDone(); notStarted > 0)
            line += QStringLiteral("; %1 not started").arg(notStarted);
        console.writeLines(line + QLatin1Char('.'));
    }
    if (!withoutOutput.isEmpty()) {
        QString text = QLatin1Char('\n') + RunReport::withoutOutputHeading(withoutOutput.size());
        for (const RunReport::FileShortfall &file : withoutOutput)
            text += QLatin1Char('\n') + RunReport::withoutOutputLine(file);
        console.writeLines(text);
    }
    if (!missingPages.isEmpty()) {
        QString text = QLatin1Char('\n') + RunReport::missingPagesHeading(missingPages.size());
        for (const RunReport::FileShortfall &file : missingPages)
            text += QLatin1Char('\n') + RunReport::missingPagesLine(file);
        console.writeLines(text);
    }
}

int defaultJobs()
{
    // Keeps the default between 1 and MaxJobs whatever count the machine reports.
    return std::clamp(QThread::idealThreadCount(), 1, CommandLine::MaxJobs);
}

// Runs the batch to its end with the status line kept up to date.
void convertWithProgress(BatchRun &run, int jobs, ErrorConsole &console, const QElapsedTimer &clock)
{
    QTimer ticker;
    // Starting one interval in the past lets the first file's end redraw at once.
    qint64 shownAt = -StatusIntervalMs;
    const auto showProgress = [&] {
        shownAt = clock.elapsed();
        console.setStatus(progressLine(run, shownAt));
    };
    QObject::connect(&ticker, &QTimer::timeout, &run, showProgress);
    // Small files end hundreds a second: a terminal need not redraw for each.
    QObject::connect(&run, &BatchRun::fileDone, &run, [&] {
        // Throttles redraws on file ends to one per 100 ms (a fifth of the interval); the ticker
        // still redraws every 500 ms in between.
        if (clock.elapsed() - shownAt >= StatusIntervalMs / 5)
            showProgress();
    });
    // The batch's end stops the event loop, so exec returns.
    QObject::connect(&run, &BatchRun::finished, QCoreApplication::instance(), &QCoreApplication::quit);
    ticker.start(StatusIntervalMs);
    run.start(jobs);
    // Draws the status once before the loop, so it shows before the first tick or file end.
    showProgress();
    QCoreApplication::exec();
    // Clearing the status first means the summary is not followed by a stale status line.
    console.clearStatus();
}

} // namespace

int run(const CommandLine::Request &request, char *programPath)
{
    const CommandLine::ConvertOptions &options = request.convert;
    // Qt is given no arguments: they are ours (see main).
    int qtArgc = 1;
    char *qtArgv[] = { programPath, nullptr };
    QCoreApplication app(qtArgc, qtArgv);
    QElapsedTimer clock;
    clock.start();

    // The status line is kept only when it is not quiet and error output is a terminal.
    ErrorConsole console(!options.quiet && platform::errorOutputIsTerminal());
    ConsoleHost host(options, console);
    Helpers::ResourceHelperSource helpers;
    BatchRun run(helpers, host);
    bool interrupted = false;
    platform::InterruptWatcher interrupts;
    // An interrupt during the folder scan only sets the flag, which is checked after the scan.
    // During the conversion it stops the run.
    QObject::connect(&interrupts, &platform::InterruptWatcher::interrupted, &run, [&] {
        interrupted = true;
        run.stop();
    });

    // The window's refusal, before a long scan.
    if (!options.besideSource && Main::FolderExists(options.outputFolder) != true) {
        console.writeLines(
            QStringLiteral("wrenfield: %1: Folder does not exist. Please select another folder.")
                .arg(QDir::toNativeSeparators(options.outputFolder)));
        return Misuse;
    }
    {
        // The appender lives only inside this block, so it is gone before the list is counted.
        ListAppender out(host.list());
        AddFolder::addDroppedPaths(
            request.paths, AddFolder::patternForExtension(options.extension), out, host);
    }
    if (interrupted) {
        console.writeLines(QStringLiteral("wrenfield: interrupted before any file was converted."));
        // Gives 130 without converting anything, even when files were already added.
        return Interrupted;
    }
    if (host.list().count() == 0) {
        if (!options.quiet)
            console.writeLines(QStringLiteral("wrenfield: No files added."));
        // An empty list is not an error: the exit code is 0.
        return AllConverted;
    }

    // A jobs value of 0 means one job per core.
    convertWithProgress(run, options.jobs > 0 ? options.jobs : defaultJobs(), console, clock);
    printSummary(console, run, options.quiet, clock.elapsed());
    // A stopped run reports 130 even when some files also fell short.
    if (run.stopped())
        return Interrupted;
    return run.filesWithoutOutput().isEmpty() && run.filesMissingPages().isEmpty() ? AllConverted
                                                                                   : SomeFellShort;
}

} // namespace ConvertCommand
