// SPDX-License-Identifier: MIT
// The main window as assistive tools read it through Qt's accessibility interface: names,
// roles, what labels what, and values that follow the controls.
#include "formfixture.h"

#include <QAccessible>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTest>
#include <QTimer>

namespace {

// Can return null. everyControlSaysWhatItIs checks for that before using the result.
QAccessibleInterface *accessible(QObject *control)
{
    return QAccessible::queryAccessibleInterface(control);
}

QString name(QObject *control)
{
    // Assumes the control has an interface.
    return accessible(control)->text(QAccessible::Name);
}

// The names of what labels a control.
QStringList labels(QObject *control)
{
    QStringList result;
    // Each relation pairs the interface of a labelling object with the relation kind, and only
    // that object's name is kept.
    for (const auto &relation : accessible(control)->relations(QAccessible::Label))
        result.append(relation.first->text(QAccessible::Name));
    // Sorted so the order in which labels are reported does not matter.
    result.sort();
    return result;
}

} // namespace

class TestForm1Accessible : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<FormFixture> f;

private slots:
    void init()
    {
        f = std::make_unique<FormFixture>();
        QVERIFY(f->dir.isValid());
    }

    void cleanup() { f.reset(); }

    void everyControlSaysWhatItIs()
    {
        Form1 &form = f->open();
        form.show();
        // For each control: the role and accessible name expected, and whether it has a
        // description.
        const struct
        {
            QWidget *control;
            QAccessible::Role role;
            const char *name;
            bool described;
        } controls[] = {
            { form.PushButton7, QAccessible::Button, "Help", false },
            { form.ListView1, QAccessible::Tree, "Files to convert", true },
            { form.PushButton1, QAccessible::Button, "Add TIFF File(s)", false },
            { form.PushButton5, QAccessible::Button, "Load Sample/Example Files", false },
            { form.Frame3, QAccessible::Grouping, "BMP Quality = 100", false },
            { form.Slider1, QAccessible::Slider, "BMP quality", true },
            { form.Frame2, QAccessible::Grouping, "Save Option", false },
            { form.Option1, QAccessible::RadioButton, "Save results to this folder:", false },
            { form.Option2, QAccessible::RadioButton, "Save results in folder of original file", false },
            // The captionless frame around the folder box is the first option's folder, not a
            // second "Save Option".
            { form.Frame4, QAccessible::Grouping, "Save results to this folder:", true },
            { form.Text1, QAccessible::EditableText, "Output folder", true },
            { form.PushButton6, QAccessible::Button, "Choose the output folder", true },
            { form.PushButton2, QAccessible::Button, "Start Converting", false },
            { form.ProgressBar1, QAccessible::ProgressBar, "Progress Bar", true },
        };
        for (const auto &c : controls) {
            QAccessibleInterface *iface = accessible(c.control);
            QVERIFY(iface);
            const QString what = QString::fromUtf8(c.name);
            QCOMPARE(iface->role(), c.role);
            QCOMPARE(iface->text(QAccessible::Name), what);
            // described true demands a non-empty description, and false demands an empty one.
            QVERIFY2(iface->text(QAccessible::Description).isEmpty() != c.described, qPrintable(what));
        }
        // The checked state, read through the interface, matches the options: Option1 on, Option2
        // off.
        QVERIFY(accessible(form.Option1)->state().checked);
        QVERIFY(!accessible(form.Option2)->state().checked);
    }

    void captionsLabelTheirControls()
    {
        Form1 &form = f->open();
        form.show();
        // The slider is labelled by its frame caption and by the Max. and Min. captions, here in
        // sorted order.
        QCOMPARE(labels(form.Slider1),
            QStringList(
                { QStringLiteral("BMP Quality = 100"), QStringLiteral("Max."), QStringLiteral("Min.") }));
        QCOMPARE(labels(form.Option1), QStringList { QStringLiteral("Save Option") });
        QCOMPARE(labels(form.Option2), QStringList { QStringLiteral("Save Option") });
        // The folder box and its button sit in the frame named after the first option.
        for (QWidget *control :
            { static_cast<QWidget *>(form.Text1), static_cast<QWidget *>(form.PushButton6) })
            QCOMPARE(accessible(control)->parent()->text(QAccessible::Name),
                QStringLiteral("Save results to this folder:"));
        // The quality caption keeps labelling the slider as it changes.
        form.Slider1->setValue(37);
        // The caption now reads 37 and still labels the slider.
        QCOMPARE(labels(form.Slider1),
            QStringList(
                { QStringLiteral("BMP Quality = 37"), QStringLiteral("Max."), QStringLiteral("Min.") }));
    }

    void valuesFollowTheControls()
    {
        Form1 &form = f->open();
        form.show();
        // The caption shows the slider starts at 100, and one Page Down takes it to 90.
        QTest::keyClick(form.Slider1, Qt::Key_PageDown);
        QCOMPARE(accessible(form.Slider1)->valueInterface()->currentValue().toInt(), 90);

        // A run's progress: its value, and its text naming the file in work.
        form.fileList().add(f->path(QStringLiteral("missing.tif")));
        QVERIFY(QDir().mkpath(f->path(QStringLiteral("out"))));
        form.Text1->setText(f->path(QStringLiteral("out/")));
        QString during;
        QTimer watch;
        // A 0 ms timer fires whenever the run lets events through. It records the name only once
        // the bar has moved past 0.
        connect(&watch, &QTimer::timeout, this, [&] {
            if (form.ProgressBar1->value() > 0)
                during = name(form.ProgressBar1);
        });
        watch.start(0);
        // click() returns after the run has ended, and the timer saw the bar meanwhile.
        form.PushButton2->click();
        watch.stop();
        QCOMPARE(during, QStringLiteral("Processing: missing.tif"));
        // The end restores the bar, and its name with it.
        QCOMPARE(name(form.ProgressBar1), form.ProgressBar1->format());
        form.ProgressBar1->setValue(42);
        // The value interface reports the bar's value directly.
        QCOMPARE(accessible(form.ProgressBar1)->valueInterface()->currentValue().toInt(), 42);
    }
};

QTEST_MAIN(TestForm1Accessible)
#include "tst_form1_accessible.moc"
