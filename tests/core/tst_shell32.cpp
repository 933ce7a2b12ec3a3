// SPDX-License-Identifier: MIT
#include "core/shell32/shell32.h"
#include "platform/process.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Shell32;

// Each test slot runs against a fresh temporary folder made by init, so scripts written by one
// test never reach the next.
class TestShell32 : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_dir;

    // Writes body to name inside the current temporary folder and returns its full path, which the
    // tests then hand to ShellOpen or RunAndWait.
    QString script(const QString &name, const QByteArray &body)
    {
        const QString path = m_dir->filePath(name);
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.write(body);
        return path;
    }

private slots:
    // Qt Test calls init before every test function; replacing the pointer removes the previous
    // QTemporaryDir together with its files.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }

    // Each row pairs a failure code with the number and description shellFailure must produce.
    // Codes 0, 2, 3, 5, 26, 28, 30 and 32 map to fixed numbers, with 5 and 26 sharing 75, while
    // 11, 31 and any code not listed, here 12, give ShellErrorBase plus the code.
    void failureTable_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<qint64>("number");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << 0 << qint64(7) << "Out of memory";
        QTest::newRow("2") << 2 << qint64(53) << "File not found";
        QTest::newRow("3") << 3 << qint64(76) << "Path not found";
        QTest::newRow("5") << 5 << qint64(75) << "Path/file access error";
        QTest::newRow("11") << 11 << ShellErrorBase + 11 << "The executable file is invalid or corrupt";
        QTest::newRow("26") << 26 << qint64(75) << "A sharing violation occurred.";
        QTest::newRow("28") << 28 << qint64(286)
                            << "The file could not be opened due to time out. Please try again in a moment.";
        QTest::newRow("30")
            << 30 << qint64(285)
            << "The file could not be opened because the target application is busy. Please try "
               "again in a moment.";
        QTest::newRow("31") << 31 << ShellErrorBase + 31
                            << "No application is associated with this file type.";
        QTest::newRow("32") << 32 << qint64(48) << "The specified dynamic-link library was not found.";
        QTest::newRow("other") << 12
                               << ShellErrorBase
                + 12 << "An error occurred occurred whilst trying to open or print the selected file.";
    }

    void failureTable()
    {
        QFETCH(int, code);
        QFETCH(qint64, number);
        QFETCH(QString, text);
        const RuntimeError error = shellFailure(code);
        // Both sides are qint64, the column type, which the rows also use for ShellErrorBase plus
        // a code.
        QCOMPARE(qint64(error.number()), number);
        QCOMPARE(error.description(), text);
    }

    // ShellOpen reports in windowStyle the style it actually used, and RunAndWait rewrites its
    // style argument in place.
    void styleRules()
    {
        const QString bat = script(QStringLiteral("ok.bat"), "exit 0\n");
        // A name holding ".exe" in any case always starts hidden.
        const QString exe = script(QStringLiteral("tool.Exe.bat"), "exit 0\n");
        // The show value 1 is asked for here, yet the ".Exe" in the name alone forces style 0.
        ShellOpenResult hidden = ShellOpen(exe, 1, QString(), m_dir->path(), QStringLiteral("open"), 0);
        QCOMPARE(hidden.windowStyle, 0);
        QVERIFY(hidden.child && hidden.child->waitForExit(-1));
        // Without parameters and folder the shell shows the window normally.
        ShellOpenResult normal = ShellOpen(bat, 0, QString(), QString(), QStringLiteral("open"), 0);
        QCOMPARE(normal.windowStyle, 1);
        QVERIFY(normal.child && normal.child->waitForExit(-1));
        // With a folder given, the show value 0 passed in is kept instead of being raised to 1.
        ShellOpenResult asked = ShellOpen(bat, 0, QString(), m_dir->path(), QStringLiteral("open"), 0);
        QCOMPARE(asked.windowStyle, 0);
        QVERIFY(asked.child && asked.child->waitForExit(-1));

        // Values 7 and -1 are not kept; each is replaced by 6 through the reference, while the
        // script still runs and returns 0.
        for (const int bad : { 7, -1 }) {
            std::optional<int> style = bad;
            QCOMPARE(RunAndWait(bat, style, m_dir->path()), 0);
            QCOMPARE(style, std::optional<int>(6));
        }
        // An empty optional is filled with the same 6.
        std::optional<int> missing;
        RunAndWait(bat, missing, m_dir->path());
        QCOMPARE(missing, std::optional<int>(6));
    }

    void runAndWaitReturnsTheExitCodeOrTheOffsetError()
    {
        std::optional<int> style = 0;
        QCOMPARE(RunAndWait(script(QStringLiteral("three.bat"), "exit 3\n"), style, m_dir->path()), 3);
        // On a start failure RunAndWait returns the failure number minus 2147221504; a missing
        // file is code 2, whose number in the failure table is 53.
        QCOMPARE(RunAndWait(m_dir->filePath(QStringLiteral("missing.bat")), style, m_dir->path()),
            53 - 2147221504);
        // base + code does not fit 32 bits once offset again: the design answers 0.
        QCOMPARE(RunAndWait(script(QStringLiteral("data.txt"), "x"), style, m_dir->path()), 0);

        // ShellOpen gives the raw code 2 rather than the number, and names the source of the
        // error.
        ShellOpenResult failed = ShellOpen(m_dir->filePath(QStringLiteral("missing.bat")), 0, QString(),
            m_dir->path(), QStringLiteral("open"), 0);
        QCOMPARE(failed.code, 2);
        QVERIFY(failed.errorSource.endsWith(QStringLiteral(".GShell")));
    }

    void aHangingChildIsEndedAtTheTimeLimit()
    {
        std::optional<int> style = 0;
        const QString hang = script(QStringLiteral("hang.bat"), "sleep 600\n");
        // The script sleeps 600 seconds but the limit passed is 200, so the call returns 259
        // instead of waiting for the script to end.
        QCOMPARE(RunAndWait(hang, style, m_dir->path(), 200), 259);
    }
};

QTEST_GUILESS_MAIN(TestShell32)
#include "tst_shell32.moc"
