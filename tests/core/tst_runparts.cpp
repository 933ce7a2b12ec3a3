// SPDX-License-Identifier: MIT
// The pieces of the conversion run: scripts, helper deployment, the temporary folder.
#include "core/conversion/batchfiles.h"
#include "core/conversion/helpers.h"
#include "core/conversion/tempfolder.h"
#include "core/errors/runtimeerror.h"
#include "fakes/testfiles.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>
#include <unistd.h>

using namespace BatchFiles;

class TestRunParts : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_dir;

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }

    void qualityBands_data()
    {
        QTest::addColumn<int>("slider");
        QTest::addColumn<QString>("options");
        QTest::newRow("0") << 0 << " -binary halft45 ";
        QTest::newRow("25") << 25 << " -binary halft45 ";
        QTest::newRow("26") << 26 << " -colors 16 ";
        QTest::newRow("50") << 50 << " -colors 16 ";
        QTest::newRow("51") << 51 << " -colors 256 ";
        QTest::newRow("75") << 75 << " -colors 256 ";
        QTest::newRow("76") << 76 << " -truecolors ";
        QTest::newRow("100") << 100 << " -truecolors ";
    }

    void qualityBands()
    {
        QFETCH(int, slider);
        QFETCH(QString, options);
        QCOMPARE(QualityOptions(slider), options);
    }

    void scriptsHaveTheTwoLineShape()
    {
        QCOMPARE(splitScript(QStringLiteral("/tmp/T"), QStringLiteral("/tmp/T/scan.tif")),
            QStringLiteral("'/tmp/T/tiffsplit.exe' '/tmp/T/scan.tif' kestrova\n"
                           "rm -f -- '/tmp/T/Plover_kestrova.tmp'"));
        QCOMPARE(convertScript(QStringLiteral("/tmp/T"), QStringLiteral(" -truecolors "),
                     QStringLiteral("/tmp/T/kestrovaaaa.tif")),
            QStringLiteral("'/tmp/T/nconvert.exe' -out bmp  -truecolors '/tmp/T/kestrovaaaa.tif'\n"
                           "rm -f -- '/tmp/T/Plover_kestrova.tmp'"));
        QCOMPARE(convertScript(QStringLiteral("/tmp/T"), QStringLiteral(" -colors 16 "),
                     QStringLiteral("/tmp/T/copy.tif"), 3),
            QStringLiteral("'/tmp/T/nconvert.exe' -out bmp  -colors 16 -page 3 '/tmp/T/copy.tif'\n"
                           "rm -f -- '/tmp/T/Plover_kestrova.tmp'"));
    }

    void hostileNamesReachTheToolUnchanged()
    {
        // The "tool" echoes its arguments; the script must hand every name over as one
        // argument and run nothing else.
        const QString temp = m_dir->path() + QStringLiteral("/T $dir 'q'");
        QVERIFY(QDir().mkpath(temp));
        const QString tool = temp + QStringLiteral("/nconvert.exe");
        QFile toolFile(tool);
        QVERIFY(toolFile.open(QIODevice::WriteOnly));
        toolFile.write("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"$OUT\"\n");
        toolFile.close();
        QVERIFY(QFile::setPermissions(tool, QFileDevice::ReadOwner | QFileDevice::ExeOwner));

        const QStringList names = {
            QStringLiteral("$(touch pwned).tif"),
            QStringLiteral("`touch pwned`.tif"),
            QStringLiteral("a'b\"c.tif"),
            QStringLiteral("back\\slash.tif"),
            QStringLiteral("new\nline.tif"),
            QStringLiteral("semi;colon&amp.tif"),
            QStringLiteral("%TEMP% 100%.tif"),
            QStringLiteral("-rf.tif"),
            QStringLiteral("Σάρωση 扫描.tif"),
        };
        for (const QString &name : names) {
            const QString input = temp + QLatin1Char('/') + name;
            const QString out = m_dir->filePath(QStringLiteral("args"));
            const QString scriptPath = m_dir->filePath(QStringLiteral("job.sh"));
            QFile scriptFile(scriptPath);
            QVERIFY(scriptFile.open(QIODevice::WriteOnly | QIODevice::Truncate));
            scriptFile.write(convertScript(temp, QStringLiteral(" -truecolors "), input).toUtf8() + '\n');
            scriptFile.close();
            QProcess sh;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("OUT"), out);
            sh.setProcessEnvironment(env);
            sh.setWorkingDirectory(m_dir->path());
            sh.start(QStringLiteral("/bin/sh"), { scriptPath });
            QVERIFY(sh.waitForFinished());
            const QList<QByteArray> args = TestFiles::read(out).split('\0');
            QCOMPARE(args.size(), 5); // four arguments and the empty tail
            QCOMPARE(QString::fromUtf8(args[3]), input);
        }
        QVERIFY(!QFile::exists(m_dir->filePath(QStringLiteral("pwned"))));
        QVERIFY(!QFile::exists(temp + QStringLiteral("/pwned")));
    }

    void deployLeavesAnExactHelperAndReplacesAnyOther_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<bool>("keptAsItWas");
        QTest::newRow("absent") << "absent" << false;
        QTest::newRow("the same bytes") << "same" << true;
        QTest::newRow("an older helper") << "older" << false;
        QTest::newRow("half written") << "half" << false;
        QTest::newRow("empty") << "empty" << false;
        QTest::newRow("the same bytes, not executable") << "not executable" << false;
        QTest::newRow("a link to another file") << "link" << false;
    }

    // A helper left by an earlier run is used only when it is exactly ours.
    void deployLeavesAnExactHelperAndReplacesAnyOther()
    {
        QFETCH(QString, before);
        QFETCH(bool, keptAsItWas);
        const QByteArray bytes("#!/bin/sh\n# the converter we carry\nexit 0\n");
        const QString path = m_dir->filePath(QStringLiteral("nconvert.exe"));
        const QString elsewhere = m_dir->filePath(QStringLiteral("elsewhere"));
        QVERIFY(TestFiles::write(elsewhere, "someone else's file"));
        const auto exec = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
        if (before == QStringLiteral("same") || before == QStringLiteral("not executable")) {
            QVERIFY(TestFiles::write(path, bytes));
            QVERIFY(QFile::setPermissions(path,
                before == QStringLiteral("same") ? exec : QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        } else if (before == QStringLiteral("older")) {
            QVERIFY(TestFiles::write(path, "#!/bin/sh\nexit 1\n"));
        } else if (before == QStringLiteral("half")) {
            QVERIFY(TestFiles::write(path, bytes.left(bytes.size() / 2)));
        } else if (before == QStringLiteral("empty")) {
            QVERIFY(TestFiles::write(path, {}));
        } else if (before == QStringLiteral("link")) {
            QVERIFY(QFile::link(elsewhere, path));
        }
        struct stat old
        {
        };
        const bool existed = ::lstat(QFile::encodeName(path).constData(), &old) == 0;

        Helpers::DeployHelper(bytes, path);

        struct stat now
        {
        };
        QCOMPARE(::lstat(QFile::encodeName(path).constData(), &now), 0);
        QVERIFY(S_ISREG(now.st_mode));
        QCOMPARE(now.st_mode & 07777, 0700u);
        QCOMPARE(TestFiles::read(path), bytes);
        QCOMPARE(existed && now.st_ino == old.st_ino, keptAsItWas);
        QCOMPARE(TestFiles::read(elsewhere), QByteArray("someone else's file"));
        // Nothing but the helper and the other file: no half-written replacement stays.
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name),
            (QStringList { QStringLiteral("elsewhere"), QStringLiteral("nconvert.exe") }));
    }

    void deployFailsLoudlyWhereNoHelperCanGo()
    {
        const QByteArray bytes("#!/bin/sh\nexit 0\n");
        const QString folder = m_dir->filePath(QStringLiteral("nconvert.exe"));
        QVERIFY(QDir().mkdir(folder));
        QVERIFY_THROWS_EXCEPTION(RuntimeError, Helpers::DeployHelper(bytes, folder));
        QVERIFY(QFileInfo(folder).isDir());
        QVERIFY_THROWS_EXCEPTION(
            RuntimeError, Helpers::DeployHelper(bytes, m_dir->filePath(QStringLiteral("missing/x.exe"))));
    }

    void tempFolderIsAlwaysPrivate()
    {
        const QByteArray saved = qgetenv("TEMP");
        const auto useTemp = [](const QString &value) { qputenv("TEMP", QFile::encodeName(value)); };

        const QString mine = m_dir->filePath(QStringLiteral("mine"));
        QVERIFY(QDir().mkdir(mine));
        QVERIFY(QFile::setPermissions(
            mine, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        useTemp(mine + QLatin1Char('/'));
        QCOMPARE(RunTempFolder(), mine);

        const QString shared = m_dir->filePath(QStringLiteral("shared"));
        QVERIFY(QDir().mkdir(shared));
        QCOMPARE(::chmod(QFile::encodeName(shared).constData(), 01777), 0);
        const QString link = m_dir->filePath(QStringLiteral("link"));
        QVERIFY(QFile::link(mine, link));
        for (const QString &unsafe :
            { shared, link, QString(), m_dir->filePath(QStringLiteral("missing")) }) {
            useTemp(unsafe);
            const QString fallback = RunTempFolder();
            QVERIFY(!fallback.isEmpty());
            QVERIFY(fallback != unsafe);
            struct stat st
            {
            };
            QCOMPARE(::lstat(QFile::encodeName(fallback).constData(), &st), 0);
            QVERIFY(S_ISDIR(st.st_mode));
            QCOMPARE(st.st_uid, ::geteuid());
            QCOMPARE(st.st_mode & 077u, 0u);
        }
        qputenv("TEMP", saved);
    }
};

QTEST_GUILESS_MAIN(TestRunParts)
#include "tst_runparts.moc"
