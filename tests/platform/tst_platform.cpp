// SPDX-License-Identifier: MIT
#include "fakes/testfiles.h"
#include "platform/codepage.h"
#include "platform/filesystem.h"
#include "platform/interrupt.h"
#include "platform/process.h"
#include "platform/tempfolder.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <csignal>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace platform;

// Tests the platform layer on the local file system; init gives every test function an empty
// temporary folder, and path names files inside it.
class TestPlatform : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    // Joins name onto the current temporary folder, so it is valid only after init has run.
    QString path(const QString &name) const { return m_dir->filePath(name); }

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }

    // fileAttributes returns a number built from the kind of entry and its name, or nothing when
    // the path does not exist.
    void attributes()
    {
        QVERIFY(TestFiles::write(path(QStringLiteral("file.tif")), "x"));
        QVERIFY(TestFiles::write(path(QStringLiteral(".hidden")), "x"));
        QVERIFY(TestFiles::write(path(QStringLiteral("ro.tif")), "x"));
        // Only the owner may read, so no write bit is left on the file.
        QVERIFY(QFile::setPermissions(path(QStringLiteral("ro.tif")), QFileDevice::ReadOwner));
        QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("folder")));
        QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral(".config")));
        // QFile::link makes symbolic links here; "dangling" points at "gone", which is never
        // created.
        QVERIFY(QFile::link(path(QStringLiteral("file.tif")), path(QStringLiteral("link.tif"))));
        QVERIFY(QFile::link(path(QStringLiteral("folder")), path(QStringLiteral("linkdir"))));
        QVERIFY(QFile::link(path(QStringLiteral("gone")), path(QStringLiteral("dangling"))));

        // Traced from the rows: a plain file gives 32, a leading dot adds 2, a read-only file adds
        // 1, a folder gives 16 with or without a trailing slash, and a link gives 1024 plus what
        // its target gives, so 1024 alone when the target is missing.
        const std::pair<QString, std::optional<int>> cases[] = {
            { path(QStringLiteral("file.tif")), 32 },
            { path(QStringLiteral(".hidden")), 34 },
            { path(QStringLiteral("ro.tif")), 33 },
            { path(QStringLiteral("folder")), 16 },
            { path(QStringLiteral("folder/")), 16 },
            { path(QStringLiteral(".config")), 18 },
            { path(QStringLiteral("link.tif")), 1056 },
            { path(QStringLiteral("linkdir")), 1040 },
            { path(QStringLiteral("dangling")), 1024 },
            { path(QStringLiteral("missing")), std::nullopt },
            { QStringLiteral("/"), 16 },
        };
        for (const auto &[p, expected] : cases)
            QCOMPARE(fileAttributes(p), expected);
    }

    void namesTheFileSystemCanCarry()
    {
        // Greek, Chinese and Arabic names all pass, including one that holds a space.
        QVERIFY(fileSystemCanCarry(QStringLiteral("Σαρώσεις")));
        QVERIFY(fileSystemCanCarry(QStringLiteral("扫描件")));
        QVERIFY(fileSystemCanCarry(QStringLiteral("مسح ضوئي")));
        // A lone surrogate cannot be encoded and an embedded NUL would end the name early, so both
        // are refused.
        QVERIFY(!fileSystemCanCarry(QString(QChar(0xD800)))); // a lone surrogate
        QVERIFY(!fileSystemCanCarry(QStringLiteral("a") + QChar(0) + QStringLiteral("b")));
        // Converting to the code page and back keeps Greek and Chinese letters together in one
        // string.
        QCOMPARE(fromCodePage(toCodePage(QStringLiteral("Σ扫"))), QStringLiteral("Σ扫"));
    }

    // startProgram reports start failures with the codes the shell32 failure table maps: 2 for a
    // missing file, 3 for a missing folder, 31 for a data file, which that table words as no
    // associated application, and 5 for a folder.
    void startFailuresUseTheShellCodes()
    {
        QVERIFY(TestFiles::write(path(QStringLiteral("data.txt")), "x"));
        QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("folder")));
        QCOMPARE(startProgram(path(QStringLiteral("missing.bat")), {}, {}, 0).code, 2);
        QCOMPARE(startProgram(path(QStringLiteral("nowhere/missing.bat")), {}, {}, 0).code, 3);
        QCOMPARE(startProgram(path(QStringLiteral("data.txt")), {}, {}, 0).code, 31);
        QCOMPARE(startProgram(path(QStringLiteral("folder")), {}, {}, 0).code, 5);
        QVERIFY(TestFiles::write(path(QStringLiteral("ok.bat")), "exit 0\n"));
        // An existing script with a working folder that does not exist also gives 3.
        QCOMPARE(
            startProgram(path(QStringLiteral("ok.bat")), {}, path(QStringLiteral("nowhere")), 0).code, 3);
    }

    // An upper-case .BAT extension is still run as a script, inside the given working folder.
    void scriptsRunInTheirFolderAndReportTheirExitCode()
    {
        const QString script = path(QStringLiteral("job.BAT"));
        QVERIFY(TestFiles::write(script, "pwd > where.txt\nexit 3\n"));
        StartResult started = startProgram(script, {}, m_dir->path(), 0);
        // Codes up to 32 mean failure, so a program that started must report more than 32.
        QVERIFY(started.code > 32);
        QVERIFY(started.child);
        QVERIFY(started.child->waitForExit(-1));
        QCOMPARE(started.child->exitCode(), 3);
        QFile where(path(QStringLiteral("where.txt")));
        QVERIFY(where.open(QIODevice::ReadOnly));
        // Compared with the canonical path so the check holds when the temporary folder is reached
        // through a symbolic link.
        QCOMPARE(QString::fromUtf8(where.readAll()).trimmed(), QDir(m_dir->path()).canonicalPath());
    }

    void executablesRunDirectlyWithTheirParameters()
    {
        const QString program = path(QStringLiteral("tool"));
        // The script prints each argument it got followed by a bar, so the way the parameters were
        // split shows in args.txt.
        QVERIFY(TestFiles::write(program, "#!/bin/sh\nprintf '%s|' \"$@\" > args.txt\n"));
        // With the owner execute bit and no script extension, the file is started as a program
        // rather than as a script.
        QVERIFY(QFile::setPermissions(program, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        StartResult started
            = startProgram(program, QStringLiteral("-out bmp \"two words\" $HOME"), m_dir->path(), 0);
        QVERIFY(started.child);
        QVERIFY(started.child->waitForExit(-1));
        QFile args(path(QStringLiteral("args.txt")));
        QVERIFY(args.open(QIODevice::ReadOnly));
        QCOMPARE(args.readAll(), QByteArray("-out|bmp|two words|$HOME|"));
    }

    // A child ended by a signal reports 128 plus the signal number, as shells do, so it never
    // reads as exit code 0.
    void aCrashIsNotASuccess()
    {
        const QString script = path(QStringLiteral("crash.sh"));
        QVERIFY(TestFiles::write(script, "kill -SEGV $$\n"));
        StartResult started = startProgram(script, {}, {}, 0);
        QVERIFY(started.child);
        QVERIFY(started.child->waitForExit(-1));
        QCOMPARE(started.child->exitCode(), 128 + SIGSEGV);
    }

    void terminateEndsTheScriptAndWhatItStarted()
    {
        const QString script = path(QStringLiteral("hang.sh"));
        // The script starts a background sleep, records its process id and waits for it, so ending
        // only the script would leave the sleep behind.
        QVERIFY(TestFiles::write(script, "sleep 600 &\necho $! > grandchild.pid\nwait\n"));
        StartResult started = startProgram(script, {}, m_dir->path(), 0);
        QVERIFY(started.child);
        // QTRY_VERIFY retries until the script has written the id.
        QTRY_VERIFY(QFileInfo(path(QStringLiteral("grandchild.pid"))).size() > 0);
        // A wait of 50 that times out returns false, and meanwhile exitCode gives StillRunning.
        QVERIFY(!started.child->waitForExit(50));
        QCOMPARE(started.child->exitCode(), ChildProcess::StillRunning);
        started.child->terminate();
        QVERIFY(started.child->waitForExit(-1));

        QFile pidFile(path(QStringLiteral("grandchild.pid")));
        QVERIFY(pidFile.open(QIODevice::ReadOnly));
        const pid_t grandchild = pidFile.readAll().trimmed().toInt();
        QVERIFY(grandchild > 0);
        // kill with signal 0 sends nothing and fails once the process no longer exists; it is
        // retried because the grandchild may take a moment to go.
        QTRY_VERIFY(::kill(grandchild, 0) != 0);
    }

    // A batch's workers each wait for their helper on a thread of their own; an interrupt on
    // the main thread must wake every one of them, also one that is about to start waiting.
    void aStopWakesWaitsOnOtherThreads()
    {
        const QString script = path(QStringLiteral("hang.sh"));
        QVERIFY(TestFiles::write(script, "sleep 600\n"));
        StopRequest stop;
        // A worker sets its flag when waitForExit returns false, which, with the child still
        // sleeping, means the stop ended the wait.
        std::atomic_bool woke[2] = { false, false };
        std::atomic_int stillRunning { 0 };
        const auto worker = [&](int n) {
            StartResult started = startProgram(script, {}, m_dir->path(), 0);
            if (!started.child)
                return;
            woke[n] = !started.child->waitForExit(-1, &stop);
            // Counting children still running shows each wait ended through the stop and not
            // through the child's exit.
            if (started.child->exitCode() == ChildProcess::StillRunning)
                ++stillRunning;
            // Ends the sleeper so the thread does not leave it behind.
            started.child->terminate();
        };
        QThread *first = QThread::create(worker, 0);
        first->start();
        // Gives the first worker time to start its child and begin waiting before the stop is
        // requested.
        QTest::qWait(200);
        stop.request();
        QThread *late = QThread::create(worker, 1); // starts waiting after the request
        late->start();
        QVERIFY(first->wait(10000));
        QVERIFY(late->wait(10000));
        delete first;
        delete late;
        QVERIFY(woke[0] && woke[1]);
        QCOMPARE(stillRunning.load(), 2);
        // The request stays set after it has woken the waits.
        QVERIFY(stop.requested());
    }

    void interruptsBecomeEvents_data()
    {
        QTest::addColumn<int>("signalNumber");
        QTest::newRow("SIGINT") << SIGINT;
        QTest::newRow("SIGTERM") << SIGTERM;
    }

    // Ctrl+C and kill reach the event loop instead of ending the process.
    void interruptsBecomeEvents()
    {
        QFETCH(int, signalNumber);
        InterruptWatcher watcher;
        QVERIFY(watcher.isWatching());
        QSignalSpy spy(&watcher, &InterruptWatcher::interrupted);
        // raise sends the signal to this process; the watcher must turn it into exactly one
        // interrupted emission, which arrives once spy.wait runs the event loop.
        QCOMPARE(::raise(signalNumber), 0);
        QVERIFY(spy.wait(5000));
        QCOMPARE(spy.count(), 1);
    }

    void privateFoldersAreOursAlone()
    {
        const QString fresh = path(QStringLiteral("fresh"));
        QVERIFY(makePrivateFolder(fresh));
        // The mask holds the group and others bits of QFileDevice::Permissions, so none of them
        // may be set.
        QCOMPARE(QFileInfo(fresh).permissions() & 0x0077, QFileDevice::Permissions());
        // Calling again on a folder that already exists and is private still succeeds.
        QVERIFY(makePrivateFolder(fresh)); // already there and ours

        const QString shared = path(QStringLiteral("shared"));
        QVERIFY(QDir().mkdir(shared));
        // An existing folder that gives its group write and search access is refused rather than
        // tightened.
        QVERIFY(QFile::setPermissions(shared,
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::WriteGroup
                | QFileDevice::ExeGroup));
        QVERIFY(!makePrivateFolder(shared));
        QVERIFY(QFile::link(fresh, path(QStringLiteral("link"))));
        // A symbolic link is refused even when it leads to a private folder.
        QVERIFY(!makePrivateFolder(path(QStringLiteral("link"))));
        // Parent folders are not created, so a path under a missing folder fails.
        QVERIFY(!makePrivateFolder(path(QStringLiteral("missing/below"))));
    }

    // linkFile gives an existing file a second name: both names share one inode and one
    // modification time.
    void aSecondNameIsTheSameFile()
    {
        QVERIFY(TestFiles::write(path(QStringLiteral("one")), "bytes"));
        QVERIFY(TestFiles::write(path(QStringLiteral("taken")), "other"));
        QVERIFY(!linkFile(path(QStringLiteral("one")), path(QStringLiteral("two"))).failed());
        QCOMPARE(QFileInfo(path(QStringLiteral("two"))).fileTime(QFileDevice::FileModificationTime),
            QFileInfo(path(QStringLiteral("one"))).fileTime(QFileDevice::FileModificationTime));
        struct stat one
        {
        };
        struct stat two
        {
        };
        QCOMPARE(::stat(QFile::encodeName(path(QStringLiteral("one"))).constData(), &one), 0);
        QCOMPARE(::stat(QFile::encodeName(path(QStringLiteral("two"))).constData(), &two), 0);
        QCOMPARE(one.st_ino, two.st_ino);
        // A name that is already taken is not replaced, and its bytes stay as they were.
        QVERIFY(linkFile(path(QStringLiteral("one")), path(QStringLiteral("taken"))).failed());
        QCOMPARE(TestFiles::read(path(QStringLiteral("taken"))), QByteArray("other"));
    }

    // removeEmptyFolder removes only a real empty folder; a symbolic link, even to an empty
    // folder, and a folder with contents are both refused and left in place.
    void onlyEmptyFoldersAreRemoved()
    {
        QVERIFY(QDir().mkdir(path(QStringLiteral("empty"))));
        QVERIFY(QDir().mkdir(path(QStringLiteral("full"))));
        QVERIFY(TestFiles::write(path(QStringLiteral("full/file")), "x"));
        QVERIFY(QFile::link(path(QStringLiteral("empty")), path(QStringLiteral("link"))));
        QVERIFY(removeEmptyFolder(path(QStringLiteral("link"))).failed());
        QVERIFY(!removeEmptyFolder(path(QStringLiteral("empty"))).failed());
        QVERIFY(!QFileInfo::exists(path(QStringLiteral("empty"))));
        QVERIFY(removeEmptyFolder(path(QStringLiteral("full"))).failed());
        QVERIFY(QFileInfo::exists(path(QStringLiteral("full/file"))));
    }
};

// Runs with a QCoreApplication only, since no test here needs widgets.
QTEST_GUILESS_MAIN(TestPlatform)
#include "tst_platform.moc"
