// SPDX-License-Identifier: MIT
#include "commandline.h"

#include <QTest>

using CommandLine::Action;

Q_DECLARE_METATYPE(CommandLine::Action)

class TestCommandLine : public QObject
{
    Q_OBJECT

private slots:
    // Which arguments open the window with which paths.
    void paths_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("currentFolder");
        QTest::addColumn<QStringList>("paths");
        const QString here = QStringLiteral("/home/ann/scans");
        QTest::newRow("nothing") << QStringList() << here << QStringList();
        QTest::newRow("relative file and folder")
            << QStringList { QStringLiteral("a.tif"), QStringLiteral("old") } << here
            << QStringList { QStringLiteral("/home/ann/scans/a.tif"), QStringLiteral("/home/ann/scans/old") };
        QTest::newRow("absolute stays, order kept")
            << QStringList { QStringLiteral("/srv/b.tif"), QStringLiteral("a.tif") } << here
            << QStringList { QStringLiteral("/srv/b.tif"), QStringLiteral("/home/ann/scans/a.tif") };
        QTest::newRow("blanks, quotes, shell characters")
            << QStringList { QStringLiteral("  two  blanks .tif"),
                   QStringLiteral("it's \"q\" $(x) `y`;|&.tif") }
            << QStringLiteral("/home/ann/my scans")
            << QStringList { QStringLiteral("/home/ann/my scans/  two  blanks .tif"),
                   QStringLiteral("/home/ann/my scans/it's \"q\" $(x) `y`;|&.tif") };
        QTest::newRow("non-ASCII") << QStringList { QStringLiteral(u"Überweisung – café 東京.tif") }
                                   << QStringLiteral(u"/home/zoë")
                                   << QStringList { QStringLiteral(
                                          u"/home/zoë/Überweisung – café 東京.tif") };
        QTest::newRow("leading dash after --")
            << QStringList { QStringLiteral("--"), QStringLiteral("-scan.tif"), QStringLiteral("--help"),
                   QStringLiteral("--") }
            << here
            << QStringList { QStringLiteral("/home/ann/scans/-scan.tif"),
                   QStringLiteral("/home/ann/scans/--help"), QStringLiteral("/home/ann/scans/--") };
        QTest::newRow("paths on both sides of --")
            << QStringList { QStringLiteral("a.tif"), QStringLiteral("--"), QStringLiteral("-v") } << here
            << QStringList { QStringLiteral("/home/ann/scans/a.tif"), QStringLiteral("/home/ann/scans/-v") };
        QTest::newRow("lone dash is a name") << QStringList { QStringLiteral("-") } << here
                                             << QStringList { QStringLiteral("/home/ann/scans/-") };
        QTest::newRow("empty argument ignored") << QStringList { QString(), QStringLiteral("a.tif") } << here
                                                << QStringList { QStringLiteral("/home/ann/scans/a.tif") };
        QTest::newRow("dot segments and doubled separators go")
            << QStringList { QStringLiteral("./a.tif"), QStringLiteral("/srv//x/./b.tif"),
                   QStringLiteral("c/") }
            << here
            << QStringList { QStringLiteral("/home/ann/scans/a.tif"), QStringLiteral("/srv/x/b.tif"),
                   QStringLiteral("/home/ann/scans/c") };
        // Through a link "..", is not the folder above by text.
        QTest::newRow("dot-dot stays") << QStringList { QStringLiteral("link/../a.tif") } << here
                                       << QStringList { QStringLiteral("/home/ann/scans/link/../a.tif") };
        QTest::newRow("current folder is the root")
            << QStringList { QStringLiteral("a.tif") } << QStringLiteral("/")
            << QStringList { QStringLiteral("/a.tif") };
    }

    void paths()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, currentFolder);
        QFETCH(QStringList, paths);
        const CommandLine::Request request = CommandLine::parse(arguments, currentFolder);
        QCOMPARE(request.action, Action::Run);
        QCOMPARE(request.paths, paths);
        QCOMPARE(request.exitCode(), 0);
    }

    // Which arguments end the program before any window, with what on which stream.
    void answers_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<Action>("action");
        QTest::addColumn<QString>("start");
        QTest::addColumn<int>("exitCode");
        const QString usage = QStringLiteral("Usage: wrenfield [OPTION]... [--] [FILE|FOLDER]...\n");
        const QString version = QStringLiteral("wrenfield " WRENFIELD_VERSION "\n");
        QTest::newRow("--help") << QStringList { QStringLiteral("--help") } << Action::Help << usage << 0;
        QTest::newRow("-h after a path")
            << QStringList { QStringLiteral("a.tif"), QStringLiteral("-h") } << Action::Help << usage << 0;
        QTest::newRow("--version") << QStringList { QStringLiteral("--version") } << Action::Version
                                   << version << 0;
        QTest::newRow("-v") << QStringList { QStringLiteral("-v") } << Action::Version << version << 0;
        QTest::newRow("unknown long option")
            << QStringList { QStringLiteral("--verbose") } << Action::Misuse
            << QStringLiteral("wrenfield: unknown option '--verbose'\n") + usage << 2;
        QTest::newRow("unknown short option after a path")
            << QStringList { QStringLiteral("a.tif"), QStringLiteral("-x") } << Action::Misuse
            << QStringLiteral("wrenfield: unknown option '-x'\n") + usage << 2;
        QTest::newRow("an option with a value is unknown")
            << QStringList { QStringLiteral("--help=all") } << Action::Misuse
            << QStringLiteral("wrenfield: unknown option '--help=all'\n") + usage << 2;
        QTest::newRow("Qt's own options are unknown")
            << QStringList { QStringLiteral("-platform"), QStringLiteral("offscreen") } << Action::Misuse
            << QStringLiteral("wrenfield: unknown option '-platform'\n") + usage << 2;
        QTest::newRow("the first option decides")
            << QStringList { QStringLiteral("--bogus"), QStringLiteral("--help") } << Action::Misuse
            << QStringLiteral("wrenfield: unknown option '--bogus'\n") + usage << 2;
    }

    void answers()
    {
        QFETCH(QStringList, arguments);
        QFETCH(Action, action);
        QFETCH(QString, start);
        QFETCH(int, exitCode);
        const CommandLine::Request request = CommandLine::parse(arguments, QStringLiteral("/tmp"));
        QCOMPARE(request.action, action);
        QVERIFY2(request.output.startsWith(start), qPrintable(request.output));
        QVERIFY(request.output.endsWith(QLatin1Char('\n')));
        QCOMPARE(request.exitCode(), exitCode);
        QVERIFY(request.paths.isEmpty());
    }

    void helpNamesEveryOption()
    {
        const QString help = CommandLine::parse({ QStringLiteral("--help") }, QStringLiteral("/")).output;
        for (const char *option : { "-h, --help", "-v, --version", "  --  " })
            QVERIFY2(help.contains(QLatin1String(option)), option);
    }

    void misuseSaysWhereToGetHelp()
    {
        const QString text = CommandLine::parse({ QStringLiteral("-q") }, QStringLiteral("/")).output;
        QVERIFY(text.endsWith(QStringLiteral("Try 'wrenfield --help' for more information.\n")));
    }
};

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
