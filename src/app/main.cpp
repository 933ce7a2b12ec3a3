// SPDX-License-Identifier: MIT
#include "core/conversion/helpers.h"
#include "core/main/settingsstore.h"
#include "form1.h"
#include "platform/environment.h"
#include "platform/qt/qtprompts.h"
#include "platform/qt/qtshell.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Wrenfield"));
    QApplication::setOrganizationName(QStringLiteral("Kestrova"));

    platform::QtPrompts prompts;
    platform::QtShell shell;
    const std::unique_ptr<SettingsStore> settings = SettingsStore::openUserStore();
    Helpers::ResourceHelperSource helpers;
    Form1 window(Form1Services { prompts, shell, *settings, helpers, platform::programFolder(), {} });
    prompts.setOwner(&window);
    window.show();
    return QApplication::exec();
}
