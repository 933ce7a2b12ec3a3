// SPDX-License-Identifier: MIT
// The folder scanner and the folder adders' listing, on real temporary trees.
#include "core/addfolder/folderfiles.h"
#include "core/addfolder/getsubdirectories.h"
#include "core/filelist/filelistmodel.h"
#include "fakes/fakeprompts.h"
#include "fakes/permissions.h"
#include "fakes/testfiles.h"
#include "fakes/teststrings.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace AddFolder;

class TestAddFolder : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    FakePrompts m_prompts;

    // The tree's root, open to everyone so that a test may look at it without root's rights.
    QString root() const { return m_dir->path() + QStringLiteral("/tree"); }
    QString at(const QString &relative) const { return root() + QLatin1Char('/') + relative; }

    // Creates folders (names ending in "/") and empty files below the tree's root.
    void make(const QStringList &entries)
    {
        for (const QString &entry : entries) {
            if (entry.endsWith(QLatin1Char('/')))
                QVERIFY(QDir().mkpath(at(entry)));
            else
                QVERIFY(TestFiles::write(at(entry), "x"));
        }
    }

    // The scan of the tree's root, with paths relative to the root ("" for the root).
    QStringList scan(bool recurse = true)
    {
        FolderCollection folders { root() + QLatin1Char('/') };
        GetSubDirectories2016(folders, recurse, m_prompts);
        return relative(folders);
    }

    QStringList relative(const QStringList &paths) const
    {
        QStringList result;
        for (const QString &p : paths)
            result.append(p.startsWith(root() + QLatin1Char('/')) ? p.mid(root().size() + 1) : p);
        result.replaceInStrings(QRegularExpression(QStringLiteral("^$")), QStringLiteral("/"));
        return result;
    }

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        QVERIFY(QDir().mkpath(root()));
        QVERIFY(QFile::setPermissions(m_dir->path(),
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadOther
                | QFileDevice::ExeOther));
        m_prompts = FakePrompts();
    }

    void badCharacters_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("bad");
        QTest::newRow("plain") << "scans 2024" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("accents") << QStringLiteral("Prüfungen été") << false;
        QTest::newRow("other scripts") << QStringLiteral("写真 Фото") << false;
        QTest::newRow("tab") << "a\tb" << true;
        QTest::newRow("newline") << "a\nb" << true;
        QTest::newRow("delete") << QStringLiteral("a\u007fb") << true;
        QTest::newRow("C1 control") << QStringLiteral("a\u0085b") << true;
        QTest::newRow("last C1 control") << QStringLiteral("a\u009f") << true;
        QTest::newRow("first after C1") << QStringLiteral("a\u00a0") << false;
        QTest::newRow("question mark") << "what?" << true;
    }

    void badCharacters()
    {
        QFETCH(QString, name);
        QFETCH(bool, bad);
        QCOMPARE(NameHasBadChars(name), bad);
    }

    void breadthFirstInNameOrder()
    {
        // Made in an order that is neither the names' nor breadth-first.
        make({ QStringLiteral("d/"), QStringLiteral("b/c/"), QStringLiteral("B2/"),
            QStringLiteral("b/a/x/") });
        QCOMPARE(scan(), strings({ "/", "b/", "B2/", "d/", "b/a/", "b/c/", "b/a/x/" }));
        QCOMPARE(scan(false), strings({ "/", "b/", "B2/", "d/" }));
    }

    void aFolderWithoutSubfoldersComesBackAlone()
    {
        make({ QStringLiteral("only.tif") });
        QCOMPARE(scan(), strings({ "/" }));
    }

    void namesItCannotUseAreLeftOutWithEverythingBelow()
    {
        make({ QStringLiteral("good/"), QStringLiteral("tab\there/below/"), QStringLiteral("ask?/below/") });
        // A name whose bytes are not UTF-8 cannot be named again once read as text.
        const QByteArray broken = QFile::encodeName(root()) + "/bad\xff\xfe";
        QCOMPARE(::mkdir(broken.constData(), 0755), 0);
        QCOMPARE(::mkdir((broken + "/below").constData(), 0755), 0);
        QCOMPARE(scan(), strings({ "/", "good/" }));
        // The temporary folder's clean-up cannot name it either.
        QCOMPARE(::rmdir((broken + "/below").constData()), 0);
        QCOMPARE(::rmdir(broken.constData()), 0);
    }

    void linksNeverMakeItListAFolderTwice()
    {
        make({ QStringLiteral("a/b/"), QStringLiteral("elsewhere/") });
        // A loop back to the top, a link to a sibling, and two links to one folder outside.
        QVERIFY(QFile::link(root(), at(QStringLiteral("a/b/up"))));
        QVERIFY(QFile::link(at(QStringLiteral("a")), at(QStringLiteral("z-again"))));
        const QString outside = m_dir->path() + QStringLiteral("/outside");
        QVERIFY(QDir().mkpath(outside + QStringLiteral("/inner")));
        QVERIFY(QFile::link(outside, at(QStringLiteral("a/out1"))));
        QVERIFY(QFile::link(outside, at(QStringLiteral("elsewhere/out2"))));
        QCOMPARE(scan(), strings({ "/", "a/", "elsewhere/", "a/b/", "a/out1/", "a/out1/inner/" }));
    }

    void deepTreesEndAtTheLengthLimit()
    {
        QString deep = root();
        for (int level = 0; level < 200; ++level)
            deep += QStringLiteral("/d");
        QVERIFY(QDir().mkpath(deep));
        const QStringList found = scan();
        // Folders of 260 characters or more are listed but not entered.
        QVERIFY(!found.isEmpty());
        QVERIFY(found.size() < 200);
        const QString last = root() + QLatin1Char('/') + found.last();
        QVERIFY(last.size() >= 260);
        QVERIFY(last.size() < 263);
        QVERIFY(m_prompts.messages.isEmpty());
    }

    void foldersThatCannotBeListedAreDroppedSilently()
    {
        make({ QStringLiteral("locked/inner/"), QStringLiteral("open/inner/"), QStringLiteral("z/inner/") });
        QVERIFY(::chmod(QFile::encodeName(at(QStringLiteral("locked"))).constData(), 0) == 0);
        FakePrompts &prompts = m_prompts;
        const QString top = root() + QLatin1Char('/');
        const auto run = [&](const QString &start) {
            return TestPermissions::runEnforced([&prompts, start] {
                FolderCollection folders { start };
                GetSubDirectories2016(folders, true, prompts);
                folders.append(QString::number(prompts.messages.size()));
                return folders;
            });
        };
        const std::optional<QStringList> found = run(top);
        QVERIFY(found);
        QCOMPARE(relative(*found), strings({ "/", "open/", "z/", "open/inner/", "z/inner/", "0" }));
        // A start folder that cannot be listed comes back removed.
        const std::optional<QStringList> none = run(at(QStringLiteral("locked/")));
        QVERIFY(none);
        QCOMPARE(*none, strings({ "0" }));
        QVERIFY(::chmod(QFile::encodeName(at(QStringLiteral("locked"))).constData(), 0755) == 0);
    }

    void aFolderThatVanishesMidScanIsDropped()
    {
        make({ QStringLiteral("a/keep/"), QStringLiteral("b/gone/deeper/") });
        // Runs at the scan's first look at window events, before the second level is entered.
        const QString doomed = at(QStringLiteral("b/gone"));
        QTimer::singleShot(0, this, [doomed] { QDir(doomed).removeRecursively(); });
        QCOMPARE(scan(), strings({ "/", "a/", "b/", "a/keep/" }));
        QVERIFY(m_prompts.messages.isEmpty());
    }

    void listingSkipsTildeNamesAndHiddenFiles()
    {
        make({ QStringLiteral("scan.tif"), QStringLiteral("~scan.tif"), QStringLiteral(".hidden.tif"),
            QStringLiteral("Old.TIFF"), QStringLiteral("notes.txt"), QStringLiteral("sub/folder.tif/"),
            QStringLiteral("sub/p.tif") });
        // A read-only hidden file has the read-only bit besides (35), so it is taken. A name
        // with a line break is a file like any other; one whose bytes are not text cannot be
        // named again, so it is left out.
        make({ QStringLiteral(".readonly.tif"), QStringLiteral("line\nbreak.tif") });
        const QByteArray broken = QFile::encodeName(root()) + "/bad\xff.tif";
        const int fd = ::creat(broken.constData(), 0644);
        QVERIFY(fd >= 0);
        ::close(fd);
        QVERIFY(QFile::setPermissions(at(QStringLiteral(".readonly.tif")), QFileDevice::ReadOwner));
        FileListModel list;
        {
            ListAppender out(list);
            QuietSteps steps;
            const FolderCollection folders { root() + QStringLiteral("//"), at(QStringLiteral("sub/")) };
            addFolderFiles(steps, folders, QStringLiteral("*.tif"), out);
        }
        QCOMPARE(relative(list.entries()),
            strings({ ".readonly.tif", "line\nbreak.tif", "Old.TIFF", "scan.tif", "sub/p.tif" }));
        QCOMPARE(::unlink(broken.constData()), 0);
    }
};

QTEST_GUILESS_MAIN(TestAddFolder)
#include "tst_addfolder.moc"
