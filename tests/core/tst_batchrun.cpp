// SPDX-License-Identifier: MIT
// The conversion run without the window: the order that makes parallel jobs give what one
// job gives, and a stop in the middle. A small shell script stands in for the converter.
#include "app/testtiff.h"
#include "core/batch/batchqueue.h"
#include "core/batch/batchrun.h"
#include "core/conversion/conversionrun.h"
#include "core/conversion/helpers.h"
#include "core/filelist/pathlist.h"
#include "fakes/testfiles.h"
#include "platform/prompts.h"

#include <QDir>
#include <QHash>
#include <QMutex>
#include <QRandomGenerator>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <csignal>

namespace {

// Stands in for the converter: "converts" a page by copying it to the BMP's name, and notes
// the folder and the file it runs from. Page counts come from the real converter in
// WRENFIELD_TEST_TOOLS, after a pause of WRENFIELD_TEST_DELAY seconds per page, so that a long
// file comes to its first page late. In mode hang-on-page-2 it starts the second page's BMP,
// says so and hangs.
const QByteArray FakeConverter = R"sh(#!/bin/sh
if [ "$1" = -count-pages ]; then
  pages=$("$WRENFIELD_TEST_TOOLS/wrenfield-convert" "$@") || exit $?
  i=0
  while [ "$i" -lt "$pages" ]; do sleep "${WRENFIELD_TEST_DELAY:-0}"; i=$((i + 1)); done
  echo "$pages"
  exit 0
fi
for input; do :; done
echo "$(dirname "$0") $(stat -c %i "$0")" >> "$WRENFIELD_TEST_LOG.helpers"
if [ "$WRENFIELD_TEST_MODE" = hang-on-page-2 ] && [ "${input##*/}" = kestrovaaab.tif ]; then
  printf 'BM half' > "${input%.*}.bmp"
  echo $$ > "$WRENFIELD_TEST_LOG.hung"
  sleep 600
fi
cp -- "$input" "${input%.*}.bmp"
)sh";

// The converter above; tiffsplit from the program's resources.
class TestHelpers final : public Helpers::HelperSource
{
public:
    QByteArray load(const Helpers::HelperFile &helper) override
    {
        if (QString::fromUtf16(helper.fileName) == QStringLiteral("nconvert.exe"))
            return FakeConverter;
        return m_resources.load(helper);
    }

private:
    Helpers::ResourceHelperSource m_resources;
};

// The batch's host: the files and an output folder; messages are kept (from any thread).
class TestHost final : public RunHost, public platform::Prompts
{
public:
    PathList list;
    QString outputFolder;
    QStringList messages;
    QMutex mutex;

    const FileList &files() const override { return list; }
    bool option1() const override { return true; }
    bool option2() const override { return false; }
    QString outputFolderText() const override { return outputFolder; }
    int sliderValue() const override { return 100; }
    void setProgressValue(double) override { }
    void setProgressText(const QString &) override { }
    void setMousePointer(int) override { }
    platform::Prompts &prompts() override { return *this; }
    QString applicationTitle() const override { return QStringLiteral("Wrenfield"); }
    platform::Answer messageBox(
        const QString &text, platform::Buttons, platform::Icon, const QString &) override
    {
        const QMutexLocker locker(&mutex);
        messages.append(text);
        return platform::Answer::Ok;
    }
    QString inputBox(const QString &, const QString &, const QString &) override { return {}; }
    platform::OpenFilesResult openFiles(const QString &, const QString &) override { return {}; }
    QString browseForFolder(const QString &, const QString &) override { return {}; }
};

} // namespace

