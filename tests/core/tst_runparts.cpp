// SPDX-License-Identifier: MIT
// The pieces of the conversion run: scripts, helper deployment, the temporary folder.
#include "core/conversion/batchfiles.h"
#include "core/conversion/converteranswers.h"
#include "core/conversion/helpers.h"
#include "core/conversion/runreport.h"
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

// Qt Test case for the run's building blocks. Every test works inside its own temporary directory,
// which init creates before each test function. Where the behaviour depends on the system, the
// checks use real files, permissions and /bin/sh rather than fakes.
class TestRunParts : public QObject
{
    Q_OBJECT

private:
    // Replaced in init before every test. Resetting the unique_ptr destroys the previous
    // QTemporaryDir, which by default deletes its folder, so no test sees another test's files.
    std::unique_ptr<QTemporaryDir> m_dir;

private slots:
    // Qt Test calls this before each test function. If the directory cannot be made, the isValid
    // check fails that test instead of letting it write to an unusable path.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }

    // Each quality band is pinned at both of its ends, so moving a boundary by one (25/26, 50/51
    // or 75/76) fails a row. The expected option strings carry a leading and a trailing space,
    // which the scripts below splice in as they are.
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

    // Every script is the tool's command line followed by a second line that removes the run's
    // .tmp file. Each path is wrapped in single quotes, and a quote inside a name is written as
    // '\'' (close, escaped quote, reopen), so it's.tif becomes 'it'\''s.tif'.
    void scriptsHaveTheTwoLineShape()
    {
        // The split script passes the word kestrova after the input and redirects no output.
        QCOMPARE(splitScript(QStringLiteral("/tmp/T"), QStringLiteral("/tmp/T/scan.tif")),
            QStringLiteral("'/tmp/T/tiffsplit.exe' '/tmp/T/scan.tif' kestrova\n"
                           "rm -f -- '/tmp/T/Plover_kestrova.tmp'"));
        // The options are spliced in without quoting, so their own leading space yields the double
        // space after -out bmp. Standard error goes to the run's .err file.
        QCOMPARE(convertScript(QStringLiteral("/tmp/T"), QStringLiteral(" -truecolors "),
                     QStringLiteral("/tmp/T/kestrovaaaa.tif")),
            QStringLiteral("'/tmp/T/nconvert.exe' -out bmp  -truecolors '/tmp/T/kestrovaaaa.tif'"
                           " 2> '/tmp/T/Plover_kestrova.err'\n"
                           "rm -f -- '/tmp/T/Plover_kestrova.tmp'"));
        // A page number above zero adds -page N just before the input. The default page of 0, used
        // in the call above, adds nothing.
        QCOMPARE(convertScript(QStringLiteral("/tmp/T"), QStringLiteral(" -colors 16 "),
                     QStringLiteral("/tmp/T/copy.tif"), 3),
            QStringLiteral("'/tmp/T/nconvert.exe' -out bmp  -colors 16 -page 3 '/tmp/T/copy.tif'"
                           " 2> '/tmp/T/Plover_kestrova.err'\n"
                           "rm -f -- '/tmp/T/Plover_kestrova.tmp'"));
        // Given an ICC source and page, -icc-from and -icc-page come before the input, and the
        // source path is quoted like any other name.
        QCOMPARE(convertScript(QStringLiteral("/tmp/T"), QStringLiteral(" -truecolors "),
                     QStringLiteral("/tmp/T/kestrovaaab.tif"), 0, QStringLiteral("/tmp/T/it's.tif"), 2),
            QStringLiteral(
                "'/tmp/T/nconvert.exe' -out bmp  -truecolors -icc-from '/tmp/T/it'\\''s.tif' -icc-page 2"
                " '/tmp/T/kestrovaaab.tif' 2> '/tmp/T/Plover_kestrova.err'\n"
                "rm -f -- '/tmp/T/Plover_kestrova.tmp'"));
        // The counting script sends standard output to the .pages file and standard error to the
        // .err file.
        QCOMPARE(countScript(QStringLiteral("/tmp/T"), QStringLiteral("/tmp/T/it's.tif")),
            QStringLiteral("'/tmp/T/nconvert.exe' -count-pages '/tmp/T/it'\\''s.tif'"
                           " > '/tmp/T/Plover_kestrova.pages' 2> '/tmp/T/Plover_kestrova.err'\n"
                           "rm -f -- '/tmp/T/Plover_kestrova.tmp'"));
    }

