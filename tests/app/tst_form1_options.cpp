// SPDX-License-Identifier: MIT
// The main window's start-up, output options, folder picker, sample files and help.
#include "core/options/outputfolders.h"
#include "formfixture.h"

#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTest>
#include <cmath>

// Qt Test cases that open the main window through FormFixture and check its start-up values,
// control layout, stored options, folder picker, sample files and help message. Each test builds
// its own fixture, may write settings before calling open() so the form reads them while loading,
// then drives widgets and inspects f.stored() and the recorded prompts. A key that was never
// written reads back as "<absent>". Each data-driven test pairs a _data method with QFETCH calls
// in the same column order.
class TestForm1Options : public QObject
{
    Q_OBJECT

private slots:
    // With nothing stored, the form must show the defaults and also write them back, without
    // raising any message.
    void firstStartUsesTheDefaultsAndStoresThem()
    {
        FormFixture f;
        Form1 &form = f.open();
        const QString folder = OutputFolders::DefaultOutputFolder();
        // The default folder ends in a slash, so a file name can be appended to it directly.
        QVERIFY(folder.endsWith(QLatin1Char('/')));
        QCOMPARE(form.Text1->text(), folder);
        QCOMPARE(f.stored(QStringLiteral("Text1")), folder);
        QCOMPARE(form.Slider1->value(), 100);
        // The frame title follows the slider value, while the setting is stored under the key
        // JPGQuality.
        QCOMPARE(form.Frame3->title(), QStringLiteral("BMP Quality = 100"));
        QCOMPARE(f.stored(QStringLiteral("JPGQuality")), QStringLiteral("100"));
        QVERIFY(form.Option1->isChecked());
        QVERIFY(!form.Option2->isChecked());
        QVERIFY(form.Frame4->isEnabled());
        QCOMPARE(form.windowTitle(), QStringLiteral("Wrenfield"));
        QCOMPARE(form.applicationTitle(), QStringLiteral("Wrenfield"));
        QCOMPARE(form.ListView1->model()->headerData(0, Qt::Horizontal).toString(),
            QStringLiteral("TIFF File(s)"));
        QVERIFY(!form.ListView1->isHeaderHidden());
        QVERIFY(f.prompts.messages.isEmpty());
    }

    void controlsStandWhereTheyWereDesigned()
    {
        FormFixture f;
        Form1 &form = f.open();
        // Left, top, width, height in twips, relative to each control's container.
        const struct
        {
            QWidget *control;
            int left, top, width, height;
        } layout[] = {
            { form.PushButton7, 120, 120, 7800, 405 },
            { form.ListView1, 120, 630, 7800, 2535 },
            { form.PushButton1, 120, 3250, 3840, 405 },
            { form.PushButton3, 4080, 3250, 3840, 405 },
            { form.PushButton4, 120, 3760, 3840, 405 },
            { form.PushButton5, 4080, 3760, 3840, 405 },
            { form.Frame3, 120, 4220, 7800, 855 },
            { form.Slider1, 540, 300, 6555, 315 },
            { form.Label2, 150, 360, 375, 195 },
            { form.Label3, 7170, 345, 405, 225 },
            { form.Frame2, 120, 5130, 7800, 1815 },
            { form.Option1, 240, 300, 3615, 255 },
            { form.Frame4, 480, 510, 6840, 810 },
            { form.Text1, 240, 300, 5670, 345 },
            { form.PushButton6, 6000, 300, 600, 345 },
            { form.Option2, 240, 1410, 3615, 255 },
            { form.PushButton2, 120, 7070, 7800, 405 },
            { form.ProgressBar1, 120, 7590, 7800, 405 },
        };
        // There are 15 twips per pixel, and the result is rounded to the nearest pixel, with
        // halves rounded away from zero: 7800 becomes 520, and 3250 becomes 216.67 and then 217.
        const auto px = [](int twips) { return static_cast<int>(std::lround(twips / 15.0)); };
        for (const auto &c : layout) {
            QCOMPARE(c.control->geometry(), QRect(px(c.left), px(c.top), px(c.width), px(c.height)));
        }
        // The window size is given in pixels directly, not converted from twips.
        QCOMPARE(form.size(), QSize(536, 541));
        QCOMPARE(form.Frame2->parentWidget(), &form);
        QCOMPARE(form.Text1->parentWidget(), form.Frame4);
        QCOMPARE(form.Frame4->parentWidget(), form.Frame2);
        QCOMPARE(form.Slider1->parentWidget(), form.Frame3);
        QCOMPARE(form.PushButton1->font().family(), QStringLiteral("Arial"));
        QCOMPARE(form.PushButton1->font().pointSizeF(), 11.25);
        QVERIFY(form.PushButton1->font().bold());
        QCOMPARE(form.Option1->font().pointSizeF(), 9.0);
        QCOMPARE(form.palette().color(QPalette::Window), QColor(Qt::white));
        QCOMPARE(form.ListView1->toolTip(),
            QStringLiteral("Drag and drop files here. Double-click item to remove it. "
                           "Move | line to right and out of window to reveal full names."));
    }

