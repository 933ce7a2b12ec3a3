// SPDX-License-Identifier: MIT
#include "commandline.h"

#include <QDir>

namespace CommandLine {
namespace {

const QString Usage = QStringLiteral("Usage: wrenfield [OPTION]... [--] [FILE|FOLDER]...\n");

QString helpText()
{
    return Usage
        + QStringLiteral("Convert TIFF files into Windows BMP files, one BMP per page.\n"
                         "\n"
                         "Each FILE and FOLDER joins the list as if it had been dropped on it: files as\n"
                         "they are, folders with every file below them.\n"
                         "\n"
                         "  -h, --help     show this help and exit\n"
                         "  -v, --version  show the version and exit\n"
                         "  --             end of options: every argument after it is a file or folder\n"
                         "\n"
                         "Exit status: 0 when the window was closed or help was shown, 2 for an unknown\n"
                         "option. See wrenfield(1).\n");
}

QString misuse(const QString &argument)
{
    return QStringLiteral("wrenfield: unknown option '%1'\n").arg(argument) + Usage
        + QStringLiteral("Try 'wrenfield --help' for more information.\n");
}

// The path made absolute, without "." segments and doubled separators. ".." stays: taking it
// away by text would be wrong when the segment before it is a link to a folder elsewhere.
QString absolutePath(const QString &path, const QString &currentFolder)
{
    const QString full = QDir::isAbsolutePath(path) ? path : QDir(currentFolder).filePath(path);
    if (!QDir::isAbsolutePath(full)) // no current folder to go by
        return full;
    // The first segment is what comes before the root's separator: nothing here, a drive
    // letter on Windows.
    QStringList segments = full.split(QLatin1Char('/'));
    const QString root = segments.takeFirst();
    segments.removeIf(
        [](const QString &segment) { return segment.isEmpty() || segment == QStringLiteral("."); });
    return root + QLatin1Char('/') + segments.join(QLatin1Char('/'));
}

} // namespace

Request parse(const QStringList &arguments, const QString &currentFolder)
{
    Request request;
    bool options = true;
    for (const QString &argument : arguments) {
        if (argument.isEmpty())
            continue;
        if (options && argument == QStringLiteral("--")) {
            options = false;
            continue;
        }
        // A lone "-" is a name like any other.
        if (options && argument.size() > 1 && argument.startsWith(QLatin1Char('-'))) {
            if (argument == QStringLiteral("-h") || argument == QStringLiteral("--help"))
                return { Action::Help, {}, helpText() };
            if (argument == QStringLiteral("-v") || argument == QStringLiteral("--version"))
                return { Action::Version, {},
                    QStringLiteral("wrenfield %1\n").arg(QStringLiteral(WRENFIELD_VERSION)) };
            return { Action::Misuse, {}, misuse(argument) };
        }
        request.paths.append(absolutePath(argument, currentFolder));
    }
    return request;
}

} // namespace CommandLine
