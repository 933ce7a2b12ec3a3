// SPDX-License-Identifier: MIT
#pragma once

#include <QStringList>
#include <initializer_list>

// Lists of texts in tests, written as UTF-8 literals.
inline QStringList strings(std::initializer_list<const char *> texts)
{
    QStringList result;
    for (const char *text : texts)
        result.append(QString::fromUtf8(text));
    return result;
}