    // Booleans are read as "True" or "False" in any case, or as numbers where only zero counts as
    // false. A quality that is not a number gives 0 without a report, and a value above the slider
    // range gives a report and leaves the slider at 0. "maybe" raises a type-mismatch report, yet
    // Option1 still ends up checked.
    void restoresStoredValues_data()
    {
        QTest::addColumn<QString>("option1");
        QTest::addColumn<QString>("option2");
        QTest::addColumn<QString>("quality");
        QTest::addColumn<bool>("checked1");
        QTest::addColumn<bool>("checked2");
        QTest::addColumn<int>("slider");
        // Only the start of the message is compared, so anything after the shown prefix may vary.
        QTest::addColumn<QString>("report"); // the start of the expected error report, if any
        QTest::newRow("both false") << "False"
                                    << "False"
                                    << "40" << false << false << 40 << "";
        // "62.5" gives 62 and the next row's "63.5" gives 64, because halves round to the even
        // neighbour.
        QTest::newRow("numbers") << "0"
                                 << "-1"
                                 << "62.5" << false << true << 62 << "";
        QTest::newRow("half to even") << "True"
                                      << "false"
                                      << "63.5" << true << false << 64 << "";
        QTest::newRow("no number") << "TRUE"
                                   << "0"
                                   << "abc" << true << false << 0 << "";
        QTest::newRow("out of range")
            << "True"
            << "False"
            << "150" << true << false << 0
            << "Invalid property value\r\nin Plover2021/08/31.Form1.Form_Load at line 138\r\r";
        QTest::newRow("not Boolean")
            << "maybe"
            << "False"
            << "70" << true << false << 70
            << "Type mismatch\r\nin Plover2021/08/31.Form1.Form_Load at line 142\r\r";
    }

    // Frame4 is expected to be enabled exactly when Option1 is checked, so the folder box follows
    // the first option.
    void restoresStoredValues()
    {
        QFETCH(QString, option1);
        QFETCH(QString, option2);
        QFETCH(QString, quality);
        QFETCH(bool, checked1);
        QFETCH(bool, checked2);
        QFETCH(int, slider);
        QFETCH(QString, report);

        FormFixture f;
        f.settings->write(QStringLiteral("Option1"), option1);
        f.settings->write(QStringLiteral("Option2"), option2);
        f.settings->write(QStringLiteral("JPGQuality"), quality);
        f.settings->write(QStringLiteral("Text1"), QStringLiteral("/stored/out/"));
        // Settings must be written before open(), because the form reads them only while loading.
        Form1 &form = f.open();

        QCOMPARE(form.Text1->text(), QStringLiteral("/stored/out/"));
        QCOMPARE(form.Option1->isChecked(), checked1);
        QCOMPARE(form.Option2->isChecked(), checked2);
        QCOMPARE(form.Frame4->isEnabled(), checked1);
        QCOMPARE(form.Slider1->value(), slider);
        QCOMPARE(form.Frame3->title(), QStringLiteral("BMP Quality = %1").arg(slider));
        if (report.isEmpty()) {
            QVERIFY(f.prompts.messages.isEmpty());
            // A restored position that moved the slider is written back in its plain form.
            if (slider != 0)
                QCOMPARE(f.stored(QStringLiteral("JPGQuality")), QString::number(slider));
        } else {
            // A bad value produces exactly one report, and loading goes on with the remaining
            // settings.
            QCOMPARE(f.prompts.messages.size(), 1);
            QVERIFY2(f.prompts.messages[0].text.startsWith(report), qPrintable(f.prompts.messages[0].text));
        }
    }

    // Each change is written to the settings at once, so there is no save step to call.
    void everyChangeIsStored()
    {
        FormFixture f;
        Form1 &form = f.open();
        form.Slider1->setValue(37);
        QCOMPARE(form.Frame3->title(), QStringLiteral("BMP Quality = 37"));
        QCOMPARE(f.stored(QStringLiteral("JPGQuality")), QStringLiteral("37"));

        // The field is cleared first so that the stored value is exactly the typed text. Typed
        // text gets no trailing slash added, unlike a folder picked with the button.
        form.Text1->clear();
        // keyClicks sends one edit per character, so the final stored value proves every keystroke
        // is saved, not only the first.
        QTest::keyClicks(form.Text1, QStringLiteral("/out"));
        QCOMPARE(f.stored(QStringLiteral("Text1")), QStringLiteral("/out"));

        form.Option2->click();
        QVERIFY(form.Option2->isChecked());
        QVERIFY(!form.Option1->isChecked());
        QVERIFY(!form.Frame4->isEnabled());
        QCOMPARE(form.Text1->text(), QStringLiteral("/out")); // kept, only disabled
        QCOMPARE(f.stored(QStringLiteral("Option1")), QStringLiteral("False"));
        QCOMPARE(f.stored(QStringLiteral("Option2")), QStringLiteral("True"));
        // Clicking the selected option again must not unselect it, because the buttons act as a
        // radio group.
        form.Option2->click(); // a click on the selected option keeps it selected
        QVERIFY(form.Option2->isChecked());
        form.Option1->click();
        QVERIFY(form.Frame4->isEnabled());
        QCOMPARE(f.stored(QStringLiteral("Option1")), QStringLiteral("True"));
        QCOMPARE(f.stored(QStringLiteral("Option2")), QStringLiteral("False"));
    }

