// SPDX-License-Identifier: MIT
#include "platform/script.h"

namespace platform {

QString quoteForInterpreter(const QString &text)
{
    // Inside single quotes sh interprets nothing at all; a single quote itself is closed,
    // escaped and reopened.
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

QString deleteFileCommand(const QString &path)
{
    return QStringLiteral("rm -f -- ") + quoteForInterpreter(path);
}

QString outputTo(const QString &path)
{
    return QStringLiteral(" > ") + quoteForInterpreter(path);
}

QString errorsTo(const QString &path)
{
    return QStringLiteral(" 2> ") + quoteForInterpreter(path);
}

} // namespace platform
