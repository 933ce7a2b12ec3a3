// SPDX-License-Identifier: MIT
// `wrenfield --convert`, the program itself with its own helpers, as a script or a batch
// engine runs it: no display, no Qt platform, a temporary folder and a settings file of the
// test's own (which must come out untouched).
#include "fakes/testfiles.h"
#include "testtiff.h"

#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>

namespace {

// Result of one run of the program. exitCode stays -1 unless the process ended normally, so a
// crash or a death by signal never passes as a real exit code.
struct Outcome
{
    int exitCode = -1;
    QString errors; // what it wrote to stderr
};

// The files of a folder tree by their relative paths, with their bytes.
QMap<QString, QByteArray> contents(const QString &folder)
{
    QMap<QString, QByteArray> files;
    // Hidden and System are included so that leftovers with dot names or special files still show
    // up. Subdirectories makes the walk cover the whole tree.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        // Keys are relative to folder, so two output folders can be compared as equal maps, names
        // and bytes alike.
        files.insert(QDir(folder).relativeFilePath(file), TestFiles::read(file));
    }
    return files;
}

// True when bytes are a whole BMP file: the size its header gives is its size.
bool isCompleteBmp(const QByteArray &bytes)
{
    // 54 bytes is the 14-byte BMP file header plus the 40-byte info header, the least a BMP can
    // have. Anything shorter, or not starting with BM, counts as incomplete.
    if (bytes.size() < 54 || !bytes.startsWith("BM"))
        return false;
    // Each char goes through quint8 first, so a byte above 127 is not sign-extended before it is
    // shifted.
    const auto byte = [&](int i) { return static_cast<quint32>(static_cast<quint8>(bytes[i])); };
    // Bytes 2 to 5 hold the file size, little-endian. For example 36 04 00 00 hex gives 0x436 =
    // 1078, so only a 1078-byte array passes.
    return (byte(2) | byte(3) << 8 | byte(4) << 16 | byte(5) << 24) == static_cast<quint32>(bytes.size());
}

} // namespace

class TestConvert : public QObject
{
    Q_OBJECT

private:
    // A fresh temporary folder for each test, made in init(). Every path the test uses lies inside
    // it.
    std::unique_ptr<QTemporaryDir> m_dir;
    // The settings file's exact bytes as init() wrote them, for cleanup() to compare against.
    QByteArray m_settings;

    QString path(const QString &name) const { return m_dir->filePath(name); }
    // The folder handed to the program as TEMP. cleanup() requires it to be empty.
    QString temp() const { return path(QStringLiteral("T")); }
    QString settingsFile() const { return path(QStringLiteral("config/Kestrova/Wrenfield.conf")); }

    // Writes a grey TIFF under in/, creating its folder first: one page per value in pages, each
    // size by size pixels. It only warns on failure because QVERIFY returns void and cannot be
    // used in a function that returns a QString.
    QString source(const QString &name, const std::vector<int> &pages, int size = 8)
    {
        const QString file = path(QStringLiteral("in/") + name);
        QDir().mkpath(QFileInfo(file).path());
        if (!TestTiff::writeGreyPages(file, pages, size, size))
            qWarning("could not write %s", qPrintable(file));
        return file;
    }

