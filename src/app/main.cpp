// SPDX-License-Identifier: MIT
#include "commandline.h"
#include "convertcommand.h"
#include "core/conversion/helpers.h"
#include "core/main/settingsstore.h"
#include "form1.h"
#include "platform/environment.h"
#include "platform/qt/qtprompts.h"
#include "platform/qt/qtshell.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <cstdio>

int main(int argc, char **argv)
{
    // The command line is ours alone and is read before anything of the window system starts,
    // so --help, --version and a misspelt option answer without a display. Qt is given no
    // arguments: it would take its own options (-style, -platform, ...) out of them, also
    // after "--", where they are file names. Qt's settings come from its QT_* variables.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QFile::decodeName(argv[i]));
    const CommandLine::Request request = CommandLine::parse(arguments, QDir::currentPath());
    // Without a window, and so without a display: no QApplication is made on this road.
    if (request.action == CommandLine::Action::Convert)
        return ConvertCommand::run(request, argv[0]);
    if (request.action != CommandLine::Action::Run) {
        std::fputs(request.output.toLocal8Bit().constData(),
            request.action == CommandLine::Action::Misuse ? stderr : stdout);
        return request.exitCode();
    }

    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    QApplication::setApplicationName(QStringLiteral("Wrenfield"));
    QApplication::setOrganizationName(QStringLiteral("Kestrova"));
    // Lets the desktop match the window with its menu entry and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral(WRENFIELD_APP_ID));

    platform::QtPrompts prompts;
    platform::QtShell shell;
    const std::unique_ptr<SettingsStore> settings = SettingsStore::openUserStore();
    Helpers::ResourceHelperSource helpers;
    Form1 window(Form1Services { prompts, shell, *settings, helpers, platform::programFolder(), {} });
    prompts.setOwner(&window);
    window.show();
    // After Form_Load, as a drop on the list: the paths are added once the event loop runs.
    window.addPathsAsDropped(request.paths);
    return QApplication::exec();
}
