// SPDX-License-Identifier: MIT
#include "core/samples/samplefiles.h"

#include "core/filelist/filelist.h"
#include "core/main/fileutils.h"
#include "core/main/settingsstore.h"
#include "platform/environment.h"
#include "platform/events.h"
#include "platform/prompts.h"
#include "platform/shell.h"

namespace Samples {
namespace {

// BuildSampleList stores the scrambled path record under this key, and LoadSampleFiles reads it
// back from there.
const QString SnapshotKey = QStringLiteral("Snapshot");

// Joins a folder and a name with one separator, also when the folder is a root.
QString join(const QString &folder, const QString &name)
{
    // A folder already ending in a separator gets none added, so join(folder, "") yields the
    // folder with one trailing separator.
    return folder.endsWith(platform::separator()) ? folder + name : folder + platform::separator() + name;
}

template<typename Shift> QByteArray walk(const QByteArray &text, const QByteArray &key, Shift shift)
{
    QByteArray result;
    result.reserve(text.size());
    if (key.isEmpty())
        return text;
    qsizetype keyPosition = 0;
    for (const char c : text) {
        // The record is small; letting events run per byte keeps the window alive on a
        // slow machine, as it always has.
        platform::pumpEvents();
        const int a = static_cast<unsigned char>(c);
        // The key repeats cyclically: with a 3-byte key, text bytes 0, 1, 2, 3 use key bytes 0, 1,
        // 2, 0.
        const int k = static_cast<unsigned char>(key[keyPosition]);
        keyPosition = (keyPosition + 1) % key.size();
        result.append(static_cast<char>(shift(a, k)));
    }
    return result;
}

} // namespace

QByteArray scrambleBytes(const QByteArray &text, const QByteArray &key)
{
    return walk(text, key, [](int a, int k) {
        const int v = a + k;
        // Sums above 255 wrap by 255, not 256, so 200 + 100 = 300 becomes 45.
        return v > 255 ? v - 255 : v;
    });
}

QByteArray unscrambleBytes(const QByteArray &text, const QByteArray &key)
{
    return walk(text, key, [](int a, int k) {
        const int v = a - k;
        // This reverses the scramble's wrap: 45 - 100 = -55 becomes 200 again.
        return v < 1 ? v + 255 : v;
    });
}

QString ScrambleText(const QString &text, const QString &key)
{
    // The shift works on bytes; Latin-1 turns each scrambled byte into exactly one character,
    // which the settings store keeps as text.
    return QString::fromLatin1(scrambleBytes(text.toUtf8(), key.toUtf8()));
}

QString UnscrambleText(const QString &scrambled, const QString &key)
{
    // toLatin1 turns each character back into the one byte ScrambleText made from it, before the
    // unshift and UTF-8 decoding.
    return QString::fromUtf8(unscrambleBytes(scrambled.toLatin1(), key.toUtf8()));
}

QString sampleFolder(const QString &programFolder)
{
    return join(programFolder, QStringLiteral("Samples"));
}

void BuildSampleList(SettingsStore &settings, const QString &programFolder)
{
    const QString folder = sampleFolder(programFolder);
    QStringList paths;
    // "*.*" matches every name and ListFiles returns them sorted, so a missing Samples folder
    // gives no paths and an empty record.
    for (const QString &name : Main::ListFiles(folder, QStringLiteral("*.*")))
        paths.append(join(folder, name));
    // Paths are joined with "|", which LoadSampleFiles splits on, and write throws RuntimeError
    // when the store cannot be written.
    settings.write(SnapshotKey, ScrambleText(paths.join(QLatin1Char('|')), QString::fromUtf16(Key)));
}

void LoadSampleFiles(FileList &list, SettingsStore &settings, platform::Prompts &prompts,
    platform::Shell &shell, const QString &programFolder, const QString &applicationTitle)
{
    const QString record
        = UnscrambleText(settings.read(SnapshotKey, QStringLiteral("False")), QString::fromUtf16(Key));
    // An empty record gives no pieces, where split would yield one empty piece.
    const QStringList pieces = record.isEmpty() ? QStringList() : record.split(QLatin1Char('|'));
    for (const QString &piece : pieces) {
        // Paths that no longer exist are skipped, and paths already listed are not added twice.
        if (Main::FileExists(piece) && !FileListContains(list, piece))
            list.add(piece);
    }
    const platform::Answer answer = prompts.messageBox(
        QStringLiteral("Would you like this software to open the folder where these sample "
                       "files are stored (so that you can view them before working with them)?"),
        platform::Buttons::YesNo, platform::Icon::None, applicationTitle);
    // Only Yes opens the Samples folder in the shell.
    if (answer == platform::Answer::Yes)
        shell.openFolder(join(sampleFolder(programFolder), QString()));
}

} // namespace Samples