    // Starts the program with --convert plus the arguments and returns at once, so several runs
    // can overlap. The process is a child of the test object, and finish() must be called to
    // collect it.
    QProcess *start(const QStringList &arguments)
    {
        auto *process = new QProcess(this);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // These variables are removed so the program cannot reach a display and runs as a batch
        // would.
        for (const char *display : { "DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM" })
            env.remove(QString::fromLatin1(display));
        // TEMP points at T, so anything the program keeps temporarily lands where leftInTemp()
        // looks.
        env.insert(QStringLiteral("TEMP"), temp());
        // XDG_CONFIG_HOME points at the test's config folder, the folder that holds
        // settingsFile().
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), path(QStringLiteral("config")));
        process->setProcessEnvironment(env);
        // Relative arguments such as out or in/one.tif resolve against the test folder.
        process->setWorkingDirectory(m_dir->path());
        process->start(
            QStringLiteral(WRENFIELD_EXECUTABLE), QStringList { QStringLiteral("--convert") } + arguments);
        return process;
    }

    static Outcome finish(QProcess *process)
    {
        // Waits up to 120000 ms, two minutes. On a timeout it only warns and reads whatever stderr
        // holds.
        if (!process->waitForFinished(120000))
            qWarning("wrenfield --convert did not end");
        Outcome outcome { process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -1,
            QString::fromLocal8Bit(process->readAllStandardError()) };
        // Deletion waits for the event loop. By then the Outcome already holds the exit code and
        // stderr.
        process->deleteLater();
        return outcome;
    }

    // Blocking form of start() followed by finish(), for tests that run one process at a time.
    Outcome convert(const QStringList &arguments) { return finish(start(arguments)); }

    QStringList namesIn(const QString &folder) const
    {
        // File names only, hidden ones included, sorted by name so that test rows can list the
        // expected outputs alphabetically.
        return QDir(path(folder)).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }

    QStringList leftInTemp() const
    {
        // Folders and hidden entries count too, so any leftover in T fails cleanup().
        return QDir(temp()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

private slots:
    void init()
    {
        // A new folder for each test keeps one test's outputs away from the next.
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        QVERIFY(QDir().mkpath(temp()));
        // T is readable, writable and searchable by its owner only.
        QVERIFY(QFile::setPermissions(
            temp(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        QVERIFY(QDir().mkpath(path(QStringLiteral("out"))));
        QVERIFY(QDir().mkpath(QFileInfo(settingsFile()).path()));
        // Extension=png here, yet rows that pass no --extension still scan for tif. So --convert
        // must not take it from this file, and cleanup() checks the bytes stay as written.
        m_settings = "[Wrenfield]\nOption1=True\nText1=/somewhere/else\nJPGQuality=10\nExtension=png\n";
        QVERIFY(TestFiles::write(settingsFile(), m_settings));
    }

    // A scheduled job must never change what the window remembers, nor leave anything in the
    // temporary folder.
    void cleanup()
    {
        QCOMPARE(TestFiles::read(settingsFile()), m_settings);
        // The config folder may hold only this one file, so a new file there fails the test just
        // as a change would.
        QCOMPARE(contents(path(QStringLiteral("config"))).keys(),
            QStringList { QStringLiteral("Kestrova/Wrenfield.conf") });
        QCOMPARE(leftInTemp(), QStringList());
    }

    void aFolderTreeIsScannedByTheAdderRules_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QStringList>("written");
        const QStringList tiffs
            = { QStringLiteral("a_1.bmp"), QStringLiteral("a_2.bmp"), QStringLiteral("b_1.bmp"),
                  QStringLiteral("c_1.bmp"), QStringLiteral("e_1.bmp"), QStringLiteral("given_1.bmp") };
        // With the default tif, a.tif gives two pages and sub/b.TIFF matches in upper case. c.tif
        // is found two levels down and e.tif inside the hidden .config folder. ~a.tif and
        // .hidden.tif are skipped, and given.dat is converted because it was named.
        QTest::newRow("tif, which finds .TIFF") << QStringList() << 0 << tiffs;
        // A leading dot on the extension changes nothing, so the same six files result.
        QTest::newRow("a dot in front") << QStringList { QStringLiteral("--extension=.tif") } << 0 << tiffs;
        // Every file: the notes are tried and named, but "~" and hidden files stay out.
        QTest::newRow("every file") << QStringList { QStringLiteral("--extension"), QStringLiteral("*") } << 1
                                    << tiffs;
        // png matches nothing in the tree, which leaves only the named given.dat.
        QTest::newRow("another extension") << QStringList { QStringLiteral("--extension"),
            QStringLiteral("png") } << 0 << QStringList { QStringLiteral("given_1.bmp") };
    }

    void aFolderTreeIsScannedByTheAdderRules()
    {
        QFETCH(QStringList, options);
        QFETCH(int, exitCode);
        QFETCH(QStringList, written);
        // Page values 10 and 20 make the second page recognisable in a_2.bmp.
        source(QStringLiteral("tree/a.tif"), { 10, 20 });
        source(QStringLiteral("tree/~a.tif"), { 11 });
        source(QStringLiteral("tree/.hidden.tif"), { 12 });
        QVERIFY(TestFiles::write(path(QStringLiteral("in/tree/notes.txt")), "words"));
        source(QStringLiteral("tree/sub/b.TIFF"), { 30 });
        source(QStringLiteral("tree/sub/deeper/c.tif"), { 40 });
        // The file in this folder appears in no row's expected list.
        source(QStringLiteral("tree/bad\x01name/d.tif"), { 50 });
        source(QStringLiteral("tree/.config/e.tif"), { 60 }); // hidden, not system: entered
        // A link from sub/loop back to the tree root makes a cycle. Every expected list holds each
        // file once, so the scan must not go round it.
        QVERIFY(QFile::link(path(QStringLiteral("in/tree")), path(QStringLiteral("in/tree/sub/loop"))));
        // A file named on the command line is taken as it is, whatever its extension.
        const QString given = source(QStringLiteral("given.dat"), { 70 });

        const Outcome outcome = convert(options
            + QStringList {
                QStringLiteral("--output"), QStringLiteral("out"), path(QStringLiteral("in/tree")), given });
        // Only the every-file row exits with 1, because notes.txt gives no BMP.
        QCOMPARE(outcome.exitCode, exitCode);
        QCOMPARE(namesIn(QStringLiteral("out")), written);
        if (written.contains(QStringLiteral("a_2.bmp"))) {
            // a_2 must carry the second page's 20, and e_1 the 60 written inside the hidden
            // .config folder.
            QCOMPARE(TestTiff::firstPixelValue(path(QStringLiteral("out/a_2.bmp"))), 20);
            QCOMPARE(TestTiff::firstPixelValue(path(QStringLiteral("out/e_1.bmp"))), 60);
        }
        // The notes.txt message must appear exactly when the run exited with 1.
        QCOMPARE(outcome.errors.contains(QStringLiteral("notes.txt: not a TIFF file")), exitCode == 1);
    }

    void exitCodesAndMessages_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("says"); // <dir> stands for the test's folder
        QTest::addColumn<int>("bmpFiles");
        const QString out = QStringLiteral("--output=out");
        const QString one = QStringLiteral("in/one.tif");
        // one.tif has two pages, hence 2 BMP files from 1 source.
        QTest::newRow("every page") << QStringList { out, one } << 0
                                    << "wrenfield: 1 of 1 files converted, 2 BMP files written in 0:0" << 2;
        // notes.tif holds text and gone.tif does not exist. Both are listed under the summary, and
        // the exit code becomes 1.
        QTest::newRow("a file gives nothing")
            << QStringList { out, one, QStringLiteral("in/notes.tif"), QStringLiteral("in/gone.tif") } << 1
            << "\n2 files produced no BMP file:\n<dir>/in/notes.tif: not a TIFF file\n"
               "<dir>/in/gone.tif: cannot be read: File not found\n"
            << 2;
        // With --quiet and no failure, stderr stays empty.
        QTest::newRow("quiet when all went well")
            << QStringList { QStringLiteral("--quiet"), out, one } << 0 << "" << 2;
        // in/empty exists but holds no file. That gives exit 0, not an error.
        QTest::newRow("nothing to convert")
            << QStringList { out, QStringLiteral("in/empty") } << 0 << "wrenfield: No files added.\n"
            << 0;
        // This row and the three after it are usage errors: each exits with 2 and writes no BMP.
        QTest::newRow("unknown option")
            << QStringList { QStringLiteral("--colour"), one } << 2
            << "wrenfield: unknown option '--colour'\nUsage: wrenfield --convert [OPTION]... [--] PATH...\n"
            << 0;
        QTest::newRow("malformed value")
            << QStringList { QStringLiteral("--jobs"), QStringLiteral("two"), one } << 2
            << "wrenfield: --jobs takes a number from 1 to 256, not 'two'\n"
            << 0;
        QTest::newRow("no path") << QStringList { QStringLiteral("--quality=40") } << 2
                                 << "wrenfield: --convert needs a file or folder to convert\n"
                                 << 0;
        QTest::newRow("missing output folder")
            << QStringList { QStringLiteral("--output"), QStringLiteral("nowhere"), one } << 2
            << "wrenfield: <dir>/nowhere: Folder does not exist. Please select another folder.\n"
            << 0;
    }

    void exitCodesAndMessages()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, says);
        QFETCH(int, bmpFiles);
        // The program reports absolute paths, so the placeholder becomes the test folder.
        says.replace(QStringLiteral("<dir>"), m_dir->path());
        // Every row runs against the same inputs: a two-page one.tif, a text file named notes.tif
        // and an empty folder.
        source(QStringLiteral("one.tif"), { 1, 2 });
        QVERIFY(TestFiles::write(path(QStringLiteral("in/notes.tif")), "not a picture"));
        QVERIFY(QDir().mkpath(path(QStringLiteral("in/empty"))));
        const Outcome outcome = convert(arguments);
        QCOMPARE(outcome.exitCode, exitCode);
        // contains() of an empty string holds for any text, so the quiet row needs this exact
        // check.
        if (says.isEmpty())
            QCOMPARE(outcome.errors, QString());
        QVERIFY2(outcome.errors.contains(says), qPrintable(outcome.errors));
        // Counts only what reached out. Rows without --output=out expect 0.
        QCOMPARE(namesIn(QStringLiteral("out")).size(), bmpFiles);
        // Error output is not a terminal here: no status line rewritten in place.
        QVERIFY(!outcome.errors.contains(QLatin1Char('\r')));
    }

    void besideTheSourceAtTheQualityAsked()
    {
        // One single-page file and one two-page file in different folders, converted at --quality
        // 10.
        const QString a = source(QStringLiteral("x/a.tif"), { 200 });
        const QString b = source(QStringLiteral("y/b.tif"), { 0, 255 });
        const Outcome outcome = convert(
            { QStringLiteral("--beside-source"), QStringLiteral("--quality"), QStringLiteral("10"), a, b });
        QCOMPARE(outcome.exitCode, 0);
        for (const QString &bmp : { QStringLiteral("in/x/a_1.bmp"), QStringLiteral("in/y/b_1.bmp"),
                 QStringLiteral("in/y/b_2.bmp") })
            QCOMPARE(int(TestFiles::read(path(bmp)).at(28)), 1); // halftone: a 1-bit BMP
        // --beside-source sends nothing to out.
        QCOMPARE(namesIn(QStringLiteral("out")), QStringList());
    }

    // Four jobs leave byte for byte what one job leaves, name clashes included: of the files
    // called scan, the later entry wins each name it writes.
    void fourJobsLeaveWhatOneJobLeaves()
    {
        QStringList paths;
        // x/scan.tif has four 300-pixel pages, y one page and z two. All three map to the names
        // scan_1 onwards, so their outputs collide.
        paths << source(QStringLiteral("x/scan.tif"), { 11, 12, 13, 14 }, 300)
              << source(QStringLiteral("y/scan.tif"), { 21 })
              << source(QStringLiteral("z/scan.tiff"), { 31, 32 });
        // fi gets i % 4 + 1 pages of value 40 + i, at 16 + 8i pixels. For example f3 has 4 pages
        // of 40 pixels.
        for (int i = 0; i < 9; ++i)
            paths << source(QStringLiteral("many/f%1.tif").arg(i),
                std::vector<int>(static_cast<std::size_t>(i % 4 + 1), 40 + i), 16 + 8 * i);
        QVERIFY(TestFiles::write(path(QStringLiteral("in/bad.tif")), "not a picture"));
        // Index 5 puts the unreadable file after f1, so one failure sits in the middle of the
        // queue.
        paths.insert(5, path(QStringLiteral("in/bad.tif")));

        QVERIFY(QDir().mkpath(path(QStringLiteral("out1"))));
        QVERIFY(QDir().mkpath(path(QStringLiteral("out4"))));
        const Outcome one
            = convert(QStringList { QStringLiteral("--jobs=1"), QStringLiteral("--output=out1") } + paths);
        const Outcome four
            = convert(QStringList { QStringLiteral("--jobs=4"), QStringLiteral("--output=out4") } + paths);
        // Both runs exit with 1 because bad.tif gives no BMP.
        QCOMPARE(one.exitCode, 1);
        QCOMPARE(four.exitCode, 1);
        const QMap<QString, QByteArray> expected = contents(path(QStringLiteral("out1")));
        // f0 to f8 give 1+2+3+4+1+2+3+4+1 = 21 files, and the three scans share scan_1 to scan_4,
        // 4 more. bad.tif gives none.
        QCOMPARE(expected.size(), 4 + 21); // scan_1 to scan_4, and 1 + 2 + 3 + 4 + 1 + ... pages
        QVERIFY(contents(path(QStringLiteral("out4"))) == expected);
        // z/scan.tiff is the last of the three, so it owns scan_1 (31) and scan_2 (32). Only x has
        // a third page, so scan_3 keeps 13.
        QCOMPARE(TestTiff::firstPixelValue(path(QStringLiteral("out4/scan_1.bmp"))), 31);
        QCOMPARE(TestTiff::firstPixelValue(path(QStringLiteral("out4/scan_2.bmp"))), 32);
        QCOMPARE(TestTiff::firstPixelValue(path(QStringLiteral("out4/scan_3.bmp"))), 13);
        // The same report, after the line with the time.
        QCOMPARE(four.errors.section(QLatin1Char('\n'), 1), one.errors.section(QLatin1Char('\n'), 1));
    }

    // Two batches at the same time, each over half of a folder, into one output folder: both
    // finish, and together they leave what one batch over the whole folder leaves.
    void twoBatchesAtOnceOverHalvesLeaveWhatOneLeaves()
    {
        QStringList first;
        QStringList second;
        for (int i = 0; i < 16; ++i)
            (i < 8 ? first : second) << source(QStringLiteral("all/page%1.tif").arg(i), { i, i + 100 }, 64);
        QVERIFY(QDir().mkpath(path(QStringLiteral("together"))));
        // Both processes start before either is waited on, so they run at once into the same out
        // folder.
        QProcess *a
            = start(QStringList { QStringLiteral("--jobs=2"), QStringLiteral("--output=out") } + first);
        QProcess *b
            = start(QStringList { QStringLiteral("--jobs=2"), QStringLiteral("--output=out") } + second);
        QCOMPARE(finish(a).exitCode, 0);
        QCOMPARE(finish(b).exitCode, 0);
        // The reference run converts the whole in/all folder into together.
        QCOMPARE(
            convert({ QStringLiteral("--output=together"), path(QStringLiteral("in/all")) }).exitCode, 0);
        const QMap<QString, QByteArray> together = contents(path(QStringLiteral("together")));
        // 16 sources of two pages each give 32 files.
        QCOMPARE(together.size(), 32);
        QVERIFY(contents(path(QStringLiteral("out"))) == together);
    }

    void anInterruptLeavesOnlyWholeFiles_data()
    {
        QTest::addColumn<int>("signalNumber");
        // Both signals must produce the same outcome, checked below.
        QTest::newRow("Ctrl+C") << SIGINT;
        QTest::newRow("kill") << SIGTERM;
    }

    // Ctrl+C or kill in the middle: the helpers end, no new file starts, every BMP left is
    // whole, the temporary folder is clean, and the summary says what was done.
    void anInterruptLeavesOnlyWholeFiles()
    {
        QFETCH(int, signalNumber);
        // 300 copies of a three-page 200-pixel TIFF make up to 900 BMPs, enough work for the
        // signal to land mid-run.
        const QString model = source(QStringLiteral("model.tif"), { 1, 2, 3 }, 200);
        QVERIFY(QDir().mkpath(path(QStringLiteral("in/many"))));
        for (int i = 0; i < 300; ++i)
            QVERIFY(QFile::copy(model, path(QStringLiteral("in/many/scan%1.tif").arg(i))));
        QProcess *process = start(
            { QStringLiteral("--jobs=2"), QStringLiteral("--output=out"), path(QStringLiteral("in/many")) });
        // Waits up to 60 s for at least two BMPs, so the run is known to be under way.
        QTRY_VERIFY_WITH_TIMEOUT(namesIn(QStringLiteral("out")).size() >= 2, 60000);
        // The signal goes straight to the process id. A result of 0 means it was delivered.
        QCOMPARE(::kill(static_cast<pid_t>(process->processId()), signalNumber), 0);
        const Outcome outcome = finish(process);

        // Exit code 130 for SIGINT and SIGTERM alike.
        QCOMPARE(outcome.exitCode, 130);
        QVERIFY2(
            outcome.errors.contains(QStringLiteral("wrenfield: interrupted: ")), qPrintable(outcome.errors));
        QVERIFY(outcome.errors.contains(QStringLiteral(" not started.")));
        const QMap<QString, QByteArray> left = contents(path(QStringLiteral("out")));
        // Fewer than 900 BMPs shows the run stopped early.
        QVERIFY(left.size() < 900);
        for (auto it = left.cbegin(); it != left.cend(); ++it)
            QVERIFY2(
                !it.key().startsWith(QLatin1Char('.')) && isCompleteBmp(it.value()), qPrintable(it.key()));
    }
};

// Runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestConvert)
#include "tst_convert.moc"
