// SPDX-License-Identifier: MIT
#include "commandline.h"

#include <QDir>

namespace CommandLine {
namespace {

// Misuse messages quote the usage line of the mode that the pre-scan found.
const QString Usage = QStringLiteral("Usage: wrenfield [OPTION]... [--] [FILE|FOLDER]...\n");
const QString ConvertUsage = QStringLiteral("Usage: wrenfield --convert [OPTION]... [--] PATH...\n");

QString helpText()
{
    return Usage
        + QStringLiteral("  or:  wrenfield --convert [OPTION]... [--] PATH...\n"
                         "Convert TIFF files into Windows BMP files, one BMP per page.\n"
                         "\n"
                         "Each FILE and FOLDER joins the list as if it had been dropped on it: files as\n"
                         "they are, folders with every file below them.\n"
                         "\n"
                         "With --convert there is no window: each PATH is converted as the window would\n"
                         "convert it, files as they are, folders with every file below them that has the\n"
                         "extension. Progress and a summary go to stderr.\n"
                         "\n"
                         "  --convert           convert without a window\n"
                         "  --quality N         0 to 100, as the window's quality slider (default 100)\n"
                         "  --output DIR        put the BMP files into DIR (default: the current folder)\n"
                         "  --beside-source     put each file's BMP files into its own folder\n"
                         "  --jobs N            convert up to N files at a time (default: one per core)\n"
                         "  --extension EXT     take the files named *.EXT from folders (default tif,\n"
                         "                      which finds .tiff too; * for every file)\n"
                         "  --quiet             no progress, and no summary when all went well\n"
                         "  -h, --help          show this help and exit\n"
                         "  -v, --version       show the version and exit\n"
                         "  --                  end of options: every argument after it is a path\n"
                         "\n"
                         "Exit status: 0 when the window was closed, help was shown or every file gave\n"
                         "every page; 1 when a file produced nothing or lost pages; 2 for a wrong option\n"
                         "or a missing output folder; 130 when the conversion was interrupted.\n"
                         "See wrenfield(1).\n");
}

QString misuse(const QString &problem, const QString &usage)
{
    return QStringLiteral("wrenfield: %1\n").arg(problem) + usage
        + QStringLiteral("Try 'wrenfield --help' for more information.\n");
}

// The path made absolute, without "." segments and doubled separators. ".." stays: taking it
// away by text would be wrong when the segment before it is a link to a folder elsewhere.
QString absolutePath(const QString &path, const QString &currentFolder)
{
    const QString full = QDir::isAbsolutePath(path) ? path : QDir(currentFolder).filePath(path);
    // With an empty currentFolder, filePath returns the path still relative, and it is returned
    // unchanged.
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

bool isOption(const QString &argument)
{
    // A lone "-" is not taken as an option because it is only one character long.
    return argument.size() > 1 && argument.startsWith(QLatin1Char('-'));
}

// True when --convert comes before the end of the options.
bool converting(const QStringList &arguments)
{
    // The pre-scan means order does not matter: "--quality 50 --convert" is accepted as a convert
    // option.
    for (const QString &argument : arguments) {
        if (argument == QStringLiteral("--"))
            return false;
        if (argument == QStringLiteral("--convert"))
            return true;
    }
    return false;
}

// A whole number from min to max, or nothing.
std::optional<int> number(const QString &text, int min, int max)
{
    bool ok = false;
    // toInt fails on anything that is not a whole number, so "50%" or "" gives nothing.
    const int value = text.toInt(&ok);
    if (!ok || value < min || value > max)
        return std::nullopt;
    return value;
}

// The convert options that take a value, and those that do not.
const QStringList ValueOptions = { QStringLiteral("--quality"), QStringLiteral("--output"),
    QStringLiteral("--jobs"), QStringLiteral("--extension") };
const QStringList FlagOptions = { QStringLiteral("--beside-source"), QStringLiteral("--quiet") };

// Sets the option name to value in options; returns what is wrong with the value, or "".
QString setOption(
    const QString &name, const QString &value, const QString &currentFolder, ConvertOptions &options)
{
    // Names outside ValueOptions fall through and return "", but parse only calls this with value
    // options.
    if (name == QStringLiteral("--quality")) {
        const std::optional<int> quality = number(value, 0, 100);
        if (!quality)
            return QStringLiteral("--quality takes a number from 0 to 100, not '%1'").arg(value);
        options.quality = *quality;
    } else if (name == QStringLiteral("--jobs")) {
        const std::optional<int> jobs = number(value, 1, MaxJobs);
        if (!jobs)
            return QStringLiteral("--jobs takes a number from 1 to %1, not '%2'").arg(MaxJobs).arg(value);
        options.jobs = *jobs;
    } else if (name == QStringLiteral("--output")) {
        if (value.isEmpty())
            return QStringLiteral("--output takes a folder");
        // The output folder is made absolute at once, against the same current folder as the
        // paths.
        options.outputFolder = absolutePath(value, currentFolder);
    } else if (name == QStringLiteral("--extension")) {
        if (value.isEmpty())
            return QStringLiteral("--extension takes an extension, or * for every file");
        // The extension is stored as given; this function checks only that it is not empty.
        options.extension = value;
    }
    return {};
}

} // namespace

Request parse(const QStringList &arguments, const QString &currentFolder)
{
    Request request;
    const bool convert = converting(arguments);
    const QString &usage = convert ? ConvertUsage : Usage;
    bool outputGiven = false;
    bool options = true;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        // Empty arguments are skipped in both phases, even after "--".
        if (argument.isEmpty())
            continue;
        // Only the first "--" ends the options; any later "--" is taken as a path.
        if (options && argument == QStringLiteral("--")) {
            options = false;
            continue;
        }
        // A lone "-" is a name like any other.
        if (!options || !isOption(argument)) {
            request.paths.append(absolutePath(argument, currentFolder));
            continue;
        }
        if (argument == QStringLiteral("-h") || argument == QStringLiteral("--help"))
            return { Action::Help, {}, helpText(), {} };
        if (argument == QStringLiteral("-v") || argument == QStringLiteral("--version"))
            return { Action::Version, {},
                QStringLiteral("wrenfield %1\n").arg(QStringLiteral(WRENFIELD_VERSION)), {} };
        // --convert was already found by the pre-scan.
        if (argument == QStringLiteral("--convert"))
            continue;
        // "--quality=50" splits into the name "--quality" and the value "50"; without "=", the
        // name is the whole argument.
        const qsizetype equals = argument.indexOf(QLatin1Char('='));
        const QString name = equals < 0 ? argument : argument.left(equals);
        const bool takesValue = ValueOptions.contains(name);
        // An unknown name fails here, as does a flag given a value, such as "--quiet=1".
        if ((!takesValue && !FlagOptions.contains(name)) || (!takesValue && equals >= 0))
            return { Action::Misuse, {}, misuse(QStringLiteral("unknown option '%1'").arg(argument), usage),
                {} };
        // Known convert options are refused in window mode, not ignored.
        if (!convert)
            return { Action::Misuse, {},
                misuse(QStringLiteral("'%1' works only with --convert").arg(name), usage), {} };
        if (name == QStringLiteral("--beside-source")) {
            request.convert.besideSource = true;
            continue;
        }
        if (name == QStringLiteral("--quiet")) {
            request.convert.quiet = true;
            continue;
        }
        QString value;
        if (equals >= 0) {
            value = argument.mid(equals + 1);
        } else if (i + 1 < arguments.size()) {
            // The next argument is always taken as the value, even when it starts with "-":
            // "--output --quiet" names a folder "--quiet".
            value = arguments[++i];
        } else {
            return { Action::Misuse, {}, misuse(QStringLiteral("'%1' needs a value").arg(name), usage), {} };
        }
        const QString wrong = setOption(name, value, currentFolder, request.convert);
        if (!wrong.isEmpty())
            return { Action::Misuse, {}, misuse(wrong, usage), {} };
        // --output is tracked so that it can be checked against --beside-source and so that the
        // default folder is applied only when it is absent.
        outputGiven = outputGiven || name == QStringLiteral("--output");
    }
    // In window mode, only the paths matter; the convert settings keep their defaults.
    if (!convert)
        return request;

    // These checks run after every argument has been read, so the order in which the options were
    // given does not change the result.
    if (outputGiven && request.convert.besideSource)
        return { Action::Misuse, {},
            misuse(QStringLiteral("--output and --beside-source exclude each other"), usage), {} };
    if (request.paths.isEmpty())
        return { Action::Misuse, {},
            misuse(QStringLiteral("--convert needs a file or folder to convert"), usage), {} };
    if (!outputGiven)
        request.convert.outputFolder = absolutePath(QStringLiteral("."), currentFolder);
    request.action = Action::Convert;
    return request;
}

} // namespace CommandLine
