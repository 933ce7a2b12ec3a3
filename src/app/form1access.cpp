// SPDX-License-Identifier: MIT
// The main window for keyboard and screen-reader users: the Tab order, and what assistive
// tools announce for the controls whose captions do not say what they are.
#include "form1.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <iterator>

void Form1::orderTabStops()
{
    // Top to bottom and left to right, but the two options one after the other: the folder
    // box and its button, which the first option enables, come after both.
    QWidget *const stops[] = { PushButton7, ListView1, PushButton1, PushButton3, PushButton4, PushButton5,
        Slider1, Option1, Option2, Text1, PushButton6, PushButton2 };
    for (std::size_t i = 0; i + 1 < std::size(stops); ++i)
        QWidget::setTabOrder(stops[i], stops[i + 1]);
}

void Form1::describeControls()
{
    ListView1->setAccessibleName(QStringLiteral("Files to convert"));
    ListView1->setAccessibleDescription(
        QStringLiteral("The TIFF files to convert, in the order they are converted. Delete removes the "
                       "selected file."));

    // Without a name of its own the slider would be announced by its frame's caption, which
    // changes with every move; the caption and the end labels still label it.
    Slider1->setAccessibleName(QStringLiteral("BMP quality"));
    Slider1->setAccessibleDescription(QStringLiteral("From Min. (0) to Max. (100)"));
    Label2->setBuddy(Slider1);
    Label3->setBuddy(Slider1);

    // The captionless frame would borrow the caption of the frame around it, "Save Option";
    // it holds the folder that the first option names.
    Frame4->setAccessibleName(Option1->text());
    Frame4->setAccessibleDescription(QStringLiteral("The output folder and the button to choose it"));
    Text1->setAccessibleName(QStringLiteral("Output folder"));
    Text1->setAccessibleDescription(QStringLiteral("The folder the BMP files are saved to"));
    PushButton6->setAccessibleName(QStringLiteral("Choose the output folder"));
    PushButton6->setAccessibleDescription(QStringLiteral("Opens a folder picker"));

    ProgressBar1->setAccessibleName(ProgressBar1->format());
    ProgressBar1->setAccessibleDescription(QStringLiteral("The progress of the conversion"));
}
