// SPDX-License-Identifier: MIT
#include "platform/codepage.h"

#include <QFile>

namespace platform {

QByteArray toCodePage(const QString &text)
{
    return text.toUtf8();
}

QString fromCodePage(const QByteArray &bytes)
{
    return QString::fromUtf8(bytes);
}

bool fileSystemCanCarry(const QString &name)
{
    // File names are bytes in UTF-8: everything round-trips except broken UTF-16 (a lone
    // surrogate) and the NUL character.
    if (name.contains(QChar(0)))
        return false;
    return QFile::decodeName(QFile::encodeName(name)) == name;
}

} // namespace platform
