// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>

// The program's command line, read before the window exists: `wrenfield [OPTION]... [--]
// [FILE|FOLDER]...`. Files and folders join the list as a drop of them would.
namespace CommandLine {

// What the command line asks for.
enum class Action {
    Run, // open the window; the paths join the list
    Help, // print the usage on stdout and exit with 0
    Version, // print the version on stdout and exit with 0
    Misuse, // print what is wrong and how to get help on stderr and exit with 2
};

struct Request
{
    Action action = Action::Run;
    QStringList paths; // absolute, in the order given
    QString output; // the text to print for Help, Version and Misuse

    // The exit code for a request that ends the program without a window.
    int exitCode() const { return action == Action::Misuse ? 2 : 0; }
};

// Reads the arguments (without the program's name). Options come first or between paths
// until "--"; everything after "--" is a path, however it looks. A relative path is taken
// against currentFolder. Empty arguments are ignored: no file has an empty name, and as a
// folder it would stand for the whole current folder.
Request parse(const QStringList &arguments, const QString &currentFolder);

} // namespace CommandLine
