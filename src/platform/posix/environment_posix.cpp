// SPDX-License-Identifier: MIT
#include "platform/environment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace platform {

QString environmentVariable(const QString &name)
{
    return qEnvironmentVariable(name.toLocal8Bit().constData());
}

QString programFolder()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(QLatin1Char('/'), 0, -2);
}

QString desktopFolder()
{
    // Many Linux accounts have no desktop folder at all; a folder that is not there is as
    // good as none, so the caller can choose a stand-in.
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    if (desktop.isEmpty() || !QFileInfo(desktop).isDir())
        return {};
    return desktop;
}

QString homeFolder()
{
    return QDir::homePath();
}

QString systemTempFolder()
{
    return QDir::tempPath();
}

QChar separator()
{
    return QLatin1Char('/');
}

QString lineEnd()
{
    return QStringLiteral("\n");
}

} // namespace platform
