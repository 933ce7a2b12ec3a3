// SPDX-License-Identifier: MIT
// The main window under other desktops' palettes: text on the designed surfaces stays
// readable, the controls left to the desktop follow it, and focus shows.
#include "contrast.h"
#include "fakes/testfiles.h"
#include "formfixture.h"

#include <QAccessible>
#include <QApplication>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStyleOption>
#include <QTest>

namespace {

enum class Desktop { Light, Dark, HighContrast };

QPalette paletteOf(Desktop desktop)
{
    switch (desktop) {
    case Desktop::Dark:
        return Contrast::darkPalette();
    case Desktop::HighContrast:
        return Contrast::highContrastPalette();
    case Desktop::Light:
        break;
    }
    return QApplication::style()->standardPalette();
}

// Where a control draws its text, in its own coordinates: the caption of a frame, the label of
// an option button (not its indicator), a label's whole face.
QRect textArea(QWidget *control)
{
    if (auto *frame = qobject_cast<QGroupBox *>(control)) {
        QStyleOptionGroupBox option;
        option.initFrom(frame);
        option.text = frame->title();
        option.textAlignment = frame->alignment();
        option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
        return frame->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, frame);
    }
    if (auto *option = qobject_cast<QRadioButton *>(control)) {
        QStyleOptionButton button;
        button.initFrom(option);
        button.text = option->text();
        return option->style()->subElementRect(QStyle::SE_RadioButtonContents, &button, option);
    }
    return control->rect();
}

} // namespace

Q_DECLARE_METATYPE(Desktop)

class TestForm1Palettes : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<FormFixture> f;
    QPalette m_desktop;

    Form1 &openUnder(Desktop desktop)
    {
        QApplication::setPalette(paletteOf(desktop));
        Form1 &form = f->open();
        form.show();
        return form;
    }

    // Every text the design puts on a surface of its own colour reads at 4.5:1 or better.
    static void textsRead(Form1 &form, const char *where)
    {
        for (QWidget *control : std::initializer_list<QWidget *> {
                 form.Frame3, form.Label2, form.Label3, form.Frame2, form.Option1, form.Option2 }) {
            const QImage image = control->grab().toImage();
            const Contrast::Measure m = Contrast::measure(image, textArea(control));
            const QString what
                = QStringLiteral("%1 (%2): %3").arg(textOf(control), QString::fromUtf8(where), m.describe());
            QVERIFY2(m.contrast >= 4.5 && m.readablePixels >= 10, qPrintable(what));
        }
    }

    static QString textOf(QWidget *control)
    {
        if (auto *frame = qobject_cast<QGroupBox *>(control))
            return frame->title();
        if (auto *option = qobject_cast<QRadioButton *>(control))
            return option->text();
        return qobject_cast<QLabel *>(control)->text();
    }

