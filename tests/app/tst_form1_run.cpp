// SPDX-License-Identifier: MIT
// The conversion run, driven through the real window with a test double for the converter
// and the real tiffsplit.
#include "fakes/testfiles.h"
#include "formfixture.h"
#include "testtiff.h"

#include <QLineEdit>
#include <QLockFile>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTest>
#include <QTimer>

namespace {

// Stands in for the converter: records its command line, then "converts" its input by
// copying it to the name the real converter gives its BMP. WRENFIELD_TEST_MODE picks a
// misbehaviour.
const QByteArray FakeConverter = R"(#!/bin/sh
printf '%s\n' "$*" >> "$WRENFIELD_TEST_LOG"
page=
prev=
for input; do
  [ "$prev" = -page ] && page=$input
  prev=$input
done
case "$WRENFIELD_TEST_MODE" in
  copy-helpers)
    cp "$(dirname "$0")/tiffsplit.exe" "$WRENFIELD_TEST_LOG.tiffsplit"
    cp "$0" "$WRENFIELD_TEST_LOG.convert" ;;
  hang-first)
    if [ ! -e "$WRENFIELD_TEST_LOG.hung" ]; then touch "$WRENFIELD_TEST_LOG.hung"; sleep 600; fi ;;
  remove-output)
    rm -rf "$WRENFIELD_TEST_OUTPUT" ;;
  fail-pages)
    [ -z "$page" ] && exit 1 ;;
esac
if [ -n "$page" ]; then
  d=$(mktemp -d)
  (cd "$d" && "$(dirname "$0")/tiffsplit.exe" "$input" p)
  f=$(ls "$d" | sed -n "${page}p")
  cp "$d/$f" "${input%.*}.bmp"
  rm -rf "$d"
  exit 0
fi
cp -- "$input" "${input%.*}.bmp"
)";

