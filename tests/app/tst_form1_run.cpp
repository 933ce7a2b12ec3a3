// SPDX-License-Identifier: MIT
// The conversion run, driven through the real window with test doubles for the converter
// and tiffsplit, and with the real ones.
#include "fakes/testfiles.h"
#include "formfixture.h"
#include "testtiff.h"

#include <QBuffer>
#include <QImage>
#include <QLineEdit>
#include <QLockFile>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// Stands in for the converter: records its command line, then "converts" its input by
// copying it (or, for -page N, the input's page N) to the name the real converter gives its
// BMP. Page counts are the real converter's (and recorded apart). WRENFIELD_TEST_MODE picks a
// misbehaviour; WRENFIELD_TEST_TOOLS holds the real converter and tiffsplit.
const QByteArray FakeConverter = R"(#!/bin/sh
if [ "$1" = -count-pages ]; then
  printf '%s\n' "$2" >> "$WRENFIELD_TEST_LOG.count"
  if [ "$WRENFIELD_TEST_MODE" = no-count ]; then
    echo "wrenfield-convert: $2: cannot count today" >&2
    exit 3
  fi
  exec "$WRENFIELD_TEST_TOOLS/wrenfield-convert" "$@"
fi
printf '%s\n' "$*" >> "$WRENFIELD_TEST_LOG"
page=
prev=
for input; do
  [ "$prev" = -page ] && page=$input
  prev=$input
done
case "$WRENFIELD_TEST_MODE" in
  refuse-page-2)
    if [ "$page" = 2 ] || [ "${input##*/}" = kestrovaaab.tif ]; then
      echo "wrenfield-convert: $input: cannot decode strip 5: $input ends early" >&2
      exit 4
    fi ;;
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
  (cd "$d" && "$WRENFIELD_TEST_TOOLS/tiffsplit" "$input" p)
  f=$(ls "$d" | sed -n "${page}p")
  cp "$d/$f" "${input%.*}.bmp"
  rm -rf "$d"
  exit 0
fi
cp -- "$input" "${input%.*}.bmp"
)";

// Stands in for a tiffsplit that gives up after the first page, as the real one does on data
// it cannot copy.
const QByteArray SplitOfOnePage = R"sh(#!/bin/sh
d=$(mktemp -d)
(cd "$d" && "$WRENFIELD_TEST_TOOLS/tiffsplit" "$1" p)
mv "$d/$(ls "$d" | head -n 1)" "./${2}aaa.tif"
rm -rf "$d"
echo "tiffsplit: Error: Could not copy data from input to output." >&2
exit 1
)sh";

// A grey page of one value as a baseline JPEG stream.
QByteArray greyJpeg(int value, int size)
{
    // The image is single-channel, so the encoder gets one grey component. Quality 95 keeps
    // decoded values near value, which the old-style JPEG test allows to drift by at most 2.
    QImage image(size, size, QImage::Format_Grayscale8);
    image.fill(QColor(value, value, value));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The stream is written into bytes through the buffer and never touches the disk.
    image.save(&buffer, "JPG", 95);
    return bytes;
}