class TestBatchRun : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_tools;
    std::unique_ptr<QTemporaryDir> m_dir;
    TestHelpers m_helpers;

    QString path(const QString &name) const { return m_dir->filePath(name); }
    QString temp() const { return path(QStringLiteral("T")); }
    QString out() const { return path(QStringLiteral("out")); }

    QString source(const QString &name, const std::vector<int> &pages)
    {
        const QString file = path(name);
        QDir().mkpath(QFileInfo(file).path());
        if (!TestTiff::writeGreyPages(file, pages))
            qWarning("could not write %s", qPrintable(file));
        return file;
    }

    // Runs the batch over sources and waits for its end; stopWhen, when given, is polled and
    // stops the run once it is true.
    void runBatch(TestHost &host, BatchRun &run, int jobs, const std::function<bool()> &stopWhen = {})
    {
        QSignalSpy finished(&run, &BatchRun::finished);
        run.setTempFolderProvider([this] { return temp(); });
        run.start(jobs);
        if (stopWhen) {
            QTRY_VERIFY_WITH_TIMEOUT(stopWhen(), 20000);
            run.stop();
        }
        QVERIFY(finished.wait(60000));
        QCOMPARE(host.messages, QStringList());
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_tools.isValid());
        Helpers::ResourceHelperSource resources;
        const QString converter = m_tools.filePath(QStringLiteral("wrenfield-convert"));
        QVERIFY(TestFiles::write(converter, resources.load(Helpers::Table[0])));
        QVERIFY(QFile::setPermissions(converter, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        qputenv("WRENFIELD_TEST_TOOLS", QFile::encodeName(m_tools.path()));
    }

    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        QVERIFY(QDir().mkpath(out()));
        QVERIFY(QDir().mkpath(temp()));
        QVERIFY(QFile::setPermissions(
            temp(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        qputenv("WRENFIELD_TEST_LOG", QFile::encodeName(path(QStringLiteral("converter.log"))));
        qunsetenv("WRENFIELD_TEST_MODE");
        qunsetenv("WRENFIELD_TEST_DELAY");
    }

    // Whatever order the workers finish in, files that may deliver under the same names are
    // handed out one at a time and in list order, every file exactly once.
    void theQueueKeepsListOrderWithinAKey()
    {
        constexpr int Files = 300;
        const auto keyOf = [](int index) { return QString::number(index % 7 == 0 ? 0 : index % 5); };
        BatchQueue queue(Files, keyOf);
        QMutex logMutex;
        QHash<QString, int> inWork; // key -> file
        QHash<QString, int> lastDone; // key -> file
        QList<int> taken;
        QStringList faults;
        const auto worker = [&] {
            for (int index = queue.take(); index >= 0; index = queue.take()) {
                const QString key = keyOf(index);
                {
                    const QMutexLocker locker(&logMutex);
                    taken.append(index);
                    if (inWork.contains(key))
                        faults.append(QStringLiteral("%1 beside %2").arg(index).arg(inWork[key]));
                    if (lastDone.value(key, -1) > index)
                        faults.append(QStringLiteral("%1 after %2").arg(index).arg(lastDone[key]));
                    inWork.insert(key, index);
                }
                QThread::usleep(QRandomGenerator::global()->bounded(300u));
                {
                    const QMutexLocker locker(&logMutex);
                    inWork.remove(key);
                    lastDone.insert(key, index);
                }
                queue.done(index);
            }
        };
        QList<QThread *> threads;
        for (int i = 0; i < 4; ++i) {
            threads.append(QThread::create(worker));
            threads.last()->start();
        }
        for (QThread *thread : std::as_const(threads)) {
            QVERIFY(thread->wait(30000));
            delete thread;
        }
        QCOMPARE(faults, QStringList());
        std::sort(taken.begin(), taken.end());
        QCOMPARE(taken.size(), Files);
        for (int i = 0; i < Files; ++i)
            QCOMPARE(taken[i], i);
    }

    // Two files called scan.tif into one folder: the first has many pages and comes to them
    // late, the second has one. Run side by side, the first would overwrite the second's
    // scan_1.bmp; the second is the later entry and must win, as it does one file at a time.
    void theLaterEntryWinsANameClash()
    {
        qputenv("WRENFIELD_TEST_DELAY", "0.1");
        TestHost host;
        host.outputFolder = out();
        host.list.append({ source(QStringLiteral("a/scan.tif"), { 11, 12, 13, 14, 15 }),
            source(QStringLiteral("b/scan.tif"), { 21 }), source(QStringLiteral("other.tif"), { 31 }) });
        BatchRun run(m_helpers, host);
        runBatch(host, run, 3);
        QCOMPARE(TestTiff::firstPixelValue(out() + QStringLiteral("/scan_1.bmp")), 21);
        for (int page = 2; page <= 5; ++page)
            QCOMPARE(TestTiff::firstPixelValue(out() + QStringLiteral("/scan_%1.bmp").arg(page)), 10 + page);
        QCOMPARE(TestTiff::firstPixelValue(out() + QStringLiteral("/other_1.bmp")), 31);
        QCOMPARE(run.filesDone(), 3);
        QCOMPARE(run.bmpFilesWritten(), 7);
        // Each job ran in a folder of its own, and one copy of the converter served them all.
        QSet<QByteArray> folders;
        QSet<QByteArray> files;
        for (const QByteArray &line :
            TestFiles::read(path(QStringLiteral("converter.log.helpers"))).trimmed().split('\n')) {
            folders.insert(line.split(' ').value(0));
            files.insert(line.split(' ').value(1));
        }
        QVERIFY(folders.size() >= 2);
        QCOMPARE(files.size(), 1);
        QVERIFY(!run.stopped());
        QCOMPARE(
            QDir(temp()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    }

    // A stop while a helper works: the helper is ended, the page it had begun is not
    // delivered, the pages done before it are, no other file starts, and the job folders go.
    void aStopLeavesOnlyCompleteFilesAndNoTrace()
    {
        qputenv("WRENFIELD_TEST_MODE", "hang-on-page-2");
        TestHost host;
        host.outputFolder = out();
        const QString first = source(QStringLiteral("first.tif"), { 1, 2, 3 });
        host.list.append({ first, source(QStringLiteral("second.tif"), { 4 }) });
        BatchRun run(m_helpers, host);
        const QString hung = path(QStringLiteral("converter.log.hung"));
        runBatch(host, run, 1, [&] { return QFileInfo(hung).size() > 0; });

        QVERIFY(run.stopped());
        QCOMPARE(
            QDir(out()).entryList(QDir::Files | QDir::Hidden), QStringList { QStringLiteral("first_1.bmp") });
        QCOMPARE(TestTiff::firstPixelValue(out() + QStringLiteral("/first_1.bmp")), 1);
        QCOMPARE(run.filesDone(), 1);
        QCOMPARE(run.filesWithoutOutput().size(), 0);
        QCOMPARE(run.filesMissingPages().size(), 1);
        QCOMPARE(run.filesMissingPages()[0].path, first);
        QCOMPARE(run.filesMissingPages()[0].reason, QStringLiteral("the conversion was interrupted"));
        QCOMPARE(
            QDir(temp()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
        const pid_t helper = TestFiles::read(hung).trimmed().toInt();
        QVERIFY(helper > 0);
        QTRY_VERIFY(::kill(helper, 0) != 0);
    }
};

QTEST_GUILESS_MAIN(TestBatchRun)
#include "tst_batchrun.moc"
