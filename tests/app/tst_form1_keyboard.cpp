// SPDX-License-Identifier: MIT
// The main window worked from the keyboard alone: the Tab order, the buttons, the slider, the
// options and the list.
#include "fakes/teststrings.h"
#include "formfixture.h"

#include <QApplication>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>

class TestForm1Keyboard : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<FormFixture> f;

    // Shows the window and waits until it is active so key clicks reach it. QVERIFY sits in a
    // lambda because it returns void and cannot be used in a function that returns a reference.
    Form1 &openActive()
    {
        Form1 &form = f->open();
        form.show();
        QApplication::setActiveWindow(&form);
        [&] { QVERIFY(QTest::qWaitForWindowActive(&form)); }();
        return form;
    }

    // The controls that Tab reaches, one press at a time, starting from Help.
    static QList<QWidget *> tabStops(Form1 &form, Qt::Key key, int presses)
    {
        // Focus given as if by Tab, so every walk starts from Help.
        form.PushButton7->setFocus(Qt::TabFocusReason);
        // Help is the first stop itself, so the list ends with presses + 1 widgets.
        QList<QWidget *> stops { QApplication::focusWidget() };
        for (int i = 0; i < presses; ++i) {
            // Each key goes to whatever has the focus at that moment.
            QTest::keyClick(QApplication::focusWidget(), key);
            stops.append(QApplication::focusWidget());
        }
        return stops;
    }

    static QStringList names(Form1 &form, const QList<QWidget *> &widgets)
    {
        // Short names for the tested controls. Anything else Tab reaches becomes other, so a stray
        // stop fails the comparison.
        const QList<std::pair<QWidget *, QString>> known { { form.PushButton7, QStringLiteral("Help") },
            { form.ListView1, QStringLiteral("list") }, { form.PushButton1, QStringLiteral("Add") },
            { form.PushButton3, QStringLiteral("Add All") }, { form.PushButton4, QStringLiteral("Clear") },
            { form.PushButton5, QStringLiteral("Samples") }, { form.Slider1, QStringLiteral("slider") },
            { form.Option1, QStringLiteral("Option1") }, { form.Option2, QStringLiteral("Option2") },
            { form.Text1, QStringLiteral("folder box") }, { form.PushButton6, QStringLiteral("...") },
            { form.PushButton2, QStringLiteral("Start") } };
        QStringList result;
        for (QWidget *w : widgets) {
            const auto it
                = std::find_if(known.begin(), known.end(), [w](const auto &k) { return k.first == w; });
            result.append(it == known.end() ? QStringLiteral("other") : it->second);
        }
        return result;
    }

