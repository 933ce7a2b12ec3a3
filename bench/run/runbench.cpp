// SPDX-License-Identifier: MIT
// Times a whole conversion run through the real window code, headless: the files named on
// the command line are put in the list and "Start Converting" is clicked once. Settings and
// the temporary folder are private to this process.
//
//   runbench <output folder> <slider 0-100> <file>...
// prints: files pages seconds
#include "core/conversion/helpers.h"
#include "core/filelist/filelist.h"
#include "core/main/settingsstore.h"
#include "form1.h"
#include "platform/prompts.h"
#include "platform/shell.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>
#include <QTemporaryDir>
#include <cstdio>

namespace {

// Records each message-box text and answers Ok; the other prompts return empty values, so the
// headless run never waits for input.
class SilentPrompts final : public platform::Prompts
{
public:
    QStringList messages;
    platform::Answer messageBox(
        const QString &text, platform::Buttons, platform::Icon, const QString &) override
    {
        messages.append(text);
        return platform::Answer::Ok;
    }
    QString inputBox(const QString &, const QString &, const QString &) override { return {}; }
    platform::OpenFilesResult openFiles(const QString &, const QString &) override { return {}; }
    QString browseForFolder(const QString &, const QString &) override { return {}; }
};

// Refuses every shell request by returning false, so the run opens no folder or address.
class NoShell final : public platform::Shell
{
public:
    bool openFolder(const QString &) override { return false; }
    bool openAddress(const QString &) override { return false; }
};

} // namespace

int main(int argc, char **argv)
{
    // Set before QApplication is built, so no display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    if (args.size() < 4) {
        std::fputs("usage: runbench <output folder> <slider 0-100> <file>...\n", stderr);
        return 2;
    }
    // Owns the settings file, the temporary folder and the program path, all removed with the
    // object at exit.
    QTemporaryDir scratch;
    const QString temp = scratch.filePath(QStringLiteral("T"));
    QDir().mkpath(temp);
    // Restricts the temporary folder to its owner.
    QFile::setPermissions(temp, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    auto settings = SettingsStore::openFile(scratch.filePath(QStringLiteral("Wrenfield.conf")));
    SilentPrompts prompts;
    NoShell shell;
    Helpers::ResourceHelperSource helpers;
    Form1 form(Form1Services {
        prompts, shell, *settings, helpers, scratch.filePath(QStringLiteral("program")), {} });
    // The run uses this private folder instead of the system's temporary folder.
    form.conversionRun().setTempFolderProvider([temp] { return temp; });
    form.Option1->click();
    // Absolute path with a trailing '/', so a relative output folder does not depend on the
    // working directory.
    form.Text1->setText(QDir(args[1]).absolutePath() + QLatin1Char('/'));
    // toInt gives 0 for a non-numeric slider argument.
    form.Slider1->setValue(args[2].toInt());
    for (qsizetype i = 3; i < args.size(); ++i)
        form.fileList().add(QFileInfo(args[i]).absoluteFilePath());

    QElapsedTimer timer;
    timer.start();
    // Timed from the call to its return; no event loop runs around it.
    form.PushButton2_Click();
    const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;

    // Pages are counted as .bmp files in the output folder, including any that were there before
    // the run.
    const qsizetype pages = QDir(args[1]).entryList({ QStringLiteral("*.bmp") }, QDir::Files).size();
    std::printf(
        "%lld %lld %.6f\n", static_cast<long long>(args.size() - 3), static_cast<long long>(pages), seconds);
    // Success means exactly one message, "Done."; otherwise every message is printed joined by '|'
    // and the exit code is 1, after the timing line has already been printed.
    if (prompts.messages.size() != 1 || prompts.messages[0] != QStringLiteral("Done.")) {
        std::fprintf(stderr, "runbench: the run ended with: %s\n",
            qPrintable(prompts.messages.join(QLatin1Char('|'))));
        return 1;
    }
    return 0;
}
