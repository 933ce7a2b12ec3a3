// SPDX-License-Identifier: MIT
#include "commandline.h"

#include <QTest>

using CommandLine::Action;

// Lets Action be stored in a test data column and read back with QFETCH, which both answers_data
// and answers do.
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
        // Every relative argument in these rows is joined to this folder by text alone; parse is
        // given only strings, so no such folder has to exist.
        const QString here = QStringLiteral("/home/ann/scans");
        // No arguments still means Run, with an empty path list and exit code 0.
        QTest::newRow("nothing") << QStringList() << here << QStringList();
        QTest::newRow("relative file and folder")
            << QStringList { QStringLiteral("a.tif"), QStringLiteral("old") } << here
            << QStringList { QStringLiteral("/home/ann/scans/a.tif"), QStringLiteral("/home/ann/scans/old") };
        // An absolute argument is kept as it is, and paths come out in the order they were given,
        // not sorted.
        QTest::newRow("absolute stays, order kept")
            << QStringList { QStringLiteral("/srv/b.tif"), QStringLiteral("a.tif") } << here
            << QStringList { QStringLiteral("/srv/b.tif"), QStringLiteral("/home/ann/scans/a.tif") };
        // Blanks, quotes and shell characters pass through untouched, with nothing quoted, trimmed
        // or expanded, and the blank in the current folder stays too.
        QTest::newRow("blanks, quotes, shell characters")
            << QStringList { QStringLiteral("  two  blanks .tif"),
                   QStringLiteral("it's \"q\" $(x) `y`;|&.tif") }
            << QStringLiteral("/home/ann/my scans")
            << QStringList { QStringLiteral("/home/ann/my scans/  two  blanks .tif"),
                   QStringLiteral("/home/ann/my scans/it's \"q\" $(x) `y`;|&.tif") };
        // Non-ASCII text in both the argument and the current folder comes out unchanged.
        QTest::newRow("non-ASCII") << QStringList { QStringLiteral(u"Überweisung – café 東京.tif") }
                                   << QStringLiteral(u"/home/zoë")
                                   << QStringList { QStringLiteral(
                                          u"/home/zoë/Überweisung – café 東京.tif") };
        // Only the first "--" ends the options: the "--help" and the second "--" after it become
        // paths, which makes three paths.
        QTest::newRow("leading dash after --")
            << QStringList { QStringLiteral("--"), QStringLiteral("-scan.tif"), QStringLiteral("--help"),
                   QStringLiteral("--") }
            << here
            << QStringList { QStringLiteral("/home/ann/scans/-scan.tif"),
                   QStringLiteral("/home/ann/scans/--help"), QStringLiteral("/home/ann/scans/--") };
        // A path before "--" is kept along with those after it, and "-v" after "--" is a file
        // name, not the version request.
        QTest::newRow("paths on both sides of --")
            << QStringList { QStringLiteral("a.tif"), QStringLiteral("--"), QStringLiteral("-v") } << here
            << QStringList { QStringLiteral("/home/ann/scans/a.tif"), QStringLiteral("/home/ann/scans/-v") };
        // A lone "-" is not taken as an option, so it is joined like any other name.
        QTest::newRow("lone dash is a name") << QStringList { QStringLiteral("-") } << here
                                             << QStringList { QStringLiteral("/home/ann/scans/-") };
        // An empty argument is dropped, so two arguments give one path.
        QTest::newRow("empty argument ignored") << QStringList { QString(), QStringLiteral("a.tif") } << here
                                                << QStringList { QStringLiteral("/home/ann/scans/a.tif") };
        // Paths are tidied by text: "./" goes, "//" becomes "/" and a trailing "/" goes, so "c/"
        // becomes /home/ann/scans/c.
        QTest::newRow("dot segments and doubled separators go")
            << QStringList { QStringLiteral("./a.tif"), QStringLiteral("/srv//x/./b.tif"),
                   QStringLiteral("c/") }
            << here
            << QStringList { QStringLiteral("/home/ann/scans/a.tif"), QStringLiteral("/srv/x/b.tif"),
                   QStringLiteral("/home/ann/scans/c") };
        // Through a link "..", is not the folder above by text.
        QTest::newRow("dot-dot stays") << QStringList { QStringLiteral("link/../a.tif") } << here
                                       << QStringList { QStringLiteral("/home/ann/scans/link/../a.tif") };
        // Joining to the root gives "/a.tif", with no doubled slash.
        QTest::newRow("current folder is the root")
            << QStringList { QStringLiteral("a.tif") } << QStringLiteral("/")
            << QStringList { QStringLiteral("/a.tif") };
    }

    // Every row must give Run with exit code 0 and exactly the expected list, so an extra, missing
    // or reordered path fails.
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
        // Lists of strings, so the enum is usable here only because of the metatype declaration
        // above.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<Action>("action");
        // The output is checked only by how it begins: help and misuse text go on past these first
        // lines.
        QTest::addColumn<QString>("start");
        QTest::addColumn<int>("exitCode");
        // This line starts the help text, and in misuse it follows the error line.
        const QString usage = QStringLiteral("Usage: wrenfield [OPTION]... [--] [FILE|FOLDER]...\n");
        // WRENFIELD_VERSION is joined to the literal at compile time, so the expected text follows
        // the build's own version.
        const QString version = QStringLiteral("wrenfield " WRENFIELD_VERSION "\n");
        QTest::newRow("--help") << QStringList { QStringLiteral("--help") } << Action::Help << usage << 0;
        // A help option after a path still gives help, and answers checks that the path is then
        // dropped.
        QTest::newRow("-h after a path")
            << QStringList { QStringLiteral("a.tif"), QStringLiteral("-h") } << Action::Help << usage << 0;
        // Help and version both end with exit code 0, while every misuse row below expects 2.
        QTest::newRow("--version") << QStringList { QStringLiteral("--version") } << Action::Version
                                   << version << 0;
        QTest::newRow("-v") << QStringList { QStringLiteral("-v") } << Action::Version << version << 0;
        // Only listed options are known, so a plausible-looking long option is misuse, and its
        // error names it in quotes before the usage.
        QTest::newRow("unknown long option")
            << QStringList { QStringLiteral("--verbose") } << Action::Misuse
            << QStringLiteral("wrenfield: unknown option '--verbose'\n") + usage << 2;
        QTest::newRow("unknown short option after a path")
            << QStringList { QStringLiteral("a.tif"), QStringLiteral("-x") } << Action::Misuse
            << QStringLiteral("wrenfield: unknown option '-x'\n") + usage << 2;
        // An option written with "=value" is not the bare option, so "--help=all" is refused
        // rather than shown as help.
        QTest::newRow("an option with a value is unknown")
            << QStringList { QStringLiteral("--help=all") } << Action::Misuse
            << QStringLiteral("wrenfield: unknown option '--help=all'\n") + usage << 2;
        // Qt's own options are not let through, so "-platform" is refused like any unknown option.
        QTest::newRow("Qt's own options are unknown")
            << QStringList { QStringLiteral("-platform"), QStringLiteral("offscreen") } << Action::Misuse
            << QStringLiteral("wrenfield: unknown option '-platform'\n") + usage << 2;
        // Parsing stops at the first bad option: "--bogus" is reported and the "--help" after it
        // never gives help.
        QTest::newRow("the first option decides")
            << QStringList { QStringLiteral("--bogus"), QStringLiteral("--help") } << Action::Misuse
            << QStringLiteral("wrenfield: unknown option '--bogus'\n") + usage << 2;
    }

    // Each row is parsed against "/tmp". Whatever the action, the output must end with a newline
    // and the path list must be empty.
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

    // What --convert takes from the command line.
    void convertOptions_data()
    {
        // Only arguments and paths are fetched; the other columns are read by QTEST in
        // convertOptions by name.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("paths");
        QTest::addColumn<int>("quality");
        QTest::addColumn<QString>("outputFolder");
        QTest::addColumn<bool>("besideSource");
        QTest::addColumn<int>("jobs");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<bool>("quiet");
        const QString here = QStringLiteral("/home/ann/scans");
        // The defaults are quality 100, output into the current folder, jobs 0, extension "tif"
        // and neither quiet nor beside the source. Jobs 0 appears only as a default: the "no jobs"
        // misuse row shows that a given 0 is refused.
        QTest::newRow("defaults") << QStringList { QStringLiteral("--convert"), QStringLiteral("in") }
                                  << QStringList { QStringLiteral("/home/ann/scans/in") } << 100 << here
                                  << false << 0 << "tif" << false;
        // Options may come before --convert and paths on both sides of it. 0 and 256 are the
        // accepted ends of the quality and jobs ranges, "*" is kept as the extension, and "../out"
        // is joined but keeps its "..", as other paths do.
        QTest::newRow("every option, values apart")
            << QStringList { QStringLiteral("a.tif"), QStringLiteral("--quality"), QStringLiteral("0"),
                   QStringLiteral("--output"), QStringLiteral("../out"), QStringLiteral("--jobs"),
                   QStringLiteral("256"), QStringLiteral("--extension"), QStringLiteral("*"),
                   QStringLiteral("--quiet"), QStringLiteral("--convert"), QStringLiteral("b") }
            << QStringList { QStringLiteral("/home/ann/scans/a.tif"), QStringLiteral("/home/ann/scans/b") }
            << 0 << "/home/ann/scans/../out" << false << 256 << "*" << true;
        // The "=" form works like a separate value. The extension keeps its dot and case, and
        // --beside-source leaves the output folder at the current folder.
        QTest::newRow("values after =, beside the source")
            << QStringList { QStringLiteral("--convert"), QStringLiteral("--quality=51"),
                   QStringLiteral("--jobs=1"), QStringLiteral("--extension=.TIFF"),
                   QStringLiteral("--beside-source"), QStringLiteral("/srv/x") }
            << QStringList { QStringLiteral("/srv/x") } << 51 << here << true << 1 << ".TIFF" << false;
        // A value is the next argument whatever it looks like; after "--" nothing is an option.
        QTest::newRow("dashes") << QStringList { QStringLiteral("--convert"), QStringLiteral("--output"),
            QStringLiteral("-o"), QStringLiteral("--"), QStringLiteral("--quiet") }
                                << QStringList { QStringLiteral("/home/ann/scans/--quiet") } << 100
                                << "/home/ann/scans/-o" << false << 0 << "tif" << false;
    }

    // QTEST compares each field with the column of that name in the current row, so a wrong type
    // or name in the data fails the test.
    void convertOptions()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, paths);
        const CommandLine::Request request = CommandLine::parse(arguments, QStringLiteral("/home/ann/scans"));
        QCOMPARE(request.action, Action::Convert);
        QCOMPARE(request.paths, paths);
        QTEST(request.convert.quality, "quality");
        QTEST(request.convert.outputFolder, "outputFolder");
        QTEST(request.convert.besideSource, "besideSource");
        QTEST(request.convert.jobs, "jobs");
        QTEST(request.convert.extension, "extension");
        QTEST(request.convert.quiet, "quiet");
    }

    // A wrong --convert command line converts nothing: it says what is wrong and how to use it.
    void convertMisuse_data()
    {
        // Every row here should produce Action::Misuse; the problem column holds the text between
        // "wrenfield: " and the newline.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("problem");
        const QString convert = QStringLiteral("--convert");
        const QString file = QStringLiteral("a.tif");
        // Under --convert an unknown option fails the same way as without it.
        QTest::newRow("unknown option")
            << QStringList { convert, QStringLiteral("--jpeg"), file } << "unknown option '--jpeg'";
        // 101 is one above the range, and the refused text is quoted exactly as given.
        QTest::newRow("quality too high") << QStringList { convert, QStringLiteral("--quality=101"), file }
                                          << "--quality takes a number from 0 to 100, not '101'";
        // A value that is not a number gets the same range message, quoting the text.
        QTest::newRow("quality not a number") << QStringList { convert, QStringLiteral("--quality"),
            QStringLiteral("high"), file } << "--quality takes a number from 0 to 100, not 'high'";
        // 0 is one below the jobs range of 1 to 256.
        QTest::newRow("no jobs") << QStringList { convert, QStringLiteral("--jobs=0"), file }
                                 << "--jobs takes a number from 1 to 256, not '0'";
        // An option with a value that comes last has nothing after it to take; elsewhere the next
        // argument is taken whatever it looks like.
        QTest::newRow("value missing at the end")
            << QStringList { convert, file, QStringLiteral("--output") } << "'--output' needs a value";
        // An empty value after "=" counts as given but empty, so it is refused as a folder and not
        // reported as missing.
        QTest::newRow("empty output")
            << QStringList { convert, QStringLiteral("--output="), file } << "--output takes a folder";
        // An empty value given as its own argument is refused the same way.
        QTest::newRow("empty extension") << QStringList { convert, QStringLiteral("--extension"), QString(),
            file } << "--extension takes an extension, or * for every file";
        // A flag takes no "=value", so the whole argument is reported as an unknown option.
        QTest::newRow("a flag with a value")
            << QStringList { convert, QStringLiteral("--quiet=yes"), file } << "unknown option '--quiet=yes'";
        // An output folder and beside the source cannot both be given, whatever order they come
        // in.
        QTest::newRow("two places for the results")
            << QStringList { convert, QStringLiteral("--output=o"), QStringLiteral("--beside-source"), file }
            << "--output and --beside-source exclude each other";
        // Options alone are not enough: at least one path must follow --convert.
        QTest::newRow("nothing to convert") << QStringList { convert, QStringLiteral("--quiet") }
                                            << "--convert needs a file or folder to convert";
        // After "--", "--convert" is a path, so this is a window command line and "--jobs" before
        // it is refused there.
        QTest::newRow("--convert after --") << QStringList { QStringLiteral("--jobs=2"), QStringLiteral("--"),
            convert } << "'--jobs' works only with --convert";
    }

    // The full output is compared, not just its start: error line, usage, then the pointer to
    // --help.
    void convertMisuse()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, problem);
        const CommandLine::Request request = CommandLine::parse(arguments, QStringLiteral("/tmp"));
        QCOMPARE(request.action, Action::Misuse);
        QCOMPARE(request.exitCode(), 2);
        // The usage of what was asked for: the window's when --convert is not an option.
        const QString usage = arguments.startsWith(QStringLiteral("--convert"))
            ? QStringLiteral("Usage: wrenfield --convert [OPTION]... [--] PATH...\n")
            : QStringLiteral("Usage: wrenfield [OPTION]... [--] [FILE|FOLDER]...\n");
        // For the "--convert after --" row the first argument is "--jobs=2", so the expected usage
        // is the window's. Every other row starts with --convert and expects the conversion usage.
        QCOMPARE(request.output,
            QStringLiteral("wrenfield: ") + problem + QLatin1Char('\n') + usage
                + QStringLiteral("Try 'wrenfield --help' for more information.\n"));
    }

    // Each option must appear in the help text. "  --  " has its blanks so that it matches the
    // separator's own entry rather than the "--" inside "--help".
    void helpNamesEveryOption()
    {
        const QString help = CommandLine::parse({ QStringLiteral("--help") }, QStringLiteral("/")).output;
        for (const char *option : { "-h, --help", "-v, --version", "  --  ", "--convert", "--quality N",
                 "--output DIR", "--beside-source", "--jobs N", "--extension EXT", "--quiet" })
            QVERIFY2(help.contains(QLatin1String(option)), option);
    }

    void misuseSaysWhereToGetHelp()
    {
        // A single unknown short option is enough, and only the last line of the output is
        // checked.
        const QString text = CommandLine::parse({ QStringLiteral("-q") }, QStringLiteral("/")).output;
        QVERIFY(text.endsWith(QStringLiteral("Try 'wrenfield --help' for more information.\n")));
    }
};

// Runs the tests with a core application only, so no display or window system is needed.
QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
