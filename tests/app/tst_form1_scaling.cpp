// SPDX-License-Identifier: MIT
// The main window on a scaled screen (run with QT_SCALE_FACTOR set): every caption fits the
// place the window gives it, measured in the device's own pixels, where the fonts are drawn
// at the larger size.
#include "formfixture.h"

#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOption>
#include <QTest>

namespace {

// The box that text inks when drawn in font at the device pixel ratio, in device pixels.
QRect ink(const QString &text, const QFont &font, qreal ratio)
{
    // Metrics are in logical pixels. The 40 extra in each direction gives a 20-pixel margin on
    // every side, so glyphs that overhang their advance or reach below the line height still land
    // on the canvas.
    const QFontMetricsF metrics(font);
    const QSizeF logical(metrics.horizontalAdvance(text) + 40, metrics.height() + 40);
    // The canvas is sized in device pixels. For example, 100 x 20 logical at ratio 2 becomes (140
    // x 60) * 2 = 280 x 120. With the ratio set, the painter keeps working in logical coordinates
    // while rasterising at the larger size.
    QImage image((logical * ratio).toSize(), QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    // On a white background any pixel that is not opaque white counts as ink, including grey
    // antialiased edges.
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    // The baseline sits one ascent below the top margin, so the tallest glyphs start at about y =
    // 20.
    painter.drawText(QPointF(20, 20 + metrics.ascent()), text);
    // Painting must end before the pixels are read back.
    painter.end();
    // Starts as a null rectangle. Uniting with a null rectangle yields the other one, so the box
    // begins at the first inked pixel. Text that inks nothing leaves it null, with width and
    // height 0.
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != 0xffffffffu)
                box |= QRect(x, y, 1, 1);
    // The box is in the image's device-pixel coordinates, margin included; the caller uses only
    // its size.
    return box;
}

// Asks the button's own style for its label area, passing an option filled with the button's state
// and text.
QRect contents(QPushButton *button)
{
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    return button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
}

// The same for a radio button, whose contents area leaves out the round indicator.
QRect contents(QRadioButton *button)
{
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    return button->style()->subElementRect(QStyle::SE_RadioButtonContents, &option, button);
}

} // namespace

class TestForm1Scaling : public QObject
{
    Q_OBJECT

private slots:
    void everyCaptionFits()
    {
        FormFixture f;
        Form1 &form = f.open();
        form.show();
        // The captions below are read after this, so the group box title already shows the value
        // 100.
        form.Slider1->setValue(100); // the widest quality caption
        const qreal ratio = form.devicePixelRatio();
        // Ties the measured ratio to the environment, with 1 when the variable is unset. A run at
        // the wrong scale fails here instead of passing with unscaled fonts.
        QCOMPARE(ratio, qEnvironmentVariable("QT_SCALE_FACTOR", QStringLiteral("1")).toDouble());

        QHeaderView *header = form.ListView1->header();
        // The header's style margin is taken off both ends of the first section.
        const int headerMargin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
        const struct
        {
            QWidget *control;
            QString text;
            QRect area; // where the text must fit, in the control's own coordinates
        } captions[] = {
            { form.PushButton7, form.PushButton7->text(), contents(form.PushButton7) },
            { form.PushButton1, form.PushButton1->text(), contents(form.PushButton1) },
            { form.PushButton3, form.PushButton3->text(), contents(form.PushButton3) },
            { form.PushButton4, form.PushButton4->text(), contents(form.PushButton4) },
            { form.PushButton5, form.PushButton5->text(), contents(form.PushButton5) },
            { form.PushButton6, form.PushButton6->text(), contents(form.PushButton6) },
            { form.PushButton2, form.PushButton2->text(), contents(form.PushButton2) },
            { header, QStringLiteral("TIFF File(s)"),
                QRect(0, 0, header->sectionSize(0), header->height())
                    .adjusted(headerMargin, 0, -headerMargin, 0) },
            { form.Frame3, form.Frame3->title(), QRect(0, 0, form.Frame3->width(), form.Slider1->y()) },
            { form.Label2, form.Label2->text(), form.Label2->contentsRect() },
            { form.Label3, form.Label3->text(), form.Label3->contentsRect() },
            { form.Frame2, form.Frame2->title(), QRect(0, 0, form.Frame2->width(), form.Option1->y()) },
            { form.Option1, form.Option1->text(), contents(form.Option1) },
            { form.Option2, form.Option2->text(), contents(form.Option2) },
            { form.Text1, form.Text1->text(), form.Text1->contentsRect() },
            { form.ProgressBar1, form.ProgressBar1->text(), form.ProgressBar1->rect() },
        };
        // Each caption is drawn in its control's own font and compared with its area scaled to
        // device pixels.
        for (const auto &c : captions) {
            const QRect inked = ink(c.text, c.control->font(), ratio);
            // For example, an area of 75 x 23 at ratio 1.5 gives 112.5 x 34.5 room, compared
            // against whole-pixel ink sizes.
            const QSizeF room = QSizeF(c.area.size()) * ratio;
            // A path in the folder box may scroll sideways; its height must fit all the same.
            const bool widthFits = c.control == form.Text1 || inked.width() <= room.width();
            // The message gives the text with both sizes, so a failure shows by how much it
            // overflows.
            QVERIFY2(widthFits && inked.height() <= room.height(),
                qPrintable(QStringLiteral("\"%1\" inks %2 x %3 device pixels in %4 x %5")
                               .arg(c.text)
                               .arg(inked.width())
                               .arg(inked.height())
                               .arg(room.width())
                               .arg(room.height())));
        }
    }
};

QTEST_MAIN(TestForm1Scaling)
#include "tst_form1_scaling.moc"
