// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

namespace platform {
struct OsError;
}

// A failed statement: an error number and description in the runtime's style (53 "File not
// found", 13 "Type mismatch", ...). Thrown inside a numbered step and caught by that step's
// ErrorTrap; it never crosses a procedure's boundary.
class RuntimeError : public std::exception
{
public:
    // The error with its standard description.
    explicit RuntimeError(int number);
    RuntimeError(int number, QString description);
    // The runtime error that an OS failure stands for.
    static RuntimeError fromOs(const platform::OsError &error);

    int number() const noexcept { return m_number; }
    const QString &description() const noexcept { return m_description; }
    const char *what() const noexcept override { return m_what.constData(); }

private:
    int m_number;
    QString m_description;
    QByteArray m_what;
};
