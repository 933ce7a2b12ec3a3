// SPDX-License-Identifier: MIT
#include "core/errors/runtimeerror.h"
#include "core/main/conversions.h"
#include "core/main/settingsstore.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <sys/wait.h>
#include <unistd.h>

using namespace Conversions;

// Tests of value conversions and of the settings store. A write must reach the file before it
// returns, and the store must give back any text unchanged.
class TestSettings : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString storePath() const { return m_dir->filePath(QStringLiteral("Wrenfield.conf")); }

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }

    // Accepted values are True or False in any letter case, with blanks around them, or any
    // number. Zero is false and every other number is true, including -1 and 0.5; &H hex is read
    // as a number. Anything else throws.
    void toBoolean_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("expected"); // 1 true, 0 false, -1 type mismatch
        QTest::newRow("True") << "True" << 1;
        QTest::newRow("false lower") << "false" << 0;
        QTest::newRow("TRUE upper") << "TRUE" << 1;
        QTest::newRow("blanks") << " True " << 1;
        QTest::newRow("zero") << "0" << 0;
        QTest::newRow("one") << "1" << 1;
        QTest::newRow("minus one") << "-1" << 1;
        QTest::newRow("fraction") << "0.5" << 1;
        QTest::newRow("zero fraction") << "0.0" << 0;
        QTest::newRow("hex zero") << "&H0" << 0;
        QTest::newRow("word") << "maybe" << -1;
        QTest::newRow("empty") << "" << -1;
        QTest::newRow("number then text") << "1x" << -1;
    }

    void toBoolean()
    {
        QFETCH(QString, text);
        QFETCH(int, expected);
        if (expected < 0) {
            try {
                Conversions::toBoolean(text);
                QFAIL("expected a type mismatch");
            } catch (const RuntimeError &e) {
                QCOMPARE(e.number(), 13);
            }
        } else {
            QCOMPARE(Conversions::toBoolean(text), expected == 1);
        }
    }

    // numericPrefix reads the longest leading number, skipping spaces and tabs inside it and
    // stopping at the first other character, so 37abc gives 37 and 1.5.5 gives 1.5. &H and &O read
    // hex and octal, with &HFFFF taken as the 16-bit value -1. roundHalfEven sends .5 to the even
    // neighbour: 62.5 to 62, 63.5 to 64, 0.5 to 0 and 1.5 to 2.
    void numericPrefix_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("rounded");
        QTest::newRow("62.5 halves down to even") << "62.5" << 62.5 << 62;
        QTest::newRow("63.5 halves up to even") << "63.5" << 63.5 << 64;
        QTest::newRow("letters") << "abc" << 0.0 << 0;
        QTest::newRow("empty") << "" << 0.0 << 0;
        QTest::newRow("blanks inside") << " 1 2\t3" << 123.0 << 123;
        QTest::newRow("trailing text") << "37abc" << 37.0 << 37;
        QTest::newRow("negative") << "-7" << -7.0 << -7;
        QTest::newRow("exponent") << "1e2" << 100.0 << 100;
        // An exponent mark with no digits is ignored rather than making the whole text read as
        // zero.
        QTest::newRow("dangling exponent") << "1e" << 1.0 << 1;
        QTest::newRow("hex") << "&H1F" << 31.0 << 31;
        QTest::newRow("hex 16-bit") << "&HFFFF" << -1.0 << -1;
        QTest::newRow("octal") << "&O17" << 15.0 << 15;
        QTest::newRow("leading point") << ".5" << 0.5 << 0;
        QTest::newRow("second point ends") << "1.5.5" << 1.5 << 2;
    }

    void numericPrefix()
    {
        QFETCH(QString, text);
        QFETCH(double, value);
        QFETCH(int, rounded);
        QCOMPARE(Conversions::numericPrefix(text), value);
        QCOMPARE(roundHalfEven(Conversions::numericPrefix(text)), rounded);
    }

    // A value too large to round, such as 1e12, must throw error number 6.
    void roundingOverflows()
    {
        try {
            roundHalfEven(1e12);
            QFAIL("expected an overflow");
        } catch (const RuntimeError &e) {
            QCOMPARE(e.number(), 6);
        }
    }

    // Missing keys give the caller's default. Every value must come back identical from a freshly
    // opened store, including each character from 1 to 255, separators, quotes, a @Variant( prefix
    // and line breaks. The empty string reads back as empty, not as the default "absent".
    void readsDefaultsAndRoundTripsAnyText()
    {
        auto store = SettingsStore::openFile(storePath());
        QCOMPARE(store->read(QStringLiteral("JPGQuality"), QStringLiteral("100")), QStringLiteral("100"));
        QCOMPARE(store->read(QStringLiteral("Extension"), QStringLiteral("tif")), QStringLiteral("tif"));

        QString everyByte;
        for (char16_t c = 1; c < 256; ++c)
            everyByte.append(QChar(c));
        const QStringList values = {
            QStringLiteral("True"),
            QStringLiteral("/home/u/Desktop/"),
            QStringLiteral("a, b; c = d"),
            QStringLiteral("  leading and trailing  "),
            QStringLiteral("\"quoted\" and \\back\\slashes\\"),
            QStringLiteral("@Variant(not really)"),
            QStringLiteral("line\nbreak\r\n"),
            QStringLiteral("Σάρωση 扫描 مسح"),
            everyByte,
            QString(),
        };
        for (int i = 0; i < values.size(); ++i)
            store->write(QStringLiteral("Key%1").arg(i), values[i]);

        auto reopened = SettingsStore::openFile(storePath());
        for (int i = 0; i < values.size(); ++i)
            QCOMPARE(reopened->read(QStringLiteral("Key%1").arg(i), QStringLiteral("absent")), values[i]);
    }

    // waitpid confirms that the child exited normally with status 0. A fresh store must then read
    // the value, so write itself has to put it on disk.
    void aWriteIsOnDiskWhenItReturns()
    {
        // The child writes and ends at once, skipping every destructor and exit handler.
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            auto store = SettingsStore::openFile(storePath());
            store->write(QStringLiteral("Text1"), QStringLiteral("/out/"));
            ::_exit(0);
        }
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        QCOMPARE(SettingsStore::openFile(storePath())->read(QStringLiteral("Text1"), QString()),
            QStringLiteral("/out/"));
    }

    // A plain file stands where the store's folder should be, so the store cannot be written.
    // Opening still succeeds, but write must throw RuntimeError.
    void aWriteThatCannotReachTheDiskThrows()
    {
        QFile blocker(m_dir->filePath(QStringLiteral("notafolder")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        auto store = SettingsStore::openFile(m_dir->filePath(QStringLiteral("notafolder/Wrenfield.conf")));
        QVERIFY_THROWS_EXCEPTION(
            RuntimeError, store->write(QStringLiteral("Option1"), QStringLiteral("True")));
    }

    // openUserStore follows XDG_CONFIG_HOME and places Wrenfield.conf in a Kestrova folder there;
    // the first write creates both the folder and the file.
    void userStoreLivesUnderKestrova()
    {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir->path()));
        auto store = SettingsStore::openUserStore();
        QCOMPARE(store->location(), m_dir->filePath(QStringLiteral("Kestrova/Wrenfield.conf")));
        store->write(QStringLiteral("Option1"), QStringLiteral("True"));
        QVERIFY(QFile::exists(m_dir->filePath(QStringLiteral("Kestrova/Wrenfield.conf"))));
    }
};

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
