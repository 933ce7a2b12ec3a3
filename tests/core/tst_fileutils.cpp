// SPDX-License-Identifier: MIT
#include "core/errors/runtimeerror.h"
#include "core/main/fileutils.h"
#include "fakes/testfiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Main;

namespace { } // namespace

class TestFileUtils : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString path(const QString &name) const { return m_dir->filePath(name); }

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }

    // Each row gives the result with a backslash separator and with a slash separator. The rows
    // trace one rule. A path that starts with separators loses that whole run and gets the prefix
    // instead: "\x" becomes "\\x", and "///home//u" becomes "/home/u". Inside the path, each
    // non-overlapping pair becomes one separator, so a run of three leaves two.
    void cleanPath_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("windows");
        QTest::addColumn<QString>("posix");
        QTest::newRow("doubled inside") << "D:\\Out\\\\scan"
                                        << "D:\\Out\\scan"
                                        << "D:\\Out\\\\scan";
        QTest::newRow("network path") << "\\\\server\\share\\\\x"
                                      << "\\\\server\\share\\x"
                                      << "-";
        QTest::newRow("single leading") << "\\x"
                                        << "\\\\x"
                                        << "-";
        QTest::newRow("run of three") << "a\\\\\\b"
                                      << "a\\\\b"
                                      << "-";
        QTest::newRow("leading run") << "\\\\\\\\x\\\\y"
                                     << "\\\\x\\y"
                                     << "-";
        QTest::newRow("posix doubled") << "/out//scan"
                                       << "-"
                                       << "/out/scan";
        QTest::newRow("posix leading run") << "///home//u"
                                           << "-"
                                           << "/home/u";
        QTest::newRow("posix run of three") << "a///b"
                                            << "-"
                                            << "a//b";
        QTest::newRow("empty") << ""
                               << ""
                               << "";
    }

    void cleanPath()
    {
        QFETCH(QString, path);
        QFETCH(QString, windows);
        QFETCH(QString, posix);
        // "-" marks a case that only makes sense with the other separator.
        if (windows != QStringLiteral("-"))
            QCOMPARE(cleanPathWith(path, QLatin1Char('\\'), QStringLiteral("\\\\")), windows);
        // CleanPath must agree with the slash form on every row where that form applies.
        if (posix != QStringLiteral("-")) {
            QCOMPARE(cleanPathWith(path, QLatin1Char('/'), QStringLiteral("/")), posix);
            QCOMPARE(CleanPath(path), posix);
        }
    }

    // FolderPart keeps the trailing separator. FileNamePart is whatever follows the last
    // separator, which is empty for "/a/b/". StripExtension cuts at the last dot, except a dot
    // that starts the name, so ".profile" and "/a/b/" come back unchanged.
    void pathParts_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("stripped");
        QTest::newRow("full path") << "/a/b.tif"
                                   << "/a/"
                                   << "b.tif"
                                   << "/a/b";
        QTest::newRow("bare name") << "scan.tif"
                                   << ""
                                   << "scan.tif"
                                   << "scan";
        QTest::newRow("two dots") << "a.b.tif"
                                  << ""
                                  << "a.b.tif"
                                  << "a.b";
        QTest::newRow("dot file") << ".profile"
                                  << ""
                                  << ".profile"
                                  << ".profile";
        QTest::newRow("no extension") << "readme"
                                      << ""
                                      << "readme"
                                      << "readme";
        QTest::newRow("trailing separator") << "/a/b/"
                                            << "/a/b/"
                                            << ""
                                            << "/a/b/";
        QTest::newRow("empty") << ""
                               << ""
                               << ""
                               << "";
    }

    void pathParts()
    {
        QFETCH(QString, path);
        QFETCH(QString, folder);
        QFETCH(QString, name);
        QFETCH(QString, stripped);
        QCOMPARE(FolderPart(path), folder);
        QCOMPARE(FileNamePart(path), name);
        QCOMPARE(StripExtension(path), stripped);
        // folderPartWith splits on the separator it is given, so a backslash path keeps "C:\a\" as
        // its folder.
        QCOMPARE(
            folderPartWith(QStringLiteral("C:\\a\\b.tif"), QLatin1Char('\\')), QStringLiteral("C:\\a\\"));
    }

    // All matching ignores case.
    void patterns_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<bool>("matches");
        QTest::newRow("case-insensitive") << "SCAN.TIF"
                                          << "*.tif" << true;
        QTest::newRow("other extension") << "scan.png"
                                         << "*.tif" << false;
        // The short-name rule: a three-letter pattern extension also finds longer ones that
        // begin with it, and nothing else.
        QTest::newRow("tif finds tiff") << "scan.Tiff"
                                        << "*.tif" << true;
        QTest::newRow("htm finds html") << "page.html"
                                        << "*.htm" << true;
        QTest::newRow("tiff is not tif") << "scan.tif"
                                         << "*.tiff" << false;
        // Only a pattern extension of exactly three letters widens to longer extensions. "ti"
        // needs an exact match, and a widened match must still begin with the pattern's three
        // letters, so "tfif" fails.
        QTest::newRow("two letters stay exact") << "scan.tiff"
                                                << "*.ti" << false;
        QTest::newRow("tif is not tfi") << "scan.tfif"
                                        << "*.tif" << false;
        // The widening also applies when the pattern has a fixed prefix before its star.
        QTest::newRow("short name in a prefix pattern") << "kestrovaaa.tiff"
                                                        << "kestrova*.tif" << true;
        // With no dot at all, "*.tif" has nothing to compare its extension against and fails.
        QTest::newRow("no dot in the name") << "tiff"
                                            << "*.tif" << false;
        QTest::newRow("tif star") << "scan.tiff"
                                  << "*.tif*" << true;
        // "*.*" accepts a name without any dot.
        QTest::newRow("all with dot") << "README"
                                      << "*.*" << true;
        QTest::newRow("prefix") << "kestrovaaab.tif"
                                << "kestrova*.tif" << true;
        QTest::newRow("prefix upper") << "KESTROVAaab.TIF"
                                      << "kestrova*.tif" << true;
        QTest::newRow("prefix missing") << "kestrel.tif"
                                        << "kestrova*.tif" << false;
        QTest::newRow("question mark") << "a1.tif"
                                       << "a?.tif" << true;
        QTest::newRow("question needs one") << "a.tif"
                                            << "a?.tif" << false;
        // The accented "ά" in the pattern does not match "Α", so accents are not folded even
        // though case is.
        QTest::newRow("greek") << "ΣΑΡΩΣΗ.TIF"
                               << "σάρωση.tif" << false;
        // Case folding reaches beyond ASCII: "ΣΚΑΝ" matches "σκαν".
        QTest::newRow("greek case") << "ΣΚΑΝ.tif"
                                    << "σκαν.TIF" << true;
    }

    void patterns()
    {
        QFETCH(QString, name);
        QFETCH(QString, pattern);
        QFETCH(bool, matches);
        QCOMPARE(matchesPattern(name, pattern), matches);
    }

    // FileExists is true for anything present that is not a dangling link. FileCanOpen is true
    // only for a file or a link to one. FolderExists is empty when nothing can be found at the
    // path, or the path cannot be looked up, and false when something that is not a folder is
    // there.
    void existenceTests()
    {
        QVERIFY(TestFiles::write(path(QStringLiteral("file.tif")), "x"));
        QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("folder.tif")));
        QVERIFY(QFile::link(path(QStringLiteral("nowhere")), path(QStringLiteral("dangling"))));
        QVERIFY(QFile::link(path(QStringLiteral("file.tif")), path(QStringLiteral("link.tif"))));
        QCOMPARE(::mkfifo(QFile::encodeName(path(QStringLiteral("fifo"))).constData(), 0600), 0);
        // A 5000-character name is too long for the system to look up, so it must count as absent
        // rather than throw.
        const QString tooLong = m_dir->path() + QLatin1Char('/') + QString(5000, QLatin1Char('x'));

        struct Case
        {
            QString path;
            bool exists;
            bool canOpen;
            std::optional<bool> folder;
        };
        // A dangling link gives false for FolderExists, not empty. A NUL inside the path makes the
        // lookup fail, so the path counts as absent; it does not find "file.tif" by cutting the
        // name short.
        const Case cases[] = {
            { path(QStringLiteral("file.tif")), true, true, false },
            { path(QStringLiteral("folder.tif")), true, false, true },
            { path(QStringLiteral("missing")), false, false, std::nullopt },
            { path(QStringLiteral("dangling")), false, false, false },
            { path(QStringLiteral("link.tif")), true, true, false },
            { path(QStringLiteral("fifo")), true, false, false },
            { path(QStringLiteral("*.tif")), false, false, std::nullopt },
            { tooLong, false, false, std::nullopt },
            { QString(), false, false, std::nullopt },
            { path(QStringLiteral("file.tif")) + QChar(0) + QStringLiteral("x"), false, false, std::nullopt },
        };
        for (const Case &c : cases) {
            QCOMPARE(FileExists(c.path), c.exists);
            QCOMPARE(FileCanOpen(c.path), c.canOpen);
            QCOMPARE(FolderExists(c.path), c.folder);
        }
        // A real file literally named with a wildcard is still refused, as the system's open
        // would refuse it.
        QVERIFY(TestFiles::write(path(QStringLiteral("what?.tif")), "x"));
        QVERIFY(!FileCanOpen(path(QStringLiteral("what?.tif"))));
    }

    // The result is sorted without regard to case: "KESTROVAaab.TIF" falls between "aaaa" and
    // "aaac". A folder, a fifo and a dangling link are left out even though their names match the
    // pattern.
    void listFilesSortsAndFilters()
    {
        // Written in an order the directory will not return them in.
        const QStringList names = { QStringLiteral("kestrovaaac.tif"), QStringLiteral("KESTROVAaab.TIF"),
            QStringLiteral("kestrovaaaa.tif"), QStringLiteral("kestrovaaba.tif"), QStringLiteral("other.tif"),
            QStringLiteral("kestrova.txt") };
        for (const QString &n : names)
            QVERIFY(TestFiles::write(path(n), "x"));
        QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("kestrovafolder.tif")));
        QCOMPARE(::mkfifo(QFile::encodeName(path(QStringLiteral("kestrovafifo.tif"))).constData(), 0600), 0);
        QVERIFY(QFile::link(path(QStringLiteral("gone")), path(QStringLiteral("kestrovadangling.tif"))));

        const QStringList expected = { QStringLiteral("kestrovaaaa.tif"), QStringLiteral("KESTROVAaab.TIF"),
            QStringLiteral("kestrovaaac.tif"), QStringLiteral("kestrovaaba.tif") };
        QCOMPARE(ListFiles(m_dir->path(), QStringLiteral("kestrova*.tif")), expected);
        // A trailing separator on the folder must not change the result.
        QCOMPARE(ListFiles(m_dir->path() + QLatin1Char('/'), QStringLiteral("kestrova*.tif")), expected);
        // The six written files match "*.*". The folder, the fifo and the dangling link are
        // excluded even here.
        QCOMPARE(ListFiles(m_dir->path(), QStringLiteral("*.*")).size(), 6);
        QVERIFY(ListFiles(m_dir->path(), QStringLiteral("*.bmp")).isEmpty());
    }

    // The zero-padded names make name order equal numeric order, from f000 to f150.
    void listFilesManyAndNowhere()
    {
        for (int i = 0; i < 151; ++i)
            QVERIFY(TestFiles::write(path(QStringLiteral("f%1.tif").arg(i, 3, 10, QLatin1Char('0'))), "x"));
        const QStringList all = ListFiles(m_dir->path(), QStringLiteral("*.tif"));
        QCOMPARE(all.size(), 151);
        QCOMPARE(all.first(), QStringLiteral("f000.tif"));
        QCOMPARE(all.last(), QStringLiteral("f150.tif"));
        // A missing folder, a file given as the folder, and an overlong path all give an empty
        // list rather than an error.
        QVERIFY(ListFiles(path(QStringLiteral("missing")), QStringLiteral("*.*")).isEmpty());
        QVERIFY(ListFiles(path(QStringLiteral("f000.tif")), QStringLiteral("*.*")).isEmpty());
        QVERIFY(ListFiles(QString(5000, QLatin1Char('y')), QStringLiteral("*.*")).isEmpty());
    }

    // A read-only file is still deleted. A folder is left in place, and a missing path does
    // nothing.
    void removeFile()
    {
        const QString readOnly = path(QStringLiteral("ro.tif"));
        QVERIFY(TestFiles::write(readOnly, "x"));
        QVERIFY(QFile::setPermissions(readOnly, QFileDevice::ReadOwner));
        RemoveFile(readOnly);
        QVERIFY(!QFile::exists(readOnly));

        QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("folder")));
        RemoveFile(path(QStringLiteral("folder")));
        QVERIFY(QFileInfo(path(QStringLiteral("folder"))).isDir());
        RemoveFile(path(QStringLiteral("missing"))); // no effect, no throw
    }

    // The copy replaces the target's content and leaves the source unchanged. The target path has
    // a doubled separator yet still reaches out.bmp.
    void copyFileChecked()
    {
        const QString source = path(QStringLiteral("src.tif"));
        const QString target = path(QStringLiteral("out.bmp"));
        QVERIFY(TestFiles::write(source, "new content"));
        QVERIFY(TestFiles::write(target, "old"));
        QVERIFY(CopyFileChecked(source, m_dir->path() + QStringLiteral("//out.bmp")));
        QCOMPARE(TestFiles::read(target), QByteArray("new content"));
        QCOMPARE(TestFiles::read(source), QByteArray("new content"));

        QCOMPARE(::mkfifo(QFile::encodeName(path(QStringLiteral("fifo"))).constData(), 0600), 0);
        const QString missingFolder = path(QStringLiteral("nowhere/out.bmp"));
        QVERIFY(!CopyFileChecked(source, missingFolder));
        QVERIFY(!QFile::exists(missingFolder));
        // A wildcard source, a fifo source, a blank source and an empty target each return false,
        // and none of them creates x.bmp.
        QVERIFY(!CopyFileChecked(path(QStringLiteral("*.tif")), path(QStringLiteral("x.bmp"))));
        QVERIFY(!CopyFileChecked(path(QStringLiteral("fifo")), path(QStringLiteral("x.bmp"))));
        QVERIFY(!CopyFileChecked(QStringLiteral("  "), target));
        QVERIFY(!CopyFileChecked(source, QString()));
        QVERIFY(!QFile::exists(path(QStringLiteral("x.bmp"))));

        // A target that is a folder stays a folder.
        QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("dir.bmp")));
        // When the target is a folder, the copy must return false and leave the folder in place.
        QVERIFY(!CopyFileChecked(source, path(QStringLiteral("dir.bmp"))));
        QVERIFY(QFileInfo(path(QStringLiteral("dir.bmp"))).isDir());
        // No temporary file is left behind in any of these cases.
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden | QDir::System).size(), 3);
    }

    // The 1 MiB source cannot fit under a 64 KiB file-size limit. The test ignores SIGXFSZ because
    // the system sends that signal when a write exceeds the limit, and its default action ends the
    // process. With the signal ignored, the write simply returns an error.
    void copyFileFailingMidwayLeavesTargetUnchanged()
    {
        // A file-size limit makes the write fail part-way, as a full disk would.
        const QString source = path(QStringLiteral("big.tif"));
        const QString target = path(QStringLiteral("out.bmp"));
        QVERIFY(TestFiles::write(source, QByteArray(1 << 20, 'n')));
        QVERIFY(TestFiles::write(target, "old"));
        rlimit old {};
        QCOMPARE(::getrlimit(RLIMIT_FSIZE, &old), 0);
        auto previous = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = old;
        limited.rlim_cur = 64 * 1024;
        QCOMPARE(::setrlimit(RLIMIT_FSIZE, &limited), 0);
        // The limit and the signal handler are put back before any check runs. A failing QCOMPARE
        // returns at once and would otherwise leave them in force for the later tests.
        const bool copied = CopyFileChecked(source, target);
        ::setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, previous);

        QVERIFY(!copied);
        QCOMPARE(TestFiles::read(target), QByteArray("old"));
        // Only big.tif and out.bmp remain, so the failed copy left no partial or temporary file
        // behind.
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
    }

    // WriteTextFile replaces the file's content with the text in UTF-8 plus a newline, so "Σ"
    // becomes the bytes CE A3 followed by 0A.
    void writeTextFile()
    {
        const QString file = path(QStringLiteral("marker.tmp"));
        WriteTextFile(QStringLiteral("Wrenfield"), file);
        QCOMPARE(TestFiles::read(file), QByteArray("Wrenfield\n"));
        WriteTextFile(QStringLiteral("Σ"), file);
        QCOMPARE(TestFiles::read(file), QByteArray("\xce\xa3\n"));

        struct Case
        {
            QString path;
            int error;
        };
        QCOMPARE(::mkfifo(QFile::encodeName(path(QStringLiteral("fifo"))).constData(), 0600), 0);
        // Failures are thrown as RuntimeError. A missing folder gives 76, the number the
        // error-trap tests show as "Path not found"; a folder or a fifo as the target gives 75.
        const Case failures[] = {
            { path(QStringLiteral("missing/marker.tmp")), 76 }, { m_dir->path(), 75 },
            { path(QStringLiteral("fifo")), 75 }, // no reader: fails at once instead of waiting
        };
        for (const Case &c : failures) {
            try {
                WriteTextFile(QStringLiteral("x"), c.path);
                QFAIL("expected a RuntimeError");
            } catch (const RuntimeError &e) {
                QCOMPARE(e.number(), c.error);
            }
        }
    }
};

QTEST_GUILESS_MAIN(TestFileUtils)
#include "tst_fileutils.moc"
