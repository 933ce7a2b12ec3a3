// SPDX-License-Identifier: MIT
// The main window's start-up steps that read files beside the program (the skin, the hand
// cursor), the occasional home page, the application title, and the pointer feedback.
#include "fakes/testfiles.h"
#include "formfixture.h"
#include "testtiff.h"

#include <QBuffer>
#include <QGroupBox>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTest>
#include <QTimer>

namespace {

// A 32 x 32 picture as .ico bytes; as .cur bytes when hotSpot is given (type 2, the hot spot
// where an icon keeps planes and bit count).
QByteArray iconBytes(std::optional<QPoint> hotSpot = std::nullopt)
{
    // A transparent square with a black diagonal from (4, 4) to (27, 27), so the picture is not
    // blank.
    QImage picture(32, 32, QImage::Format_ARGB32);
    picture.fill(Qt::transparent);
    for (int y = 4; y < 28; ++y)
        picture.setPixelColor(y, y, Qt::black);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Without an ico writer the bytes come back empty.
    if (!picture.save(&buffer, "ico"))
        return {};
    // The first directory entry starts at byte 6, so bytes 10 to 13 are its two 16-bit
    // little-endian fields. The high bytes are set to 0, so hot spot coordinates must stay below
    // 256.
    if (hotSpot) {
        bytes[2] = 2;
        bytes[10] = static_cast<char>(hotSpot->x());
        bytes[11] = 0;
        bytes[12] = static_cast<char>(hotSpot->y());
        bytes[13] = 0;
    }
    return bytes;
}

// The exact prompt that start-up shows when the given step fails: the description, the step
// number, then a closing request line.
QString loadReport(const char *description, int step)
{
    return QString::fromUtf8(description)
        + QStringLiteral("\r\nin Plover2021/08/31.Form1.Form_Load at line %1\r\r").arg(step)
        + QStringLiteral("Please email screenshot of this message to support@wrenfield.example.com");
}

} // namespace

class TestForm1Startup : public QObject
{
    Q_OBJECT

private:
    // A fresh fixture for every test, made in init and dropped in cleanup, so no form, prompt or
    // file carries over between tests.
    std::unique_ptr<FormFixture> f;

    void writeBeside(const QString &name, const QByteArray &bytes)
    {
        // Subfolders in the name, such as x/ in x/o.cjs, are created first.
        const QString path = f->programFolder() + QLatin1Char('/') + name;
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        QVERIFY(TestFiles::write(path, bytes));
    }

    // Start-up went on to its last steps: the list's column and the restored options.
    static void startedUp(Form1 &form)
    {
        QVERIFY(!form.ListView1->isHeaderHidden());
        // The title shows the restored quality, 100 by default.
        QCOMPARE(form.Frame3->title(), QStringLiteral("BMP Quality = 100"));
        QVERIFY(form.Option1->isChecked());
    }

    void moveOver(QWidget *widget)
    {
        // A point of the widget's own, not covered by a child.
        QPoint at(3, 3);
        // For a group box, the bottom-right corner keeps clear of its title and of the children
        // laid out inside.
        if (auto *box = qobject_cast<QGroupBox *>(widget))
            at = QPoint(box->width() - 3, box->height() - 3);
        // Two moves: a move to where the pointer already is would not reach the widget.
        QTest::mouseMove(widget, at + QPoint(1, 1));
        QTest::mouseMove(widget, at);
    }

private slots:
    void init()
    {
        f = std::make_unique<FormFixture>();
        QVERIFY(f->dir.isValid());
        QDir().mkpath(f->programFolder());
    }

    void cleanup() { f.reset(); }

    void applicationTitle_data()
    {
        QTest::addColumn<QString>("product");
        QTest::addColumn<QString>("title");
        // Cases: a name with no blank stays whole; a short name with blanks still loses its last
        // word; a long one loses words until it is 40 characters or fewer; and exactly 40 is
        // accepted.
        QTest::newRow("no blank: whole") << "Wrenfield"
                                         << "Wrenfield";
        QTest::newRow("short: one word goes") << "Kestrova Wrenfield Converter"
                                              << "Kestrova Wrenfield";
        QTest::newRow("long: words go until 40 or fewer")
            << "Wrenfield TIFF to BMP Converter Professional Edition 2026"
            << "Wrenfield TIFF to BMP Converter";
        QTest::newRow("exactly 40 after one cut") << "1234567890123456789012345678901234567890 more"
                                                  << "1234567890123456789012345678901234567890";
    }

    void applicationTitle()
    {
        QFETCH(QString, product);
        QFETCH(QString, title);
        QCOMPARE(Form1::applicationTitleFor(product), title);
    }

