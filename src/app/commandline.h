// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>

// The program's command line, read before the window exists: `wrenfield [OPTION]... [--]
// [FILE|FOLDER]...`. Files and folders join the list as a drop of them would. With --convert
// the files are converted without a window: `wrenfield --convert [OPTION]... [--] PATH...`.
namespace CommandLine {

// What the command line asks for.
enum class Action {
    Run, // open the window; the paths join the list
    Convert, // convert the paths without a window, with the convert options
    Help, // print the usage on stdout and exit with 0
    Version, // print the version on stdout and exit with 0
    Misuse, // print what is wrong and how to get help on stderr and exit with 2
};

// The most jobs a conversion without a window runs at a time.
inline constexpr int MaxJobs = 256;

// How `wrenfield --convert` converts.
struct ConvertOptions
{
    int quality = 100; // as the window's quality slider, 0 to 100
    QString outputFolder; // absolute; the current folder unless --output names another
    bool besideSource = false; // each file's BMP files go into the file's own folder
    int jobs = 0; // files converted at a time, 1 to MaxJobs; 0 for one per core
    QString extension = QStringLiteral("tif"); // of the files taken from folders; "*" for all
    bool quiet = false; // no progress line, and no summary when every file gave every page
};

struct Request
{
    Action action = Action::Run;
    QStringList paths; // absolute, in the order given
    QString output; // the text to print for Help, Version and Misuse
    ConvertOptions convert; // for Convert

    // The exit code for a request that ends the program without a window.
    int exitCode() const { return action == Action::Misuse ? 2 : 0; }
};

// Reads the arguments (without the program's name). Options come first or between paths
// until "--"; everything after "--" is a path, however it looks. A relative path is taken
// against currentFolder. Empty arguments are ignored: no file has an empty name, and as a
// folder it would stand for the whole current folder. An option's value follows it as the
// next argument or after "=" (--jobs 4, --jobs=4).
Request parse(const QStringList &arguments, const QString &currentFolder);

} // namespace CommandLine
