// SPDX-License-Identifier: MIT
#include "core/filelist/filelist.h"
#include "core/main/settingsstore.h"
#include "core/samples/samplefiles.h"
#include "fakes/fakeprompts.h"
#include "fakes/recordingshell.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

using namespace Samples;

namespace {

// In-memory FileList for the tests. text takes a 1-based index, so text(1) is entries[0].
class VectorList final : public FileList
{
public:
    QStringList entries;
    int count() const override { return static_cast<int>(entries.size()); }
    QString text(int index) const override { return entries.at(index - 1); }
    void add(const QString &text) override { entries.append(text); }
};

} // namespace

// Tests of the sample-file support: the byte scrambling used to store the sample list, recording
// that list in settings, and loading it into a file list followed by a prompt.
class TestSamples : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_dir;

    QString programFolder() const { return m_dir->filePath(QStringLiteral("program")); }
    // Creates each named sample as an empty file under program/Samples, making the folder first.
    void makeSamples(const QStringList &names)
    {
        QVERIFY(QDir().mkpath(programFolder() + QStringLiteral("/Samples")));
        for (const QString &name : names) {
            QFile f(programFolder() + QStringLiteral("/Samples/") + name);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
    }

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }

    // For each byte, scrambling adds the key byte and subtracts 255 when the sum exceeds 255, so
    // results stay in 1 to 255. For example, 255 + 1 gives 1, and unscrambling reverses it.
    void scrambleCodes()
    {
        const auto scramble = [](int a, int k) {
            return static_cast<unsigned char>(
                scrambleBytes(QByteArray(1, char(a)), QByteArray(1, char(k)))[0]);
        };
        const auto unscramble = [](int a, int k) {
            return static_cast<unsigned char>(
                unscrambleBytes(QByteArray(1, char(a)), QByteArray(1, char(k)))[0]);
        };
        QCOMPARE(scramble(200, 90), 35); // 290 - 255, not - 256
        QCOMPARE(unscramble(35, 90), 200);
        QCOMPARE(scramble(65, 65), 130);
        QCOMPARE(scramble(255, 1), 1);
        QCOMPARE(unscramble(1, 1), 255);
        // The key repeats every eight characters.
        QCOMPARE(scrambleBytes("aaaaaaaaa", "tamarind"),
            scrambleBytes("a", "t") + scrambleBytes("aaaaaaaa", "amarindt"));
    }

    void scrambleRoundTrips()
    {
        const QString key = QString::fromUtf16(Key);
        const QStringList texts = {
            QString(),
            QStringLiteral("/opt/wrenfield/Samples/a.tif|/opt/wrenfield/Samples/b.tif"),
            QStringLiteral("/home/Σοφία/Σαρώσεις/扫描.tif|/home/u/مسح.tif"),
        };
        for (const QString &text : texts) {
            const QString scrambled = ScrambleText(text, key);
            // Text is scrambled as UTF-8 bytes, one output character per byte, each in 1 to 255.
            // The Greek and Chinese path is therefore longer after scrambling than its character
            // count.
            QCOMPARE(scrambled.size(), text.toUtf8().size());
            for (QChar c : scrambled)
                QVERIFY(c.unicode() >= 1 && c.unicode() <= 255);
            QCOMPARE(UnscrambleText(scrambled, key), text);
        }
        // A fixed seed keeps the random cases the same on every run. Bytes are drawn from 1 to
        // 255, because bounded's upper limit is exclusive.
        QRandomGenerator random(42);
        for (int round = 0; round < 50; ++round) {
            QByteArray bytes(int(random.bounded(1, 300)), '\0');
            for (char &b : bytes)
                b = static_cast<char>(random.bounded(1, 256));
            QCOMPARE(unscrambleBytes(scrambleBytes(bytes, "tamarind"), "tamarind"), bytes);
        }
    }

    // BuildSampleList stores the full paths of the Samples folder's files, sorted, joined by '|'
    // and scrambled, under Snapshot. Files made as b then a come back as a then b.
    void buildRecordsTheSampleFolder()
    {
        makeSamples({ QStringLiteral("b.tif"), QStringLiteral("a.tif") });
        auto settings = SettingsStore::openFile(m_dir->filePath(QStringLiteral("s.conf")));
        BuildSampleList(*settings, programFolder());
        const QString stored = settings->read(QStringLiteral("Snapshot"), QString());
        const QString plain = programFolder() + QStringLiteral("/Samples/a.tif|") + programFolder()
            + QStringLiteral("/Samples/b.tif");
        QCOMPARE(stored.size(), plain.size());
        QCOMPARE(UnscrambleText(stored, QString::fromUtf16(Key)), plain);

        // No sample folder: the empty record.
        BuildSampleList(*settings, m_dir->filePath(QStringLiteral("elsewhere")));
        // The default "absent" is not returned: a missing folder writes an empty value rather than
        // leaving none.
        QCOMPARE(settings->read(QStringLiteral("Snapshot"), QStringLiteral("absent")), QString());
    }

    // gone.tif is recorded and then deleted, so the record lists a file that no longer exists. Two
    // loads must add each present sample once, skip the missing one, and prompt on both calls.
    void loadAddsOnceAndAlwaysAsks()
    {
        makeSamples({ QStringLiteral("a.tif"), QStringLiteral("b.tif"), QStringLiteral("gone.tif") });
        auto settings = SettingsStore::openFile(m_dir->filePath(QStringLiteral("s.conf")));
        BuildSampleList(*settings, programFolder());
        QVERIFY(QFile::remove(programFolder() + QStringLiteral("/Samples/gone.tif")));

        VectorList list;
        const QString a = programFolder() + QStringLiteral("/Samples/a.tif");
        list.add(a.toUpper()); // another letter case is another entry
        FakePrompts prompts;
        // The first load's prompt is answered No and the second Yes; only the Yes opens the
        // folder.
        prompts.answers = { platform::Answer::No, platform::Answer::Yes };
        RecordingShell shell;
        LoadSampleFiles(list, *settings, prompts, shell, programFolder(), QStringLiteral("Wrenfield"));
        LoadSampleFiles(list, *settings, prompts, shell, programFolder(), QStringLiteral("Wrenfield"));

        // The upper-case entry stays, a and b are added once across both loads, and gone.tif is
        // never added.
        QCOMPARE(list.entries,
            (QStringList { a.toUpper(), a, programFolder() + QStringLiteral("/Samples/b.tif") }));
        QCOMPARE(prompts.messages.size(), 2);
        QCOMPARE(prompts.messages[0].buttons, platform::Buttons::YesNo);
        QCOMPARE(prompts.messages[0].icon, platform::Icon::None);
        QCOMPARE(prompts.messages[0].title, QStringLiteral("Wrenfield"));
        QVERIFY(prompts.messages[0].text.startsWith(
            QStringLiteral("Would you like this software to open the folder")));
        // The shell is asked to open exactly one folder: Samples, with a trailing slash.
        QCOMPARE(shell.opened, QStringList { programFolder() + QStringLiteral("/Samples/") });
    }

    // With no Snapshot record, and then with an empty one, loading adds nothing. Each call still
    // shows a prompt, and the shell is never told to open anything.
    void noRecordAddsNothingButStillAsks()
    {
        auto settings = SettingsStore::openFile(m_dir->filePath(QStringLiteral("s.conf")));
        VectorList list;
        FakePrompts prompts;
        RecordingShell shell;
        LoadSampleFiles(list, *settings, prompts, shell, programFolder(), QStringLiteral("Wrenfield"));
        settings->write(QStringLiteral("Snapshot"), QString());
        LoadSampleFiles(list, *settings, prompts, shell, programFolder(), QStringLiteral("Wrenfield"));
        QVERIFY(list.entries.isEmpty());
        QCOMPARE(prompts.messages.size(), 2);
        QVERIFY(shell.opened.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestSamples)
#include "tst_samples.moc"
