// SPDX-License-Identifier: MIT
#include "platform/qt/qtshell.h"

#include <QDesktopServices>
#include <QUrl>

namespace platform {

bool QtShell::openFolder(const QString &folder)
{
    // A local-file URL: the path is never handed to a command line.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

bool QtShell::openAddress(const QString &address)
{
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || (url.scheme() != QStringLiteral("https") && url.scheme() != QStringLiteral("http")))
        return false;
    return QDesktopServices::openUrl(url);
}

} // namespace platform