    void skin_data()
    {
        QTest::addColumn<QByteArray>("file"); // the bytes of x/o.cjs; empty: no file
        QTest::addColumn<bool>("applied");
        QTest::addColumn<QString>("report");
        QTest::newRow("none") << QByteArray() << false << QString();
        QTest::newRow("a style sheet") << QByteArray("QPushButton { color: navy; }") << true << QString();
        // The length 10 is given explicitly because the bytes contain zeros that would otherwise
        // end the literal.
        QTest::newRow("not a style sheet") << QByteArray("\x7f"
                                                         "ELF\x02\x01\x01\0\0\0",
            10) << false << loadReport("Invalid file format", 102);
        QTest::newRow("a sheet that does not parse") << QByteArray("QPushButton { color: navy; } }}} {")
                                                     << false << loadReport("Invalid file format", 102);
        // 1 << 20 plus one is 1048577 spaces, which start-up reports as out of memory at the same
        // step 102.
        QTest::newRow("too large") << QByteArray((1 << 20) + 1, ' ') << false
                                   << loadReport("Out of memory", 102);
    }

    void skin()
    {
        QFETCH(QByteArray, file);
        QFETCH(bool, applied);
        QFETCH(QString, report);
        // The "none" row writes nothing, so no skin file exists.
        if (!file.isEmpty())
            writeBeside(QStringLiteral("x/o.cjs"), file);
        Form1 &form = f->open();
        QCOMPARE(f->prompts.texts(), report.isEmpty() ? QStringList() : QStringList { report });
        // The sheet is applied verbatim only when it is valid; rejected sheets leave no style
        // sheet at all.
        QCOMPARE(form.styleSheet(), applied ? QString::fromUtf8(file) : QString());
        // The backgrounds become the button face as soon as a skin file is there; without
        // one the designed white stays.
        const QColor expected
            = file.isEmpty() ? QColor(Qt::white) : QApplication::palette().color(QPalette::Button);
        for (QWidget *w : std::initializer_list<QWidget *> { &form, form.Frame2, form.Frame3, form.Frame4,
                 form.Label2, form.Label3, form.Option1, form.Option2 })
            QCOMPARE(w->palette().color(QPalette::Window), expected);
        startedUp(form);
    }

    void handCursor_data()
    {
        QTest::addColumn<QByteArray>("file"); // the bytes of HAND-M.CUR; empty: no file
        QTest::addColumn<bool>("loaded");
        QTest::addColumn<QString>("report");
        QTest::newRow("a cursor") << iconBytes(QPoint(9, 2)) << true << QString();
        QTest::newRow("missing") << QByteArray() << false << QString();
        // A non-null empty array, so a zero-byte file is written; the "missing" row's null array
        // writes none.
        QTest::newRow("empty") << QByteArray("") << false << loadReport("Invalid picture", 106);
        QTest::newRow("not a picture")
            << QByteArray("just some text") << false << loadReport("Invalid picture", 106);
        // The header and one directory entry take 22 bytes, so 40 bytes cut the picture data
        // short.
        QTest::newRow("cut short") << iconBytes(QPoint(1, 1)).left(40) << false
                                   << loadReport("Invalid picture", 106);
    }

    void handCursor()
    {
        QFETCH(QByteArray, file);
        QFETCH(bool, loaded);
        QFETCH(QString, report);
        // isNull, not isEmpty, so the empty row still creates its file.
        if (!file.isNull())
            writeBeside(QStringLiteral("HAND-M.CUR"), file);
        Form1 &form = f->open();
        form.show();
        QCOMPARE(f->prompts.texts(), report.isEmpty() ? QStringList() : QStringList { report });
        QCOMPARE(form.handCursor().has_value(), loaded);
        if (loaded)
            QCOMPARE(form.handCursor()->hotSpot(), QPoint(9, 2));
        // Over a button the pointer is the hand, or the arrow when none was loaded.
        moveOver(form.PushButton1);
        // 99 is set over any button whether or not a hand cursor was loaded; only the shape shows
        // which cursor was used.
        QCOMPARE(form.MousePointer(), 99);
        QCOMPARE(form.cursor().shape(), loaded ? Qt::BitmapCursor : Qt::ArrowCursor);
        startedUp(form);
    }

    void pointerFollowsTheMouse()
    {
        writeBeside(QStringLiteral("HAND-M.CUR"), iconBytes(QPoint(0, 0)));
        Form1 &form = f->open();
        form.show();
        const QList<QPushButton *> buttons { form.PushButton1, form.PushButton2, form.PushButton3,
            form.PushButton4, form.PushButton5, form.PushButton6, form.PushButton7 };
        const QList<QWidget *> surfaces { &form, form.Frame2, form.Frame3, form.Frame4, form.Label2,
            form.Label3, form.Text1 };
        // Each button is approached from a surface, so every check follows a real change from 0 to
        // 99.
        for (QPushButton *button : buttons) {
            moveOver(form.Label2);
            QCOMPARE(form.MousePointer(), 0);
            moveOver(button);
            QCOMPARE(form.MousePointer(), 99);
        }
        // Each surface is approached from a button, going from 99 back to 0 and to the arrow
        // shape.
        for (QWidget *surface : surfaces) {
            moveOver(form.PushButton7);
            QCOMPARE(form.MousePointer(), 99);
            moveOver(surface);
            QCOMPARE(form.MousePointer(), 0);
            QCOMPARE(form.cursor().shape(), Qt::ArrowCursor);
        }
        // Other controls leave the pointer as it is.
        moveOver(form.PushButton7);
        moveOver(form.ProgressBar1);
        moveOver(form.Option1);
        QCOMPARE(form.MousePointer(), 99);
    }