private slots:
    void initTestCase() { m_desktop = QApplication::palette(); }

    void init()
    {
        f = std::make_unique<FormFixture>();
        QVERIFY(f->dir.isValid());
    }

    void cleanup()
    {
        f.reset();
        QApplication::setPalette(m_desktop);
    }

    void textReadsOnTheDesignedSurfaces_data()
    {
        QTest::addColumn<Desktop>("desktop");
        QTest::addColumn<bool>("skin");
        QTest::newRow("light") << Desktop::Light << false;
        QTest::newRow("dark") << Desktop::Dark << false;
        QTest::newRow("high contrast") << Desktop::HighContrast << false;
        QTest::newRow("dark, skinned") << Desktop::Dark << true;
        QTest::newRow("high contrast, skinned") << Desktop::HighContrast << true;
    }

    void textReadsOnTheDesignedSurfaces()
    {
        QFETCH(Desktop, desktop);
        QFETCH(bool, skin);
        if (skin) {
            QVERIFY(QDir().mkpath(f->programFolder() + QStringLiteral("/x")));
            QVERIFY(TestFiles::write(f->programFolder() + QStringLiteral("/x/o.cjs"), "QPushButton { }"));
        }
        Form1 &form = openUnder(desktop);
        textsRead(form, "enabled");
        if (QTest::currentTestFailed() || skin)
            return; // a skin's surfaces are the desktop's button face: its disabled text is the desktop's
        // Disabled text on white reads as well; the frames take their contents with them.
        form.Frame2->setEnabled(false);
        form.Frame3->setEnabled(false);
        textsRead(form, "disabled");
    }

    void theControlsLeftToTheDesktopFollowIt()
    {
        Form1 &form = openUnder(Desktop::Dark);
        form.fileList().add(QStringLiteral("/scans/a.tif"));
        const QPalette dark = Contrast::darkPalette();

        // The header fills the list's width: beyond its column, the list's own ground.
        const QImage header = form.ListView1->header()->grab().toImage();
        QCOMPARE(header.pixelColor(header.width() - 3, header.height() / 2), dark.color(QPalette::Base));
        const QImage list = form.ListView1->viewport()->grab().toImage();
        QCOMPARE(list.pixelColor(list.width() - 3, list.height() - 3), dark.color(QPalette::Base));
        // The list, the folder box, the buttons and the progress bar draw in the desktop's own
        // text colours, on their own grounds.
        const struct
        {
            QWidget *control;
            QPalette::ColorRole text;
        } controls[] = {
            { form.ListView1->viewport(), QPalette::Text },
            { form.Text1, QPalette::Text },
            { form.PushButton2, QPalette::ButtonText },
            { form.PushButton6, QPalette::ButtonText },
            { form.ProgressBar1, QPalette::Text },
        };
        for (const auto &c : controls) {
            const Contrast::Measure m
                = Contrast::measure(c.control->grab().toImage(), c.control->rect().adjusted(3, 3, -3, -3));
            QVERIFY2(m.text == dark.color(c.text) && m.contrast >= 4.5, qPrintable(m.describe()));
        }
        // The window keeps its designed white.
        QCOMPARE(form.grab().toImage().pixelColor(2, 2), QColor(Qt::white));
    }

    // A dark desktop draws an option's indicator as a dark disc, which on the designed white
    // reads as the selected one: both options show their state as on a light desktop.
    void optionsShowTheirStateAsOnALightDesktop()
    {
        const auto indicators = [this](Desktop desktop) {
            Form1 &form = openUnder(desktop);
            QList<QImage> images;
            for (QRadioButton *option : { form.Option1, form.Option2 }) {
                QStyleOptionButton button;
                button.initFrom(option);
                const QRect indicator
                    = option->style()->subElementRect(QStyle::SE_RadioButtonIndicator, &button, option);
                images.append(option->grab(indicator).toImage());
            }
            f = std::make_unique<FormFixture>();
            return images;
        };
        const QList<QImage> light = indicators(Desktop::Light);
        QVERIFY(light[0] != light[1]); // one selected, one not
        for (const Desktop desktop : { Desktop::Dark, Desktop::HighContrast })
            QCOMPARE(indicators(desktop), light);
    }

    void focusShows_data()
    {
        QTest::addColumn<Desktop>("desktop");
        QTest::addColumn<bool>("entrySelected"); // the list's current entry is selected
        QTest::newRow("light") << Desktop::Light << false;
        QTest::newRow("light, entry selected") << Desktop::Light << true;
        QTest::newRow("dark") << Desktop::Dark << false;
        QTest::newRow("dark, entry selected") << Desktop::Dark << true;
        QTest::newRow("high contrast") << Desktop::HighContrast << false;
        QTest::newRow("high contrast, entry selected") << Desktop::HighContrast << true;
    }

    // Each control that Tab reaches shows that it has the focus: enough of it changes, by 3:1
    // or more, to trace its height twice over (the contrast WCAG asks of a state indicator).
    void focusShows()
    {
        QFETCH(Desktop, desktop);
        QFETCH(bool, entrySelected);
        Form1 &form = openUnder(desktop);
        form.fileList().append({ QStringLiteral("/scans/a.tif"), QStringLiteral("/scans/b.tif") });
        if (entrySelected)
            form.ListView1->setCurrentIndex(form.ListView1->model()->index(1, 0));
        QApplication::setActiveWindow(&form);
        QVERIFY(QTest::qWaitForWindowActive(&form));
        QTest::keyClick(&form, Qt::Key_Tab); // from here on the window shows focus to the keyboard
        for (QWidget *control : std::initializer_list<QWidget *> { form.PushButton7, form.ListView1,
                 form.PushButton1, form.PushButton3, form.PushButton4, form.PushButton5, form.Slider1,
                 form.Option1, form.Option2, form.Text1, form.PushButton6, form.PushButton2 }) {
            // As the window shows it, with whatever lies on top of the control.
            const QRect place(control->mapTo(&form, QPoint(0, 0)), control->size());
            (control == form.PushButton7 ? form.PushButton2 : form.PushButton7)->setFocus(Qt::TabFocusReason);
            const QImage unfocused = form.grab(place).toImage();
            control->setFocus(Qt::TabFocusReason);
            const QImage focused = form.grab(place).toImage();
            int changed = 0;
            for (int y = 0; y < focused.height(); ++y)
                for (int x = 0; x < focused.width(); ++x)
                    changed += Contrast::ratio(unfocused.pixelColor(x, y), focused.pixelColor(x, y)) >= 3;
            QVERIFY2(changed >= 2 * control->height(),
                qPrintable(QStringLiteral("%1: %2 pixels")
                               .arg(QAccessible::queryAccessibleInterface(control)->text(QAccessible::Name))
                               .arg(changed)));
        }
    }
};

QTEST_MAIN(TestForm1Palettes)
#include "tst_form1_palettes.moc"
