// SPDX-License-Identifier: MIT
// Times the file list's heavy roads through the real window code, headless: "Add All TIFF
// File(s) In Folder" over a folder tree (the scan, the listing and the filling of the list),
// then reading every entry as a run does, then "Clear List", then dropping every file found
// on the list as a file manager would. Settings are private to this process.
//
//   listbench <folder> <extension>
// prints: entries add-seconds read-seconds clear-seconds drop-seconds
#include "core/conversion/helpers.h"
#include "core/filelist/filelist.h"
#include "core/main/fileutils.h"
#include "core/main/settingsstore.h"
#include "form1.h"
#include "platform/prompts.h"
#include "platform/shell.h"

#include <QApplication>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QUrl>
#include <cstdio>

namespace {

// Answers the extension box and the folder picker; counts every other message.
class ScriptedPrompts final : public platform::Prompts
{
public:
    QString extension;
    QString folder;
    QStringList messages;
    platform::Answer messageBox(
        const QString &text, platform::Buttons, platform::Icon, const QString &) override
    {
        messages.append(text);
        return platform::Answer::Ok;
    }
    QString inputBox(const QString &, const QString &, const QString &) override { return extension; }
    platform::OpenFilesResult openFiles(const QString &, const QString &) override { return {}; }
    QString browseForFolder(const QString &, const QString &) override { return folder; }
};

class NoShell final : public platform::Shell
{
public:
    bool openFolder(const QString &) override { return false; }
    bool openAddress(const QString &) override { return false; }
};

double seconds(const QElapsedTimer &timer)
{
    return static_cast<double>(timer.nsecsElapsed()) / 1e9;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    if (args.size() != 3) {
        std::fputs("usage: listbench <folder> <extension>\n", stderr);
        return 2;
    }
    QTemporaryDir scratch;
    auto settings = SettingsStore::openFile(scratch.filePath(QStringLiteral("Wrenfield.conf")));
    ScriptedPrompts prompts;
    prompts.folder = args[1];
    prompts.extension = args[2];
    NoShell shell;
    Helpers::ResourceHelperSource helpers;
    Form1 form(Form1Services {
        prompts, shell, *settings, helpers, scratch.filePath(QStringLiteral("program")), {} });
    form.show();
    QApplication::processEvents();

    // The list is shown and laid out at the end, as a user would see it.
    QElapsedTimer timer;
    timer.start();
    form.PushButton3->click();
    QApplication::processEvents();
    const double add = seconds(timer);
    const int entries = form.fileList().count();

    // As a run reads the list: the snapshot at its start, then every entry's cleaned path.
    timer.restart();
    const QStringList sources = form.fileList().entries();
    qsizetype characters = 0;
    for (const QString &source : sources)
        characters += Main::CleanPath(source).size();
    const double read = seconds(timer);

    timer.restart();
    form.PushButton4->click();
    QApplication::processEvents();
    const double clear = seconds(timer);

    const bool cleared = form.fileList().count() == 0;

    // The same files dropped on the list, one URL each, from the drop to the list shown.
    QMimeData data;
    QList<QUrl> urls;
    urls.reserve(sources.size());
    for (const QString &source : sources)
        urls.append(QUrl::fromLocalFile(source));
    data.setUrls(urls);
    QWidget *viewport = form.ListView1->viewport();
    const QPoint at = viewport->rect().center();
    timer.restart();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &enter);
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &drop);
    while (form.fileList().count() < sources.size())
        QApplication::processEvents();
    QApplication::processEvents();
    const double dropped = seconds(timer);

    std::printf("%d %.6f %.6f %.6f %.6f\n", entries, add, read, clear, dropped);
    if (!prompts.messages.isEmpty() || characters == 0 || !cleared || form.fileList().entries() != sources) {
        std::fprintf(
            stderr, "listbench: unexpected end: %s\n", qPrintable(prompts.messages.join(QLatin1Char('|'))));
        return 1;
    }
    return 0;
}