    void theHourglassStaysAndHelpAnswers()
    {
        f->helpers.bytes.insert(
            QStringLiteral("nconvert.exe"), "#!/bin/sh\nfor i; do :; done\ncp -- \"$i\" \"${i%.*}.bmp\"\n");
        Form1 &form = f->open();
        form.show();
        QVERIFY(QDir().mkpath(f->path(QStringLiteral("out"))));
        // A two-page grey TIFF, so the conversion runs long enough for the timer to fire during
        // it.
        QVERIFY(TestTiff::writeGreyPages(f->path(QStringLiteral("scan.tif")), { 1, 2 }));
        form.fileList().add(f->path(QStringLiteral("scan.tif")));
        form.Text1->setText(f->path(QStringLiteral("out/")));
        QList<int> pointers;
        bool asked = false;
        QTimer meddler;
        // A zero-interval timer fires on every pass of the event loop. While the pointer reads 11
        // it hovers four widgets once, records the pointer each time, then clicks PushButton7.
        connect(&meddler, &QTimer::timeout, this, [&] {
            if (form.MousePointer() != 11 || asked)
                return;
            for (QWidget *w :
                std::initializer_list<QWidget *> { form.PushButton1, form.Label2, &form, form.Text1 }) {
                moveOver(w);
                pointers.append(form.MousePointer());
            }
            asked = true;
            form.PushButton7->click();
        });
        meddler.start(0);
        // The click returns only when the conversion has finished, with the timer firing inside
        // it.
        form.PushButton2->click();
        meddler.stop();
        // The pointer stayed 11 over buttons and surfaces alike while the conversion was busy.
        QCOMPARE(pointers, QList<int>({ 11, 11, 11, 11 }));
        // The help text appears before "Done.", so PushButton7 answered during the conversion.
        QCOMPARE(f->prompts.texts(),
            QStringList(
                { QStringLiteral("Make sure TIFF files are TIFF files and not PNG files (for example) with a "
                                 "TIFF file extension."),
                    QStringLiteral("Done.") }));
        QCOMPARE(form.MousePointer(), 0);
    }

    void homePageOpensAtOneStartInAHundred_data()
    {
        QTest::addColumn<double>("draw");
        QTest::addColumn<bool>("opens");
        // Rows name buckets of one hundredth. A draw opens the page only in [0.06, 0.07); for
        // example, 0.0699 * 100 = 6.99 falls in bucket 7.
        QTest::newRow("1") << 0.0 << false;
        QTest::newRow("6") << 0.0599 << false;
        QTest::newRow("7, lowest") << 0.06 << true;
        QTest::newRow("7, highest") << 0.0699 << true;
        QTest::newRow("8") << 0.07 << false;
        QTest::newRow("100") << 0.9999 << false;
    }

    void homePageOpensAtOneStartInAHundred()
    {
        QFETCH(double, draw);
        QFETCH(bool, opens);
        f->randomDraw = draw;
        f->open();
        QCOMPARE(f->shell.opened, opens ? QStringList { Form1::homePageAddress() } : QStringList());
        // The address is checked for an https scheme whatever the draw.
        QVERIFY(Form1::homePageAddress().startsWith(QStringLiteral("https://")));
        QVERIFY(f->prompts.messages.isEmpty());
    }

    void aDamagedSettingsFileLeavesTheDefaults()
    {
        // 16 bytes are given explicitly because the content starts with a zero byte.
        QVERIFY(TestFiles::write(
            f->path(QStringLiteral("Wrenfield.conf")), QByteArray("\0\xff[[[General\n=\n\x01", 16)));
        f->settings = SettingsStore::openFile(f->path(QStringLiteral("Wrenfield.conf")));
        Form1 &form = f->open();
        startedUp(form);
        // Start-up falls back to the default quality of 100 without showing any prompt.
        QCOMPARE(form.Slider1->value(), 100);
        QCOMPARE(f->prompts.texts(), QStringList());
        // The damaged file is kept aside and changes are stored again.
        QVERIFY(QFile::exists(f->path(QStringLiteral("Wrenfield.conf.damaged"))));
        // The change is written to the JPGQuality key of a settings file newly created under the
        // same name.
        form.Slider1->setValue(40);
        QCOMPARE(SettingsStore::openFile(f->path(QStringLiteral("Wrenfield.conf")))
                     ->read(QStringLiteral("JPGQuality"), {}),
            QStringLiteral("40"));
    }
};

QTEST_MAIN(TestForm1Startup)
#include "tst_form1_startup.moc"