private slots:
    void init()
    {
        f = std::make_unique<FormFixture>();
        QVERIFY(f->dir.isValid());
    }

    void cleanup() { f.reset(); }

    void tabVisitsTheControlsInReadingOrder_data()
    {
        QTest::addColumn<QString>("option1");
        QTest::addColumn<QString>("option2");
        QTest::addColumn<QStringList>("options"); // the stops between the slider and Start
        // Both options are stops; the folder box and its button are passed by while the folder
        // of each file is chosen.
        QTest::newRow("this folder") << "True"
                                     << "False" << strings({ "Option1", "Option2", "folder box", "..." });
        QTest::newRow("folder of each file") << "False"
                                             << "True" << strings({ "Option1", "Option2" });
    }

    void tabVisitsTheControlsInReadingOrder()
    {
        QFETCH(QString, option1);
        QFETCH(QString, option2);
        QFETCH(QStringList, options);
        // The two options are stored before the window opens, and that decides whether the folder
        // box is a stop.
        f->settings->write(QStringLiteral("Option1"), option1);
        f->settings->write(QStringLiteral("Option2"), option2);
        Form1 &form = openActive();
        const QStringList forward
            = strings({ "Help", "list", "Add", "Add All", "Clear", "Samples", "slider" }) + options
            + strings({ "Start", "Help" });
        // forward starts and ends at Help. For the this-folder row its 13 names take 12 presses.
        const int presses = static_cast<int>(forward.size()) - 1;
        QStringList backward = forward;
        // Backtab must visit the same stops in reverse, ending again at Help.
        std::reverse(backward.begin(), backward.end());
        // Twice each way: an option that had the focus must not take the other's stop away.
        for (int round = 0; round < 2; ++round) {
            QCOMPARE(names(form, tabStops(form, Qt::Key_Tab, presses)), forward);
            QCOMPARE(names(form, tabStops(form, Qt::Key_Backtab, presses)), backward);
        }
    }

    void everyPushButtonAnswersSpaceAndEnter_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Space") << int(Qt::Key_Space);
        QTest::newRow("Return") << int(Qt::Key_Return);
        QTest::newRow("Enter") << int(Qt::Key_Enter);
    }

    void everyPushButtonAnswersSpaceAndEnter()
    {
        QFETCH(int, key);
        Form1 &form = openActive();
        // Each of the seven push buttons gets the focus and one key click.
        for (QPushButton *button : { form.PushButton7, form.PushButton1, form.PushButton3, form.PushButton4,
                 form.PushButton5, form.PushButton6, form.PushButton2 }) {
            QSignalSpy clicks(button, &QPushButton::clicked);
            button->setFocus(Qt::TabFocusReason);
            QTest::keyClick(button, Qt::Key(key));
            // One key press must give exactly one clicked signal.
            QVERIFY2(clicks.size() == 1, qPrintable(button->text()));
        }
        // Help, for one, showed its message.
        QCOMPARE(f->prompts.messages.first().text.left(26), QStringLiteral("Make sure TIFF files are T"));
    }

    void sliderKeysAreStoredAsTheMouseWould_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("position");
        // From 50, an arrow moves 1 and a page key moves 10. Home and End go to 0 and 100.
        QTest::newRow("Right") << int(Qt::Key_Right) << 51;
        QTest::newRow("Up") << int(Qt::Key_Up) << 51;
        QTest::newRow("Left") << int(Qt::Key_Left) << 49;
        QTest::newRow("Down") << int(Qt::Key_Down) << 49;
        QTest::newRow("Page Up") << int(Qt::Key_PageUp) << 60;
        QTest::newRow("Page Down") << int(Qt::Key_PageDown) << 40;
        QTest::newRow("Home") << int(Qt::Key_Home) << 0;
        QTest::newRow("End") << int(Qt::Key_End) << 100;
    }

    void sliderKeysAreStoredAsTheMouseWould()
    {
        QFETCH(int, key);
        QFETCH(int, position);
        // Every row starts at 50, so each key has room in either direction.
        f->settings->write(QStringLiteral("JPGQuality"), QStringLiteral("50"));
        Form1 &form = openActive();
        form.Slider1->setFocus(Qt::TabFocusReason);
        QTest::keyClick(form.Slider1, Qt::Key(key));
        QCOMPARE(form.Slider1->value(), position);
        // The caption and the stored JPGQuality must both follow the key.
        QCOMPARE(form.Frame3->title(), QStringLiteral("BMP Quality = %1").arg(position));
        QCOMPARE(f->stored(QStringLiteral("JPGQuality")), QString::number(position));
    }

    void optionsAreChosenWithTheArrowsAndSpace()
    {
        Form1 &form = openActive();
        form.Option1->setFocus(Qt::TabFocusReason);
        // An arrow moves to the other option and selects it, as a click would.
        QTest::keyClick(form.Option1, Qt::Key_Down);
        // Down moves the focus and the check together.
        QCOMPARE(QApplication::focusWidget(), form.Option2);
        QVERIFY(form.Option2->isChecked());
        QVERIFY(!form.Option1->isChecked());
        // Selecting Option2 disables the folder frame.
        QVERIFY(!form.Frame4->isEnabled());
        // The options are stored as the texts True and False.
        QCOMPARE(f->stored(QStringLiteral("Option1")), QStringLiteral("False"));
        QCOMPARE(f->stored(QStringLiteral("Option2")), QStringLiteral("True"));
        // Space keeps the selected option selected.
        QTest::keyClick(form.Option2, Qt::Key_Space);
        QVERIFY(form.Option2->isChecked());
        // Up returns to Option1, which enables the frame again and swaps the stored values back.
        QTest::keyClick(form.Option2, Qt::Key_Up);
        QCOMPARE(QApplication::focusWidget(), form.Option1);
        QVERIFY(form.Option1->isChecked());
        QVERIFY(!form.Option2->isChecked());
        QVERIFY(form.Frame4->isEnabled());
        QCOMPARE(f->stored(QStringLiteral("Option1")), QStringLiteral("True"));
        QCOMPARE(f->stored(QStringLiteral("Option2")), QStringLiteral("False"));
    }

    void theListIsWorkedWithKeysAlone()
    {
        Form1 &form = openActive();
        // Three entries, so Delete can be seen taking the middle one and then the next.
        form.fileList().append(
            { QStringLiteral("/a.tif"), QStringLiteral("/b.tif"), QStringLiteral("/c.tif") });
        form.PushButton7->setFocus(Qt::TabFocusReason);
        // The list is the stop right after Help.
        QTest::keyClick(form.PushButton7, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), form.ListView1);
        // Down selects the second entry, Delete removes it and selects the one that took its place.
        QTest::keyClick(form.ListView1, Qt::Key_Down);
        QTest::keyClick(form.ListView1, Qt::Key_Delete);
        // b goes, and c takes its place and is selected, so the next Delete removes c.
        QCOMPARE(form.fileListEntries(), QStringList({ QStringLiteral("/a.tif"), QStringLiteral("/c.tif") }));
        QTest::keyClick(form.ListView1, Qt::Key_Delete);
        QCOMPARE(form.fileListEntries(), QStringList({ QStringLiteral("/a.tif") }));
        // Home selects the first.
        QTest::keyClick(form.ListView1, Qt::Key_Home);
        QTest::keyClick(form.ListView1, Qt::Key_Delete);
        // The list ends empty.
        QCOMPARE(form.fileListEntries(), QStringList());
    }
};

QTEST_MAIN(TestForm1Keyboard)
#include "tst_form1_keyboard.moc"