    // Each name mixes shell syntax (substitution, quotes, a backslash, a newline, separators,
    // percent signs, a leading dash, non-Latin letters), and the generated script is really run
    // with it.
    void hostileNamesReachTheToolUnchanged()
    {
        // The "tool" echoes its arguments; the script must hand every name over as one
        // argument and run nothing else.
        const QString temp = m_dir->path() + QStringLiteral("/T $dir 'q'");
        // The temp folder's own path holds a space, a dollar sign and quotes, so the folder part
        // of each path must be quoted as well as the file name.
        QVERIFY(QDir().mkpath(temp));
        const QString tool = temp + QStringLiteral("/nconvert.exe");
        QFile toolFile(tool);
        QVERIFY(toolFile.open(QIODevice::WriteOnly));
        // The fake tool writes every argument followed by a NUL byte to the file named by $OUT.
        // Splitting on NUL therefore gives the exact arguments plus one empty element after the
        // last.
        toolFile.write("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"$OUT\"\n");
        toolFile.close();
        // Owner read and execute only. The script runs the tool directly, so the tool needs the
        // execute bit.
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
        // Writes the script to job.sh, runs it with /bin/sh, waits, and returns the recorded
        // arguments. If job.sh cannot be opened it returns an empty list, which the size checks
        // then reject.
        const auto argumentsOf = [&](const QString &script) {
            const QString out = m_dir->filePath(QStringLiteral("args"));
            const QString scriptPath = m_dir->filePath(QStringLiteral("job.sh"));
            QFile scriptFile(scriptPath);
            if (!scriptFile.open(QIODevice::WriteOnly | QIODevice::Truncate))
                return QList<QByteArray>();
            // The added newline ends the script's last line, the rm of the .tmp file.
            scriptFile.write(script.toUtf8() + '\n');
            scriptFile.close();
            QProcess sh;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("OUT"), out);
            sh.setProcessEnvironment(env);
            // With m_dir as the working directory, any embedded command that ran touch would leave
            // its file there, where the final checks look for it.
            sh.setWorkingDirectory(m_dir->path());
            sh.start(QStringLiteral("/bin/sh"), { scriptPath });
            sh.waitForFinished();
            return TestFiles::read(out).split('\0');
        };
        for (const QString &name : names) {
            const QString input = temp + QLatin1Char('/') + name;
            QList<QByteArray> args = argumentsOf(convertScript(temp, QStringLiteral(" -truecolors "), input));
            QCOMPARE(args.size(), 5); // four arguments and the empty tail
            // Index 3 follows -out, bmp and -truecolors. The unquoted option string became a
            // single word because its blanks only separate.
            QCOMPARE(QString::fromUtf8(args[3]), input);
            // The copy that holds a split page's ICC profile is named the same way.
            args = argumentsOf(convertScript(temp, QStringLiteral(" -truecolors "),
                temp + QStringLiteral("/kestrovaaaa.tif"), 0, input, 1));
            QCOMPARE(args.size(), 9); // eight arguments and the empty tail
            // Here the profile source comes after -out, bmp, -truecolors and -icc-from; -icc-page,
            // 1 and the page copy's path follow it.
            QCOMPARE(QString::fromUtf8(args[4]), input);
        }
        // Neither the working directory nor the temp folder may hold the file that a command
        // substitution inside a name would have created.
        QVERIFY(!QFile::exists(m_dir->filePath(QStringLiteral("pwned"))));
        QVERIFY(!QFile::exists(temp + QStringLiteral("/pwned")));
    }

    // Only an existing file with the very same bytes and the owner's execute bit counts as kept.
    // Every other starting state must end with a different file in its place.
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
        // The contents DeployHelper must leave at the path, byte for byte.
        const QByteArray bytes("#!/bin/sh\n# the converter we carry\nexit 0\n");
        const QString path = m_dir->filePath(QStringLiteral("nconvert.exe"));
        const QString elsewhere = m_dir->filePath(QStringLiteral("elsewhere"));
        QVERIFY(TestFiles::write(elsewhere, "someone else's file"));
        const auto exec = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
        // These two rows both write the right bytes and differ only in mode, 0700 versus 0600, so
        // the execute bit alone decides whether the file is kept.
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
            // The helper path becomes a symbolic link to another file, whose contents must survive
            // the deploy.
            QVERIFY(QFile::link(elsewhere, path));
        }
        struct stat old
        {
        };
        // lstat reads the link itself rather than its target, and the recorded inode lets the test
        // tell a kept file from a new one.
        const bool existed = ::lstat(QFile::encodeName(path).constData(), &old) == 0;

        Helpers::DeployHelper(bytes, path);

        struct stat now
        {
        };
        // After deploying, the path must be a regular file, not a link, with mode exactly 0700 and
        // the expected bytes.
        QCOMPARE(::lstat(QFile::encodeName(path).constData(), &now), 0);
        QVERIFY(S_ISREG(now.st_mode));
        QCOMPARE(now.st_mode & 07777, 0700u);
        QCOMPARE(TestFiles::read(path), bytes);
        // The inode stays the same only in the kept row. The half-written file, for example, must
        // end up as a different inode, not be rewritten in place.
        QCOMPARE(existed && now.st_ino == old.st_ino, keptAsItWas);
        // Deploying over the link must not write through it to its target.
        QCOMPARE(TestFiles::read(elsewhere), QByteArray("someone else's file"));
        // Nothing but the helper and the other file: no half-written replacement stays.
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name),
            (QStringList { QStringLiteral("elsewhere"), QStringLiteral("nconvert.exe") }));
    }

    // A directory in the helper's place and a path whose parent folder is missing must both throw
    // RuntimeError, and the directory must still be there afterwards.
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

    // Accepted output is one run of digits, optionally ended by a single newline, with a value up
    // to 65535. A leading blank, a sign, a second line, an empty answer or a larger number give no
    // count.
    void pageCountsAreReadStrictly_data()
    {
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<int>("count"); // 0: no count
        QTest::newRow("one line") << QByteArray("3\n") << 3;
        QTest::newRow("no line end") << QByteArray("12") << 12;
        QTest::newRow("the most") << QByteArray("65535\n") << 65535;
        QTest::newRow("more than the converter counts") << QByteArray("65536\n") << 0;
        QTest::newRow("zero") << QByteArray("0\n") << 0;
        QTest::newRow("nothing") << QByteArray() << 0;
        QTest::newRow("negative") << QByteArray("-3\n") << 0;
        QTest::newRow("two lines") << QByteArray("3\n4\n") << 0;
        QTest::newRow("blank") << QByteArray(" 3\n") << 0;
        QTest::newRow("huge") << QByteArray("99999999999999999999\n") << 0;
    }

    void pageCountsAreReadStrictly()
    {
        QFETCH(QByteArray, output);
        QFETCH(int, count);
        // value_or(0) turns a missing count into 0, which matches the table's convention.
        QCOMPARE(ConverterAnswers::pageCount(output).value_or(0), count);
    }

    // The error file's first line is cut down to a reason. The converter's prefix and the copy's
    // path before the colon are dropped, and later mentions of the copy's path become the name the
    // user knows. Line breaks in that name become '?', and text not in the converter's format is
    // kept whole.
    void reasonsAreShownAsAUserKnowsTheFile_data()
    {
        QTest::addColumn<QByteArray>("errors");
        QTest::addColumn<QString>("shownName");
        QTest::addColumn<QString>("reason");
        const QString scan = QStringLiteral("scan.tif");
        QTest::newRow("the converter's line")
            << QByteArray("wrenfield-convert: /T/copy.tif: cannot decode strip 5: bad data\n") << scan
            << "cannot decode strip 5: bad data";
        QTest::newRow("libtiff names the copy")
            << QByteArray("wrenfield-convert: /T/copy.tif: not a readable TIFF file (/T/copy.tif: bad)\n")
            << scan << "not a readable TIFF file (scan.tif: bad)";
        QTest::newRow("a name with a line break stays on one line")
            << QByteArray("wrenfield-convert: /T/copy.tif: no page (/T/copy.tif)\n")
            << QStringLiteral("new\nline.tif") << "no page (new?line.tif)";
        QTest::newRow("only the first line")
            << QByteArray("wrenfield-convert: /T/copy.tif: no page 4\nsomething else\n") << scan
            << "no page 4";
        QTest::newRow("another program's message")
            << QByteArray("sh: 1: Syntax error\n") << scan << "sh: 1: Syntax error";
        QTest::newRow("nothing") << QByteArray() << scan << "";
        // 300 characters are cut to 197 plus three dots, 200 in all.
        QTest::newRow("too long") << QByteArray("wrenfield-convert: /T/copy.tif: ") + QByteArray(300, 'x')
                                  << scan << QString(197, QLatin1Char('x')) + QStringLiteral("...");
    }

    void reasonsAreShownAsAUserKnowsTheFile()
    {
        QFETCH(QByteArray, errors);
        QFETCH(QString, shownName);
        QFETCH(QString, reason);
        // /T/copy.tif is the path the converter was given; shownName takes its place in the
        // message.
        QCOMPARE(ConverterAnswers::reason(errors, QStringLiteral("/T/copy.tif"), shownName), reason);
    }

    // doneText takes the files with no BMP output and the files with fewer BMP files than pages.
    // Each FileShortfall carries the path, the BMP files made, the pages and the reason.
    void theDoneBoxNamesShortfallsWithReasons()
    {
        using RunReport::FileShortfall;
        QCOMPARE(RunReport::doneText({}, {}), QStringLiteral("Done."));
        // With one file in each list the wording is singular, and a % in a path is printed as it
        // stands.
        QCOMPARE(
            RunReport::doneText({ { QStringLiteral("/in/a.tif"), 0, 0, QStringLiteral("not a TIFF file") } },
                { { QStringLiteral("/in/100%2.tif"), 1, 3, QStringLiteral("cannot decode strip 0") } }),
            QStringLiteral("Done.\n\n1 file produced no BMP file:\n/in/a.tif: not a TIFF file\n\n"
                           "1 file gave fewer BMP files than it has pages:\n"
                           "/in/100%2.tif (1 of 3): cannot decode strip 0"));

        // With twelve shortfalls only the first ten are listed, followed by a count of the
        // remaining two.
        QList<FileShortfall> many;
        for (int i = 1; i <= 12; ++i)
            many.append({ QStringLiteral("/in/f%1.tif").arg(i), i, 20, QStringLiteral("why") });
        const QString text = RunReport::doneText({}, many);
        QVERIFY(
            text.startsWith(QStringLiteral("Done.\n\n12 files gave fewer BMP files than they have pages:\n"
                                           "/in/f1.tif (1 of 20): why\n")));
        QVERIFY(text.contains(QStringLiteral("\n/in/f10.tif (10 of 20): why\n... and 2 more.")));
        QVERIFY(!text.contains(QStringLiteral("f11")));
        QVERIFY(text.endsWith(QStringLiteral("... and 2 more.")));
    }

    // RunTempFolder uses $TEMP only when it names an existing directory private to the user.
    // Otherwise it must return some other directory that is.
    void tempFolderIsAlwaysPrivate()
    {
        // TEMP is saved here and put back at the end, so later tests see the environment as
        // before.
        const QByteArray saved = qgetenv("TEMP");
        const auto useTemp = [](const QString &value) { qputenv("TEMP", QFile::encodeName(value)); };

        const QString mine = m_dir->filePath(QStringLiteral("mine"));
        QVERIFY(QDir().mkdir(mine));
        QVERIFY(QFile::setPermissions(
            mine, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        // A trailing slash on TEMP is dropped, so the result equals mine exactly.
        useTemp(mine + QLatin1Char('/'));
        QCOMPARE(RunTempFolder(), mine);

        const QString shared = m_dir->filePath(QStringLiteral("shared"));
        QVERIFY(QDir().mkdir(shared));
        // A world-writable directory with the sticky bit, like a shared temp folder, must be
        // rejected.
        QCOMPARE(::chmod(QFile::encodeName(shared).constData(), 01777), 0);
        const QString link = m_dir->filePath(QStringLiteral("link"));
        // A link to the private folder is still rejected; only the real directory counts.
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
            // lstat is used, so the fallback itself must be a real directory, owned by the
            // effective user, with no group or other permission bits.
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
