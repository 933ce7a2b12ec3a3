// SPDX-License-Identifier: MIT
#include "core/addfolder/getsubdirectories.h"

#include "core/errors/errortrap.h"
#include "core/main/fileutils.h"
#include "platform/environment.h"
#include "platform/events.h"
#include "platform/filesystem.h"

#include <QElapsedTimer>
#include <QHash>
#include <QSet>
#include <algorithm>
#include <numeric>

namespace AddFolder {
namespace {

const QString Location = QStringLiteral("in OstrelTitle2021/08/31.AddFolder.GetSubDirectories2016 ");
constexpr qsizetype MaxPathLength = 260;
// Hidden + system + directory, with or without the alias (reparse point) bit: the folders
// Windows keeps for itself, such as "System Volume Information".
constexpr int HiddenSystemFolder = 22;
constexpr int HiddenSystemAlias = 1046;

// Lets window events run, at most every few milliseconds: often enough that the window never
// seems to hang, rarely enough that a tree of 10,000 folders does not spend its time there.
class EventBreather
{
public:
    void breathe()
    {
        if (m_since.isValid() && m_since.elapsed() < IntervalMs)
            return;
        platform::pumpEvents();
        m_since.start();
    }

private:
    static constexpr qint64 IntervalMs = 10;
    QElapsedTimer m_since;
};

struct Scan
{
    platform::Prompts &prompts;
    // The real folders already in the result, so that a link never makes the scan list a
    // folder twice or walk round a loop.
    QSet<platform::FolderIdentity> seen;
    // What the scan found when it first looked at a folder: each level of the scan looks at
    // the folders below it again, and the answer only changes if the disk changes meanwhile.
    QHash<QString, bool> enterable;
    EventBreather events;
};

// The two tests that decide whether the scan takes a folder: it is a folder, and one the
// scan may enter (a root always, anything else unless it is a hidden system folder).
enum class Verdict { NotAFolder, Hidden, Take };
Verdict judge(const QString &folder, Scan &scan)
{
    const auto known = scan.enterable.constFind(folder);
    if (known != scan.enterable.constEnd())
        return *known ? Verdict::Take : Verdict::Hidden;
    // One look at the disk answers both: the attributes say whether it is a folder (after
    // links) and whether it is a hidden system one.
    const std::optional<int> attributes = platform::fileAttributes(folder);
    if (!attributes || (*attributes & platform::Attribute::Directory) == 0)
        return Verdict::NotAFolder;
    const bool enter = platform::isRootFolder(folder)
        || (*attributes != HiddenSystemFolder && *attributes != HiddenSystemAlias);
    scan.enterable.insert(folder, enter);
    return enter ? Verdict::Take : Verdict::Hidden;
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
    QList<qsizetype> order(listing.names.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(),
        [&](qsizetype a, qsizetype b) { return Main::nameLessThan(listing.names[a], listing.names[b]); });
    for (const qsizetype i : std::as_const(order)) {
        const QString &name = listing.names[i];
        scan.events.breathe(); // (120)
        if (name.size() >= MaxPathLength || NameHasBadChars(name) || name.contains(QLatin1Char('?'))
            || name == QStringLiteral(".") || name == QStringLiteral("..")) // (124-130)
            continue;
        if (scan.seen.contains(listing.identities[i]))
            continue;
        scan.seen.insert(listing.identities[i]);
        next.append(folder + name + platform::separator()); // (132-134)
    }
}

void scanLevel(FolderCollection &folders, bool recurse, Scan &scan)
{
    ErrorTrap trap(scan.prompts, Location);
    FolderCollection next; // (104)
    const FolderCollection entries = folders; // entries are taken out of folders as we go
    for (const QString &folder : entries) { // (106)
        // (108-116) Looking at a folder cannot fail: one that cannot be examined is simply
        // not a folder to enter.
        if (folder.size() >= MaxPathLength)
            continue;
        scan.events.breathe();
        if (judge(folder, scan) != Verdict::Take)
            continue;
        // (118-148) A folder that cannot be listed, because access is denied or it has
        // vanished, is taken out without a report; the scan goes on.
        try {
            collectSubfolders(folder, next, scan);
        } catch (const RuntimeError &e) {
            if (e.number() == 70 || e.number() == 76) {
                const qsizetype at = folders.indexOf(folder);
                if (at >= 0)
                    folders.removeAt(at);
            }
        }
    }

    if (recurse && !next.isEmpty()) // (150)
        scanLevel(next, true, scan);

    for (const QString &folder : std::as_const(next)) { // (152)
        Verdict verdict = Verdict::Take;
        if (!trap.run(154, [&] { verdict = judge(folder, scan); }))
            verdict = Verdict::Take; // a test that fails enters its branch
        if (verdict == Verdict::NotAFolder)
            continue;
        trap.run(156, [&] { scan.events.breathe(); });
        if (verdict == Verdict::Take) // (158)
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
    Scan scan { prompts, {}, {}, {} };
    for (const QString &folder : std::as_const(folders)) {
        if (const auto identity = platform::folderIdentity(folder))
            scan.seen.insert(*identity);
    }
    scanLevel(folders, recurse, scan);
}

} // namespace AddFolder
