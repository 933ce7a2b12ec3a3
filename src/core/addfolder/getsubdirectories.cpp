// SPDX-License-Identifier: MIT
#include "core/addfolder/getsubdirectories.h"

#include "core/errors/errortrap.h"
#include "core/main/fileutils.h"
#include "platform/environment.h"
#include "platform/events.h"
#include "platform/filesystem.h"

#include <QSet>
#include <algorithm>

namespace AddFolder {
namespace {

const QString Location = QStringLiteral("in OstrelTitle2021/08/31.AddFolder.GetSubDirectories2016 ");
constexpr qsizetype MaxPathLength = 260;
// Hidden + system + directory, with or without the alias (reparse point) bit: the folders
// Windows keeps for itself, such as "System Volume Information".
constexpr int HiddenSystemFolder = 22;
constexpr int HiddenSystemAlias = 1046;

struct Scan
{
    platform::Prompts &prompts;
    // The real folders already in the result, so that a link never makes the scan list a
    // folder twice or walk round a loop.
    QSet<platform::FolderIdentity> seen;
};

// True when the scan may look inside folder: a root always, anything else unless it is a
// hidden system folder. Throws when the folder's attributes cannot be read.
bool mayEnter(const QString &folder)
{
    if (platform::isRootFolder(folder))
        return true;
    const std::optional<int> attributes = platform::fileAttributes(folder);
    if (!attributes)
        throw RuntimeError(76);
    return *attributes != HiddenSystemFolder && *attributes != HiddenSystemAlias;
}

// Appends the usable subfolders of folder (which ends in the separator) to next, in name
// order. Throws RuntimeError when the folder cannot be listed.
void collectSubfolders(const QString &folder, FolderCollection &next, Scan &scan)
{
    platform::Listing listing = platform::listFolderNames(folder);
    if (listing.folderMissing)
        throw RuntimeError(76);
    if (listing.error.failed())
        throw RuntimeError::fromOs(listing.error);
    // Name order, as the file lister gives files: the result must not depend on the order in
    // which the file system happens to hold the names.
    std::sort(listing.names.begin(), listing.names.end(), Main::nameLessThan);
    for (const QString &name : std::as_const(listing.names)) {
        platform::pumpEvents(); // (120)
        if (name.size() >= MaxPathLength || NameHasBadChars(name) || name.contains(QLatin1Char('?'))
            || name == QStringLiteral(".") || name == QStringLiteral("..")) // (124-130)
            continue;
        const QString path = folder + name; // (132)
        if (const auto identity = platform::folderIdentity(path)) {
            if (scan.seen.contains(*identity))
                continue;
            scan.seen.insert(*identity);
        }
        next.append(path + platform::separator()); // (134)
    }
}

void scanLevel(FolderCollection &folders, bool recurse, Scan &scan)
{
    ErrorTrap trap(scan.prompts, Location);
    FolderCollection next; // (104)
    // Once a folder has been entered, a failure while looking at the entries is not reported:
    // the folder in hand is dropped when it cannot be listed, and the scan goes on.
    bool quiet = false;
    const FolderCollection entries = folders; // entries are taken out of folders as we go
    for (const QString &folder : entries) { // (106)
        int error = 0;
        if (!quiet) {
            if (!trap.test(108, [&] { return Main::FolderExists(folder) == true; }))
                continue;
            if (trap.test(110, [&] { return folder.size() >= MaxPathLength; }))
                continue;
            trap.run(114, [] { platform::pumpEvents(); });
            if (!trap.test(116, [&] { return mayEnter(folder); }))
                continue;
            quiet = true;
        } else {
            try {
                if (Main::FolderExists(folder) != true || folder.size() >= MaxPathLength)
                    continue;
                platform::pumpEvents();
                if (!mayEnter(folder))
                    continue;
            } catch (const RuntimeError &e) {
                error = e.number();
            }
        }
        if (error == 0) {
            try {
                collectSubfolders(folder, next, scan); // (118-136)
            } catch (const RuntimeError &e) {
                error = e.number();
            }
        }
        if (error == 70 || error == 76) { // (138-148)
            const qsizetype at = folders.indexOf(folder);
            if (at >= 0)
                folders.removeAt(at);
        }
    }

    if (recurse && !next.isEmpty()) // (150)
        scanLevel(next, true, scan);

    for (const QString &folder : std::as_const(next)) { // (152)
        if (!trap.test(154, [&] { return Main::FolderExists(folder) == true; }))
            continue;
        trap.run(156, [] { platform::pumpEvents(); });
        if (trap.test(158, [&] { return mayEnter(folder); }))
            trap.run(160, [&] { folders.append(folder); });
    }
}

} // namespace

bool NameHasBadChars(const QString &name)
{
    for (const QChar c : name) {
        const char16_t code = c.unicode();
        if (code < 32 || (code >= 127 && code <= 159) || code == u'?')
            return true;
    }
    return false;
}

void GetSubDirectories2016(FolderCollection &folders, bool recurse, platform::Prompts &prompts)
{
    Scan scan { prompts, {} };
    for (const QString &folder : std::as_const(folders)) {
        if (const auto identity = platform::folderIdentity(folder))
            scan.seen.insert(*identity);
    }
    scanLevel(folders, recurse, scan);
}

} // namespace AddFolder
