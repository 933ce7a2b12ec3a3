// SPDX-License-Identifier: MIT
// The main window for keyboard and screen-reader users.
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