    // A picked folder gets a trailing slash in Text1, but LastFolderDot keeps the path as picked.
    // The root "/" is not doubled. An empty answer means cancel: the text and its stored value
    // stay as they were, and LastFolderDot is never written.
    void browseForTheOutputFolder_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("lastFolder");
        QTest::newRow("folder") << "/data/Out"
                                << "/data/Out/"
                                << "/data/Out";
        QTest::newRow("root") << "/"
                              << "/"
                              << "/";
        QTest::newRow("cancel") << ""
                                << "/before/"
                                << "<absent>";
    }

    void browseForTheOutputFolder()
    {
        QFETCH(QString, answer);
        QFETCH(QString, text);
        QFETCH(QString, lastFolder);
        FormFixture f;
        f.settings->write(QStringLiteral("Text1"), QStringLiteral("/before/"));
        Form1 &form = f.open();
        // One queued answer is used for the single click.
        f.prompts.folderAnswers = { answer };
        form.PushButton6->click();
        QCOMPARE(form.Text1->text(), text);
        QCOMPARE(f.stored(QStringLiteral("Text1")), text);
        QCOMPARE(f.stored(QStringLiteral("LastFolderDot")), lastFolder);
        // With no LastFolderDot stored yet, the picker starts from an empty path.
        QCOMPARE(f.prompts.folderStarts, QStringList { QString() });

        // The next browse starts where the last one ended, also in a new window.
        FormFixture again;
        again.settings->write(QStringLiteral("LastFolderDot"), QStringLiteral("/data/Out"));
        again.open().PushButton6->click();
        QCOMPARE(again.prompts.folderStarts, QStringList { QStringLiteral("/data/Out") });
    }

    void samplesAreRecordedAndLoadedOnce()
    {
        FormFixture f;
        QVERIFY(QDir().mkpath(f.programFolder() + QStringLiteral("/Samples")));
        // The files are created in reverse name order, so the expected a-then-b list shows that
        // the order does not follow creation.
        for (const QString &name : { QStringLiteral("b.tif"), QStringLiteral("a.tif") }) {
            QFile file(f.programFolder() + QStringLiteral("/Samples/") + name);
            // Opening with WriteOnly creates an empty file, and QFile closes it when it goes out
            // of scope.
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        Form1 &form = f.open();
        // The sample folder is recorded while the form opens, before any button is pressed.
        QVERIFY(f.stored(QStringLiteral("Snapshot")) != QStringLiteral("<absent>"));

        // Two answers are queued for the two clicks. After both clicks the list must hold each
        // sample only once, with two messages shown and the folder opened once in the shell.
        f.prompts.answers = { platform::Answer::No, platform::Answer::Yes };
        form.PushButton5->click();
        form.PushButton5->click();
        const QString samples = f.programFolder() + QStringLiteral("/Samples/");
        QCOMPARE(form.fileListEntries(),
            (QStringList { samples + QStringLiteral("a.tif"), samples + QStringLiteral("b.tif") }));
        QCOMPARE(f.prompts.messages.size(), 2);
        QCOMPARE(f.shell.opened, QStringList { samples });
    }

    // An empty sample folder is recorded as an empty string rather than left absent. At the next
    // open that value does not stop the folder from being recorded again once it holds a file.
    void anEmptySampleFolderIsRecordedAgainAtTheNextStart()
    {
        FormFixture f;
        f.open();
        QCOMPARE(f.stored(QStringLiteral("Snapshot")), QString());
        QVERIFY(QDir().mkpath(f.programFolder() + QStringLiteral("/Samples")));
        QFile file(f.programFolder() + QStringLiteral("/Samples/new.tif"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The file is closed before the second open so that it exists on disk when the folder is
        // read.
        file.close();
        f.open();
        QVERIFY(!f.stored(QStringLiteral("Snapshot")).isEmpty());
    }

    // The help button shows one plain message, with no icon, titled with the application title.
    void helpExplainsWhatATiffIs()
    {
        FormFixture f;
        Form1 &form = f.open();
        form.PushButton7->click();
        QCOMPARE(f.prompts.messages.size(), 1);
        QCOMPARE(f.prompts.messages[0].text,
            QStringLiteral("Make sure TIFF files are TIFF files and not PNG files (for "
                           "example) with a TIFF file extension."));
        QCOMPARE(f.prompts.messages[0].icon, platform::Icon::None);
        QCOMPARE(f.prompts.messages[0].title, QStringLiteral("Wrenfield"));
    }
};

// QTEST_MAIN supplies main(). The moc include is needed because the Q_OBJECT class is declared in
// this .cpp file.
QTEST_MAIN(TestForm1Options)
#include "tst_form1_options.moc"