// Keeps new files out of a folder while it lives, even for root (through the immutable
// attribute, where the file system has one).
class ReadOnlyFolder
{
public:
    // Only the owner keeps read and search rights. Root ignores permission bits, so when the
    // effective user is root the immutable flag is set as well.
    explicit ReadOnlyFolder(const QString &folder)
        : m_folder(folder)
    {
        QFile::setPermissions(m_folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        if (::geteuid() == 0)
            setImmutable(true);
    }
    // The flag comes off before the chmod because Linux refuses permission changes on an immutable
    // inode, even to root. Afterwards the owner gets read, write and search whatever the mode was
    // before, so the fixture can delete the folder.
    ~ReadOnlyFolder()
    {
        if (::geteuid() == 0)
            setImmutable(false);
        QFile::setPermissions(
            m_folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    ReadOnlyFolder(const ReadOnlyFolder &) = delete;
    ReadOnlyFolder &operator=(const ReadOnlyFolder &) = delete;

    // Creates a probe file to check that the guard took hold, for example on a file system without
    // the immutable attribute while running as root. If the probe opens it is removed at once, so
    // the folder the run writes to stays empty.
    bool refusesWrites() const
    {
        QFile probe(m_folder + QStringLiteral("/probe"));
        if (!probe.open(QIODevice::WriteOnly))
            return true;
        probe.remove();
        return false;
    }

private:
    // Reads the inode flags and writes them back with only FS_IMMUTABLE_FL changed, so other
    // attributes survive. If open or the get call fails, the folder is left as it is;
    // refusesWrites is what reports the result.
    void setImmutable(bool on)
    {
        const int fd = ::open(QFile::encodeName(m_folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        int flags = 0;
        if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
            flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
            ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
        }
        if (fd >= 0)
            ::close(fd);
    }

    QString m_folder;
};

// SkipEmptyParts drops the empty piece after the newline that the fake's printf ends each entry
// with. Each recorded command line therefore counts exactly once.
QStringList lines(const QString &path)
{
    return QString::fromUtf8(TestFiles::read(path)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace

// init builds a fresh fixture and log for every test, so the temp and output folders, the log and
// the environment start clean. m_tools is filled once and lives for the whole run.
class TestForm1Run : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_tools; // the real converter and tiffsplit, for the test doubles
    std::unique_ptr<FormFixture> f;
    // init exports this path as WRENFIELD_TEST_LOG. The fake appends each conversion's arguments
    // here and each page-count request to the same path plus ".count"; copy-helpers mode also
    // writes its copies beside it.
    QString log() const { return f->path(QStringLiteral("converter.log")); }
    QString outFolder() const { return f->path(QStringLiteral("out")); }

    // Puts the shell double into the helper set under nconvert.exe before the form opens, the same
    // order the tiffsplit double follows. Option1 sends results to the folder box; Option2 puts
    // them beside each source.
    Form1 &openWithFakeConverter()
    {
        f->helpers.bytes.insert(QStringLiteral("nconvert.exe"), FakeConverter);
        Form1 &form = f->open();
        form.Option1->click();
        form.Text1->setText(outFolder() + QLatin1Char('/'));
        return form;
    }

    // One page per entry, each read back by firstPixelValue as that entry, so output files can be
    // matched to pages. A write failure only warns, and the later comparisons report it.
    QString source(const QString &name, const std::vector<int> &pages)
    {
        const QString path = f->path(QStringLiteral("in/") + name);
        QDir().mkpath(f->path(QStringLiteral("in")));
        if (!TestTiff::writeGreyPages(path, pages))
            qWarning("could not write %s", qPrintable(path));
        return path;
    }

    void addFiles(Form1 &form, const QStringList &paths) { form.fileList().append(paths); }

    // Hidden and system entries are listed too, so a stray dot-file left by a run still fails the
    // checks that the temp folder is empty. Subfolders are not listed.
    QStringList runFilesInTemp() const
    {
        return QDir(f->tempFolder()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    }

private slots:
    // Both real tools come from the helper resources: Table[0] is written as the converter and
    // Table[1] as tiffsplit. They are made read-and-execute for the owner, and their folder is
    // exported so both shell doubles can exec them.
    void initTestCase()
    {
        QVERIFY(m_tools.isValid());
        Helpers::ResourceHelperSource resources;
        const QString converter = m_tools.filePath(QStringLiteral("wrenfield-convert"));
        const QString tiffsplit = m_tools.filePath(QStringLiteral("tiffsplit"));
        QVERIFY(TestFiles::write(converter, resources.load(Helpers::Table[0])));
        QVERIFY(TestFiles::write(tiffsplit, resources.load(Helpers::Table[1])));
        for (const QString &tool : { converter, tiffsplit })
            QVERIFY(QFile::setPermissions(tool, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        qputenv("WRENFIELD_TEST_TOOLS", QFile::encodeName(m_tools.path()));
    }

    // The output folder is created up front so the folder-exists check passes. WRENFIELD_TEST_MODE
    // is cleared so one test's misbehaviour cannot leak into the next.
    void init()
    {
        f = std::make_unique<FormFixture>();
        QVERIFY(f->dir.isValid());
        QVERIFY(QDir().mkpath(outFolder()));
        qputenv("WRENFIELD_TEST_LOG", QFile::encodeName(log()));
        qunsetenv("WRENFIELD_TEST_MODE");
    }

    void cleanup() { f.reset(); }

    // Three refusals and one acceptance in sequence. With no files there is one untitled-icon box.
    // A missing folder is refused before anything reaches the temp folder, with the run idle and
    // the pointer reset. With results beside the sources the same missing folder is ignored and
    // scan_1.bmp appears in in/.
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

    // The dotted name checks that only the last suffix is replaced: scan.v2.tif gives
    // scan.v2_1.bmp to scan.v2_5.bmp, and page 3 reads 30. No sixth file may appear. The progress
    // bar, pointer and busy flag must all be back at rest afterwards.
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
        // One count for the file, one conversion per page.
        QCOMPARE(lines(log() + QStringLiteral(".count")).size(), 1);
        QCOMPARE(lines(log()).size(), 5);
    }

    // Each pair sits on a band edge, so a shift of one on either side fails. For example 50 still
    // gives -colors 16 while 51 gives -colors 256, and 76 is the first value tested that gives
    // -truecolors.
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
        // The exact command line shows that the converter is handed the page file kestrovaaaa.tif
        // from the temp folder. The colour profile is taken from page 1 of
        // Plover_kestrova_copy.tif there, not from the user's path.
        QCOMPARE(lines(log()),
            QStringList { QStringLiteral("-out bmp ") + option + QStringLiteral(" -icc-from ")
                + f->tempFolder() + QStringLiteral("/Plover_kestrova_copy.tif -icc-page 1 ") + f->tempFolder()
                + QStringLiteral("/kestrovaaaa.tif") });
    }

    // In copy-helpers mode the fake copies tiffsplit.exe from its own folder, and itself, while
    // the run is still going. The compared bytes are therefore exactly what the run deployed, and
    // the later filters show that no exe, bat or kestrova file outlives the run.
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

    // The three leftovers are a truncated converter, a script that exits 0 and converts nothing,
    // and the first 4096 bytes of tiffsplit. Any of them, if reused, would change which BMP files
    // appear.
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
        // Before the run the temp folder holds the leftover helper, made writable. It also holds
        // nconvert.bat as a symlink to a file outside the temp folder, a tiffsplit.bat that exits
        // 3, and a marker file. The victim must still hold its text afterwards, so nothing may be
        // written through the link.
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

    // The planted files carry 99 and 98, values no source page has. Any output with those values,
    // or a fourth file in the output folder, fails the checks below.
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

    // One source has a plain name, the other the name the run gives its own copy in the same
    // folder. Each must come through byte-identical and still yield page 2 with value 8.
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

    // The names carry shell substitution, quotes, a backslash, a newline, command separators,
    // percent signs, a leading dash and non-ASCII text. If any part of a name were run as a
    // command, a file named pwned would appear in the temp folder, the input folder or the current
    // folder.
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

    // A text file with a .tif name and a path that does not exist are reported in the order they
    // were added, each with its own reason. The good file between them still converts, and the
    // text file is left as it was.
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
                + QStringLiteral(": not a TIFF file\n") + missing
                + QStringLiteral(": cannot be read: File not found") });
        QCOMPARE(TestFiles::read(text), QByteArray("just some words, not a picture"));
        QVERIFY(QFile::exists(outFolder() + QStringLiteral("/good_1.bmp")));
        QVERIFY(!QFile::exists(outFolder() + QStringLiteral("/notes_1.bmp")));
    }

    // Twelve paths that do not exist: the box gives the full count but lists only paths[0] to
    // paths[9]. The remaining 12 − 10 = 2 are summed up in the last line.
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

    // The zero-delay timer can fire only if the first click's run processes events while it works;
    // otherwise RunBusy would already be false. The nested click must add nothing: a single Done
    // and two conversion lines for the two pages.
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

    // A second QLockFile takes the run's lock file first, and tryLock(0) succeeds at once or
    // fails. After 300 ms the timer checks the waiting text and that no converter has been
    // deployed yet, then releases the lock so the run can go on.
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

    // Count requests exec the real converter before the mode's case is reached, so only the first
    // conversion hangs, for 600 s. The limit of 300, reported as 0.3 s, stops it; the marker file
    // lets the second file's conversion pass.
    void aHangingHelperIsGivenUp()
    {
        qputenv("WRENFIELD_TEST_MODE", "hang-first");
        Form1 &form = openWithFakeConverter();
        form.conversionRun().setHelperTimeLimit(300);
        const QString first = source(QStringLiteral("first.tif"), { 1 });
        addFiles(form, { first, source(QStringLiteral("second.tif"), { 2 }) });
        form.PushButton2->click();
        QCOMPARE(f->prompts.texts(),
            QStringList { QStringLiteral("Done.\n\n1 file produced no BMP file:\n") + first
                + QStringLiteral(": the conversion took longer than 0.3 s and was stopped") });
        QCOMPARE(TestTiff::firstPixelValue(outFolder() + QStringLiteral("/second_1.bmp")), 2);
    }

    // The fake deletes the output folder at the first conversion, then still writes its BMP into
    // the temp folder. The two-page file appears once in the list, the folder is not created
    // again, and no BMP is left in the temp folder.
    void aVanishedOutputFolderLeavesNoPartialFiles()
    {
        qputenv("WRENFIELD_TEST_MODE", "remove-output");
        qputenv("WRENFIELD_TEST_OUTPUT", QFile::encodeName(outFolder()));
        Form1 &form = openWithFakeConverter();
        const QString a = source(QStringLiteral("a.tif"), { 1, 2 });
        addFiles(form, { a });
        form.PushButton2->click();
        QCOMPARE(f->prompts.texts(),
            QStringList { QStringLiteral("Done.\n\n1 file produced no BMP file:\n") + a
                + QStringLiteral(": cannot write to ") + outFolder() + QStringLiteral(": Path not found") });
        QVERIFY(!QFileInfo::exists(outFolder()));
        QVERIFY(runFilesInTemp().filter(QStringLiteral(".bmp")).isEmpty());
    }

    // No doubles here. The folder text has no trailing slash, unlike openWithFakeConverter. Slider
    // value 60 falls in the 51–75 band and so must give 256-colour output.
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
            // Byte 28 is the low byte of the bits-per-pixel field in the BMP info header, and 8
            // means a palette image.
            QCOMPARE(TestFiles::read(bmp).mid(28, 1), QByteArray(1, 8)); // an 8-bit palette BMP
            QCOMPARE(TestTiff::firstPixelValue(bmp), page * 10);
        }
    }

    // tiffsplit drops each page's ICC profile; the run has the converter take it from the copy,
    // so every page comes out as when converted straight from the file.
    void theRealHelpersKeepEachPagesColourProfile()
    {
        // Two ICC profiles from the system. The third page is written without one, so the run must
        // handle a page that has no profile. If the files are missing the test stops with the
        // setup hint rather than comparing empty profiles.
        const QByteArray adobe
            = TestFiles::read(QStringLiteral("/usr/share/color/icc/colord/AdobeRGB1998.icc"));
        const QByteArray cmyk
            = TestFiles::read(QStringLiteral("/usr/share/color/icc/ghostscript/default_cmyk.icc"));
        QVERIFY2(!adobe.isEmpty() && !cmyk.isEmpty(),
            "scripts/setup.sh test installs colord-data and libgs-common");
        Form1 &form = f->open();
        form.Option1->click();
        form.Text1->setText(outFolder());
        form.Slider1->setValue(100);
        const QString scan = f->path(QStringLiteral("profiled.tif"));
        QVERIFY(TestTiff::writeProfiledPages(scan, { { adobe, 3 }, { cmyk, 4 }, { {}, 3 } }, 24, 16));
        addFiles(form, { scan });
        form.PushButton2->click();
        QCOMPARE(f->prompts.texts(), QStringList { QStringLiteral("Done.") });

        // The reference converts a copy directly, page by page, with the same arguments. Every
        // call writes direct/profiled.bmp, so each result is read before the next page overwrites
        // it. The size check needs more than the 54-byte BMP headers.
        const QString direct = f->path(QStringLiteral("direct/profiled.tif"));
        QVERIFY(QDir().mkpath(f->path(QStringLiteral("direct"))));
        QVERIFY(QFile::copy(scan, direct));
        const QString converter = m_tools.filePath(QStringLiteral("wrenfield-convert"));
        for (int page = 1; page <= 3; ++page) {
            const QStringList args = { QStringLiteral("-out"), QStringLiteral("bmp"),
                QStringLiteral("-truecolors"), QStringLiteral("-page"), QString::number(page), direct };
            QCOMPARE(QProcess::execute(converter, args), 0);
            const QByteArray expected = TestFiles::read(f->path(QStringLiteral("direct/profiled.bmp")));
            QVERIFY(expected.size() > 54);
            QVERIFY(TestFiles::read(outFolder() + QStringLiteral("/profiled_%1.bmp").arg(page)) == expected);
            // Only page 1: converting without the profile must give different bytes, otherwise the
            // equality above would not show that the profile was applied.
            if (page == 1) {
                QCOMPARE(QProcess::execute(converter, QStringList { QStringLiteral("-no-icc") } + args), 0);
                QVERIFY(TestFiles::read(f->path(QStringLiteral("direct/profiled.bmp"))) != expected);
            }
        }
    }

    // The bits column is what byte 28 of each BMP must hold for that slider value: 24, 8, 4 or 1.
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
        // Exactly four sample TIFFs, sorted by name and added one at a time. The three-page letter
        // yields three BMP files, so six come out in all.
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

    // In this mode the fake fails every call without -page, which includes each split page file.
    // Each page must then come from the copy by number, with page N reading N × 11. The trailing
    // space keeps "-page 3" from matching a longer number.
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

    // The last column is the number of BMP files expected. Without a page count and with a split
    // that stops after page 1, only that one page can come out.
    void pagesTheSplitGaveUpOnComeFromTheCopy_data()
    {
        QTest::addColumn<bool>("splitGivesUp");
        QTest::addColumn<QByteArray>("mode");
        QTest::addColumn<int>("pagesOut");
        QTest::newRow("split stops after page 1") << true << QByteArray() << 4;
        // A file the converter cannot count goes the way it always went.
        QTest::newRow("no count, whole split") << false << QByteArray("no-count") << 4;
        QTest::newRow("no count, split stops after page 1") << true << QByteArray("no-count") << 1;
    }

    // With SplitOfOnePage in place of tiffsplit, page 1 comes from the split and pages 2 to 4 from
    // the copy. The log must show one conversion per page, with the Nth line naming -page N. The
    // temp folder must end up empty either way.
    void pagesTheSplitGaveUpOnComeFromTheCopy()
    {
        QFETCH(bool, splitGivesUp);
        QFETCH(QByteArray, mode);
        QFETCH(int, pagesOut);
        qputenv("WRENFIELD_TEST_MODE", mode);
        if (splitGivesUp)
            f->helpers.bytes.insert(QStringLiteral("tiffsplit.exe"), SplitOfOnePage);
        Form1 &form = openWithFakeConverter();
        addFiles(form, { source(QStringLiteral("scan.tif"), { 11, 22, 33, 44 }) });
        form.PushButton2->click();

        QCOMPARE(f->prompts.texts(), QStringList { QStringLiteral("Done.") });
        for (int page = 1; page <= pagesOut; ++page)
            QCOMPARE(
                TestTiff::firstPixelValue(outFolder() + QStringLiteral("/scan_%1.bmp").arg(page)), page * 11);
        QCOMPARE(QDir(outFolder()).entryList(QDir::Files).size(), pagesOut);
        // One conversion per page, the pages after the split's by number from the copy.
        const QStringList conversions = lines(log());
        QCOMPARE(conversions.size(), pagesOut);
        for (int page = 2; splitGivesUp && page <= pagesOut; ++page)
            QVERIFY(conversions[page - 1].contains(QStringLiteral("-page %1 ").arg(page)));
        QCOMPARE(runFilesInTemp(), QStringList());
    }

    // The file that showed the fault: tiffsplit cannot copy old-style JPEG data, writes a
    // damaged first page and stops.
    void theRealHelpersGiveEveryPageOfAnOldStyleJpegFile()
    {
        // The three pages hold JPEG data of value 40, 80 and 120. Lossy decoding is allowed 2
        // either way, so page 2 must read between 78 and 82.
        Form1 &form = f->open();
        form.Option1->click();
        form.Text1->setText(outFolder());
        form.Slider1->setValue(100);
        const QString scan = f->path(QStringLiteral("old-jpeg.tif"));
        QVERIFY(TestTiff::writeOldJpegPages(
            scan, { greyJpeg(40, 16), greyJpeg(80, 16), greyJpeg(120, 16) }, 16, 16));
        addFiles(form, { scan });
        form.PushButton2->click();
        QCOMPARE(f->prompts.texts(), QStringList { QStringLiteral("Done.") });
        QCOMPARE(QDir(outFolder()).entryList(QDir::Files).size(), 3);
        for (int page = 1; page <= 3; ++page) {
            const int value
                = TestTiff::firstPixelValue(outFolder() + QStringLiteral("/old-jpeg_%1.bmp").arg(page));
            QVERIFY2(std::abs(value - 40 * page) <= 2, qPrintable(QString::number(value)));
        }
    }

    void aPageTheConverterRefusesIsNamedWithItsReason()
    {
        // The fake refuses -page 2 as well as the split file kestrovaaab.tif, so page 2 fails
        // whichever way the run asks for it. Output numbers follow the pages that came out: page
        // 3's value 33 lands in a_2.bmp and there is no a_3.bmp.
        qputenv("WRENFIELD_TEST_MODE", "refuse-page-2");
        Form1 &form = openWithFakeConverter();
        const QString a = source(QStringLiteral("a.tif"), { 11, 22, 33 });
        const QString good = source(QStringLiteral("good.tif"), { 44 });
        addFiles(form, { a, good });
        form.PushButton2->click();
        // The converter names the copy it was given; the box names the user's file.
        QCOMPARE(f->prompts.texts(),
            QStringList { QStringLiteral("Done.\n\n1 file gave fewer BMP files than it has pages:\n") + a
                + QStringLiteral(" (2 of 3): cannot decode strip 5: a.tif ends early") });
        QCOMPARE(TestTiff::firstPixelValue(outFolder() + QStringLiteral("/a_1.bmp")), 11);
        QCOMPARE(TestTiff::firstPixelValue(outFolder() + QStringLiteral("/a_2.bmp")), 33);
        QVERIFY(!QFile::exists(outFolder() + QStringLiteral("/a_3.bmp")));
        QCOMPARE(TestTiff::firstPixelValue(outFolder() + QStringLiteral("/good_1.bmp")), 44);
    }

    // The guard is created after the sources exist in in/, so only the output folder refuses
    // writes. It is released at the end of this function, before cleanup deletes the fixture's
    // folders.
    void aReadOnlyOutputFolderIsNamed()
    {
        Form1 &form = openWithFakeConverter();
        const QString a = source(QStringLiteral("a.tif"), { 1, 2 });
        const QString b = source(QStringLiteral("b.tif"), { 3 });
        addFiles(form, { a, b });
        ReadOnlyFolder readOnly(outFolder());
        // Where even the probe can be written, the folder cannot be made read-only, so the test is
        // skipped rather than failing on output it cannot prevent.
        if (!readOnly.refusesWrites())
            QSKIP("cannot make a folder read-only here");
        form.PushButton2->click();
        const QString why
            = QStringLiteral(": cannot write to ") + outFolder() + QStringLiteral(": Permission denied");
        QCOMPARE(f->prompts.texts(),
            QStringList { QStringLiteral("Done.\n\n2 files produced no BMP file:\n") + a + why
                + QLatin1Char('\n') + b + why });
        QCOMPARE(runFilesInTemp(), QStringList());
    }
};

// Creates the application object the form needs and runs each private slot as a test, with init
// and cleanup around each one and each data row.
QTEST_MAIN(TestForm1Run)
#include "tst_form1_run.moc"
