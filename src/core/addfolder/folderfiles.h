// SPDX-License-Identifier: MIT
#pragma once

#include "core/addfolder/getsubdirectories.h"
#include "core/errors/runtimeerror.h"
#include "core/filelist/listappender.h"
#include "core/main/fileutils.h"
#include "platform/environment.h"

#include <exception>

namespace platform {
class Prompts;
}

namespace AddFolder {

// The pattern the folder adders list for a file extension: "*." and the extension, a dot typed
// in front of it dropped; "*" stands for every file.
QString patternForExtension(QString extension);

// Runs numbered statements like ErrorTrap, but a statement that fails is skipped without a
// report: for the drop, which shows no messages.
class QuietSteps
{
public:
    template<typename Statement> bool run(int, Statement &&statement)
    {
        try {
            statement();
            return true;
        } catch (const RuntimeError &) {
        } catch (const std::exception &) { }
        return false;
    }
    template<typename Condition> bool test(int step, Condition &&condition)
    {
        bool result = true;
        run(step, [&] { result = static_cast<bool>(condition()); });
        return result;
    }
};

// True when a file that ListFiles found is one the folder adders take: it is not a hidden
// file with only the archive bit besides (attribute value 34: on POSIX a regular file whose
// name starts with "."), and it still opens as a file.
bool isAddableFile(const QString &path);

// The folder adders' listing: for every folder of folders, in order, appends to out the path
// of each file matching pattern, in name order, except names starting with "~" and files
// isAddableFile refuses. steps runs each numbered statement (an ErrorTrap, or QuietSteps).
template<typename Steps>
void addFolderFiles(Steps &steps, const FolderCollection &folders, const QString &pattern, ListAppender &out)
{
    const QChar separator = platform::separator();
    for (const QString &entry : folders) { // (124)
        QString folder = entry;
        steps.run(126, [&] { folder.chop(1); });
        QStringList names;
        steps.run(128, [&] { names = Main::ListFiles(folder, pattern); });
        for (const QString &name : std::as_const(names)) { // (130)
            if (steps.test(132, [&] { return name.startsWith(QLatin1Char('~')); }))
                continue;
            QString path;
            steps.run(134, [&] { path = folder + separator + name; });
            steps.run(138, [&] {
                if (isAddableFile(path))
                    out.add(Main::CleanPath(path));
            });
        }
        out.breathe();
    }
}

// The drop's rule, for any list of paths, in order: a path that is not a folder is appended as
// it is, without a test (a file that is not a TIFF, or is gone, is named by the run); a folder
// is scanned with everything below it (GetSubDirectories2016), each folder with a collection
// of its own, and its files matching pattern are appended (addFolderFiles, quietly).
void addDroppedPaths(
    const QStringList &paths, const QString &pattern, ListAppender &out, platform::Prompts &prompts);

} // namespace AddFolder