QStringList lines(const QString &path)
{
    return QString::fromUtf8(TestFiles::read(path)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace

class TestForm1Run : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<FormFixture> f;
    QString log() const { return f->path(QStringLiteral("converter.log")); }
    QString outFolder() const { return f->path(QStringLiteral("out")); }

    Form1 &openWithFakeConverter()
    {
        f->helpers.bytes.insert(QStringLiteral("nconvert.exe"), FakeConverter);
        Form1 &form = f->open();
        form.Option1->click();
        form.Text1->setText(outFolder() + QLatin1Char('/'));
        return form;
    }

    QString source(const QString &name, const std::vector<int> &pages)
    {
        const QString path = f->path(QStringLiteral("in/") + name);
        QDir().mkpath(f->path(QStringLiteral("in")));
        if (!TestTiff::writeGreyPages(path, pages))
            qWarning("could not write %s", qPrintable(path));
        return path;
    }

    void addFiles(Form1 &form, const QStringList &paths) { form.fileList().append(paths); }

    QStringList runFilesInTemp() const
    {
        return QDir(f->tempFolder()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    }

private slots:
    void init()
    {
        f = std::make_unique<FormFixture>();
        QVERIFY(f->dir.isValid());
        QVERIFY(QDir().mkpath(outFolder()));
        qputenv("WRENFIELD_TEST_LOG", QFile::encodeName(log()));
        qunsetenv("WRENFIELD_TEST_MODE");
    }

    void cleanup() { f.reset(); }

    void refusalsStartNothing()
    {
        Form1 &form = openWithFakeConverter();
        form.PushButton2->click();
        QCOMPARE(f->prompts.texts(), QStringList { QStringLiteral("No files added.") });
        QCOMPARE(f->prompts.messages[0].title, QStringLiteral("Wrenfield"));
        QCOMPARE(f->prompts.messages[0].icon, platform::Icon::None);

        addFiles(form, { source(QStringLiteral("scan.tif"), { 10 }) });
        form.Text1->setText(f->path(QStringLiteral("missing/")));
        form.PushButton2->click();
        QCOMPARE(f->prompts.texts().last(),
            QStringLiteral("Folder does not exist. Please select another folder."));
        QVERIFY(runFilesInTemp().isEmpty());
        QVERIFY(!form.conversionRun().RunBusy());
        QCOMPARE(form.MousePointer(), 0);

        // With the results beside the sources the folder box does not matter.
        form.Option2->click();
        form.PushButton2->click();
        QCOMPARE(f->prompts.texts().last(), QStringLiteral("Done."));
        QCOMPARE(TestTiff::firstPixelValue(f->path(QStringLiteral("in/scan_1.bmp"))), 10);
    }

    void pagesComeOutInPageOrder_data()
    {
        QTest::addColumn<bool>("besideSource");
        QTest::newRow("output folder") << false;
        QTest::newRow("beside the source") << true;
    }

    void pagesComeOutInPageOrder()
    {
        QFETCH(bool, besideSource);
        Form1 &form = openWithFakeConverter();
        if (besideSource)
            form.Option2->click();
        const QString scan = source(QStringLiteral("scan.v2.tif"), { 10, 20, 30, 40, 50 });
        addFiles(form, { scan });
        form.PushButton2->click();

        const QString folder = besideSource ? f->path(QStringLiteral("in")) : outFolder();
        for (int page = 1; page <= 5; ++page)
            QCOMPARE(
                TestTiff::firstPixelValue(folder + QStringLiteral("/scan.v2_%1.bmp").arg(page)), page * 10);
        QVERIFY(!QFile::exists(folder + QStringLiteral("/scan.v2_6.bmp")));
        QCOMPARE(f->prompts.texts(), QStringList { QStringLiteral("Done.") });
        QCOMPARE(form.progressValue(), 0.0);
        QCOMPARE(form.ProgressBar1->format(), QStringLiteral("Progress Bar"));
        QCOMPARE(form.MousePointer(), 0);
        QVERIFY(!form.conversionRun().RunBusy());
        // The source is untouched and the run's files are gone.
        QVERIFY(TestTiff::writeGreyPages(f->path(QStringLiteral("expected.tif")), { 10, 20, 30, 40, 50 }));
        QCOMPARE(TestFiles::read(scan), TestFiles::read(f->path(QStringLiteral("expected.tif"))));
        QCOMPARE(runFilesInTemp(), QStringList());
    }

    void sliderBandsReachTheConverter_data()
    {
        QTest::addColumn<int>("slider");
        QTest::addColumn<QString>("option");
        QTest::newRow("25") << 25 << "-binary halft45";
        QTest::newRow("26") << 26 << "-colors 16";
        QTest::newRow("50") << 50 << "-colors 16";
        QTest::newRow("51") << 51 << "-colors 256";
        QTest::newRow("75") << 75 << "-colors 256";
        QTest::newRow("76") << 76 << "-truecolors";
    }

    void sliderBandsReachTheConverter()
    {
        QFETCH(int, slider);
        QFETCH(QString, option);
        Form1 &form = openWithFakeConverter();
        form.Slider1->setValue(slider);
        addFiles(form, { source(QStringLiteral("a.tif"), { 1 }) });
        form.PushButton2->click();
        QCOMPARE(lines(log()),
            QStringList { QStringLiteral("-out bmp ") + option + QLatin1Char(' ') + f->tempFolder()
                + QStringLiteral("/kestrovaaaa.tif") });
    }

    void helpersAreDeployedExactlyAndRemoved()
    {
        qputenv("WRENFIELD_TEST_MODE", "copy-helpers");
        Form1 &form = openWithFakeConverter();
        addFiles(form, { source(QStringLiteral("a.tif"), { 1 }) });
        form.PushButton2->click();
        Helpers::ResourceHelperSource resources;
        QCOMPARE(TestFiles::read(log() + QStringLiteral(".tiffsplit")), resources.load(Helpers::Table[1]));
        QCOMPARE(TestFiles::read(log() + QStringLiteral(".convert")), FakeConverter);
        QVERIFY(runFilesInTemp().filter(QStringLiteral("exe")).isEmpty());
        QVERIFY(runFilesInTemp().filter(QStringLiteral("bat")).isEmpty());
        QVERIFY(runFilesInTemp().filter(QStringLiteral("kestrova")).isEmpty());
    }

    void anInterruptedRunSpoilsNothing_data()
    {
        QTest::addColumn<QString>("helper");
        QTest::addColumn<QByteArray>("leftBehind");
        QTest::newRow("half-written converter")
            << "nconvert.exe" << FakeConverter.left(FakeConverter.size() / 2);
        QTest::newRow("older converter") << "nconvert.exe" << QByteArray("#!/bin/sh\nexit 0\n");
        Helpers::ResourceHelperSource resources;
        QTest::newRow("half-written tiffsplit")
            << "tiffsplit.exe" << resources.load(Helpers::Table[1]).left(4096);
    }

    // A run ended mid-way (window closed, session ended) leaves its helpers, scripts and
    // marker in T; the next run replaces every one of them before use.
    void anInterruptedRunSpoilsNothing()
    {
        QFETCH(QString, helper);
        QFETCH(QByteArray, leftBehind);
        Form1 &form = openWithFakeConverter();
        const QString temp = f->tempFolder() + QLatin1Char('/');
        QVERIFY(TestFiles::write(temp + helper, leftBehind));
        QVERIFY(QFile::setPermissions(
            temp + helper, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        const QString victim = f->path(QStringLiteral("victim.txt"));
        QVERIFY(TestFiles::write(victim, "not the run's"));
        QVERIFY(QFile::link(victim, temp + QStringLiteral("nconvert.bat")));
        QVERIFY(TestFiles::write(temp + QStringLiteral("tiffsplit.bat"), "exit 3\n"));
        QVERIFY(TestFiles::write(temp + QStringLiteral("Plover_kestrova.tmp"), "Wrenfield\n"));

        addFiles(
            form, { source(QStringLiteral("two.tif"), { 1, 2 }), source(QStringLiteral("one.tif"), { 3 }) });
        form.PushButton2->click();
        QCOMPARE(f->prompts.texts(), QStringList { QStringLiteral("Done.") });
        QCOMPARE(TestTiff::firstPixelValue(outFolder() + QStringLiteral("/two_1.bmp")), 1);
        QCOMPARE(TestTiff::firstPixelValue(outFolder() + QStringLiteral("/two_2.bmp")), 2);
        QCOMPARE(TestTiff::firstPixelValue(outFolder() + QStringLiteral("/one_1.bmp")), 3);
        QCOMPARE(TestFiles::read(victim), QByteArray("not the run's"));
        QCOMPARE(runFilesInTemp(), QStringList());
    }

    void stalePagesAreRemovedFirst()
    {
        Form1 &form = openWithFakeConverter();
        QVERIFY(TestTiff::writeGreyPages(f->tempFolder() + QStringLiteral("/kestrovazzz.tif"), { 99 }));
        QVERIFY(TestTiff::writeGreyPages(f->tempFolder() + QStringLiteral("/kestrovaaab.bmp"), { 98 }));
        addFiles(
            form, { source(QStringLiteral("two.tif"), { 1, 2 }), source(QStringLiteral("one.tif"), { 3 }) });
        form.PushButton2->click();
        QCOMPARE(TestTiff::firstPixelValue(outFolder() + QStringLiteral("/two_1.bmp")), 1);
        QCOMPARE(TestTiff::firstPixelValue(outFolder() + QStringLiteral("/two_2.bmp")), 2);
        QCOMPARE(TestTiff::firstPixelValue(outFolder() + QStringLiteral("/one_1.bmp")), 3);
        QCOMPARE(QDir(outFolder()).entryList(QDir::Files).size(), 3);
    }

    void aSourceInTheTemporaryFolderSurvives()
    {
        Form1 &form = openWithFakeConverter();
        for (const QString &name :
            { QStringLiteral("scan.tif"), QStringLiteral("Plover_kestrova_copy.tif") }) {
            const QString inTemp = f->tempFolder() + QLatin1Char('/') + name;
            QVERIFY(TestTiff::writeGreyPages(inTemp, { 7, 8 }));
            const QByteArray before = TestFiles::read(inTemp);
            form.PushButton4->click();
            addFiles(form, { inTemp });
            form.PushButton2->click();
            QCOMPARE(TestFiles::read(inTemp), before);
            const QString base = outFolder() + QLatin1Char('/') + QFileInfo(name).completeBaseName();
            QCOMPARE(TestTiff::firstPixelValue(base + QStringLiteral("_2.bmp")), 8);
        }
    }

    void hostileNamesConvertAndRunNothing()
    {
        Form1 &form = openWithFakeConverter();
        const QStringList names = {
            QStringLiteral("$(touch pwned).tif"),
            QStringLiteral("`touch pwned`.tif"),
            QStringLiteral("it's \"quoted\".tif"),
            QStringLiteral("back\\slash.tif"),
            QStringLiteral("new\nline.tif"),
            QStringLiteral("a;b&c|d.tif"),
            QStringLiteral("100% %TEMP%.tif"),
            QStringLiteral("-rf.tif"),
            QStringLiteral("Σάρωση 扫描.tif"),
        };
        QStringList paths;
        for (const QString &name : names)
            paths << source(name, { 5 });
        addFiles(form, paths);
        form.PushButton2->click();
        for (const QString &name : names)
            QVERIFY2(QFile::exists(outFolder() + QLatin1Char('/') + QFileInfo(name).completeBaseName()
                         + QStringLiteral("_1.bmp")),
                qPrintable(name));
        QCOMPARE(f->prompts.texts(), QStringList { QStringLiteral("Done.") });
        for (const QString &folder : { f->tempFolder(), f->path(QStringLiteral("in")), QDir::currentPath() })
            QVERIFY(!QFile::exists(folder + QStringLiteral("/pwned")));
    }

    void filesWithoutOutputAreNamed()
    {
        Form1 &form = openWithFakeConverter();
        const QString text = f->path(QStringLiteral("in/notes.tif"));
        QDir().mkpath(f->path(QStringLiteral("in")));
        QFile notes(text);
        QVERIFY(notes.open(QIODevice::WriteOnly));
        notes.write("just some words, not a picture");
        notes.close();
        const QString missing = f->path(QStringLiteral("in/vanished.tif"));
        addFiles(form, { text, source(QStringLiteral("good.tif"), { 1 }), missing });
        form.PushButton2->click();
        QCOMPARE(f->prompts.texts(),
            QStringList { QStringLiteral("Done.\n\n2 files produced no BMP file:\n") + text
                + QLatin1Char('\n') + missing });
        QCOMPARE(TestFiles::read(text), QByteArray("just some words, not a picture"));
        QVERIFY(QFile::exists(outFolder() + QStringLiteral("/good_1.bmp")));
        QVERIFY(!QFile::exists(outFolder() + QStringLiteral("/notes_1.bmp")));
    }

    void manyFailuresAreCounted()
    {
        Form1 &form = openWithFakeConverter();
        QStringList paths;
        for (int i = 0; i < 12; ++i)
            paths << f->path(QStringLiteral("in/missing%1.tif").arg(i, 2, 10, QLatin1Char('0')));
        addFiles(form, paths);
        form.PushButton2->click();
        const QString text = f->prompts.texts().value(0);
        QVERIFY(text.startsWith(QStringLiteral("Done.\n\n12 files produced no BMP file:\n")));
        QVERIFY(text.contains(paths[9]));
        QVERIFY(!text.contains(paths[10]));
        QVERIFY(text.endsWith(QStringLiteral("\n... and 2 more.")));
    }

    void aSecondClickDuringARunDoesNothing()
    {
        Form1 &form = openWithFakeConverter();
        addFiles(form, { source(QStringLiteral("a.tif"), { 1, 2 }) });
        bool sawBusy = false;
        QTimer::singleShot(0, &form, [&] {
            sawBusy = form.conversionRun().RunBusy();
            form.PushButton2->click();
        });
        form.PushButton2->click();
        QVERIFY(sawBusy);
        QCOMPARE(f->prompts.texts(), QStringList { QStringLiteral("Done.") });
        QCOMPARE(lines(log()).size(), 2);
    }

    void anotherRunInTheSameFolderIsWaitedFor()
    {
        Form1 &form = openWithFakeConverter();
        addFiles(form, { source(QStringLiteral("a.tif"), { 1 }) });
        QLockFile other(f->tempFolder() + QStringLiteral("/Plover_kestrova.lock"));
        QVERIFY(other.tryLock(0));
        QString shownWhileWaiting;
        QTimer::singleShot(300, &form, [&] {
            shownWhileWaiting = form.ProgressBar1->format();
            QVERIFY(!QFile::exists(f->tempFolder() + QStringLiteral("/nconvert.exe")));
            other.unlock();
        });
        form.PushButton2->click();
        QCOMPARE(shownWhileWaiting, QStringLiteral("Waiting for another conversion to finish..."));
        QVERIFY(QFile::exists(outFolder() + QStringLiteral("/a_1.bmp")));
    }

    void aHangingHelperIsGivenUp()
    {
        qputenv("WRENFIELD_TEST_MODE", "hang-first");
        Form1 &form = openWithFakeConverter();
        form.conversionRun().setHelperTimeLimit(300);
        const QString first = source(QStringLiteral("first.tif"), { 1 });
        addFiles(form, { first, source(QStringLiteral("second.tif"), { 2 }) });
        form.PushButton2->click();
        QCOMPARE(f->prompts.texts(),
            QStringList { QStringLiteral("Done.\n\n1 file produced no BMP file:\n") + first });
        QCOMPARE(TestTiff::firstPixelValue(outFolder() + QStringLiteral("/second_1.bmp")), 2);
    }

    void aVanishedOutputFolderLeavesNoPartialFiles()
    {
        qputenv("WRENFIELD_TEST_MODE", "remove-output");
        qputenv("WRENFIELD_TEST_OUTPUT", QFile::encodeName(outFolder()));
        Form1 &form = openWithFakeConverter();
        const QString a = source(QStringLiteral("a.tif"), { 1, 2 });
        addFiles(form, { a });
        form.PushButton2->click();
        QCOMPARE(f->prompts.texts(),
            QStringList { QStringLiteral("Done.\n\n1 file produced no BMP file:\n") + a });
        QVERIFY(!QFileInfo::exists(outFolder()));
        QVERIFY(runFilesInTemp().filter(QStringLiteral(".bmp")).isEmpty());
    }

    void theRealHelpersConvertEveryPage()
    {
        Form1 &form = f->open(); // the program's own converter and tiffsplit
        form.Option1->click();
        form.Text1->setText(outFolder());
        form.Slider1->setValue(60);
        addFiles(form, { source(QStringLiteral("scan.v2.tif"), { 10, 20, 30 }) });
        form.PushButton2->click();
        QCOMPARE(f->prompts.texts(), QStringList { QStringLiteral("Done.") });
        for (int page = 1; page <= 3; ++page) {
            const QString bmp = outFolder() + QStringLiteral("/scan.v2_%1.bmp").arg(page);
            QCOMPARE(TestFiles::read(bmp).mid(28, 1), QByteArray(1, 8)); // an 8-bit palette BMP
            QCOMPARE(TestTiff::firstPixelValue(bmp), page * 10);
        }
    }

    void theSamplesConvertAtEveryQuality_data()
    {
        QTest::addColumn<int>("slider");
        QTest::addColumn<int>("bits");
        QTest::newRow("true colour") << 100 << 24;
        QTest::newRow("256 colours") << 60 << 8;
        QTest::newRow("16 colours") << 40 << 4;
        QTest::newRow("halftone") << 10 << 1;
    }

    void theSamplesConvertAtEveryQuality()
    {
        QFETCH(int, slider);
        QFETCH(int, bits);
        Form1 &form = f->open();
        form.Text1->setText(outFolder() + QLatin1Char('/'));
        form.Slider1->setValue(slider);
        const QDir samples(QStringLiteral(WRENFIELD_SAMPLES_DIR));
        const QStringList names = samples.entryList({ QStringLiteral("*.tif") }, QDir::Files, QDir::Name);
        QCOMPARE(names.size(), 4);
        for (const QString &name : names)
            addFiles(form, { samples.filePath(name) });
        form.PushButton2->click();
        QCOMPARE(f->prompts.texts(), QStringList { QStringLiteral("Done.") });
        const QStringList expected = {
            QStringLiteral("Sample Fax_1.bmp"),
            QStringLiteral("Sample Grey Chart_1.bmp"),
            QStringLiteral("Sample Letter - 3 pages_1.bmp"),
            QStringLiteral("Sample Letter - 3 pages_2.bmp"),
            QStringLiteral("Sample Letter - 3 pages_3.bmp"),
            QStringLiteral("Sample Photo_1.bmp"),
        };
        QCOMPARE(QDir(outFolder()).entryList(QDir::Files, QDir::Name), expected);
        for (const QString &name : expected)
            QCOMPARE(int(TestFiles::read(outFolder() + QLatin1Char('/') + name).at(28)), bits);
    }

    void aPageTheConverterRefusesIsTakenFromTheCopy()
    {
        qputenv("WRENFIELD_TEST_MODE", "fail-pages");
        Form1 &form = openWithFakeConverter();
        addFiles(form, { source(QStringLiteral("a.b.tif"), { 11, 22, 33 }) });
        form.PushButton2->click();
        for (int page = 1; page <= 3; ++page)
            QCOMPARE(
                TestTiff::firstPixelValue(outFolder() + QStringLiteral("/a.b_%1.bmp").arg(page)), page * 11);
        QVERIFY(lines(log()).last().contains(QStringLiteral("-page 3 ")));
    }
};

QTEST_MAIN(TestForm1Run)
#include "tst_form1_run.moc"
