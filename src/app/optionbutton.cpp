// SPDX-License-Identifier: MIT
#include "optionbutton.h"

OptionButton::OptionButton(const QString &caption, QWidget *parent)
    : QRadioButton(caption, parent)
{ }

void OptionButton::focusInEvent(QFocusEvent *event)
{
    // Qt takes the Tab stop away from the other options here; it is given back.
    QRadioButton::focusInEvent(event);
    for (QRadioButton *option : parentWidget()->findChildren<QRadioButton *>(Qt::FindDirectChildrenOnly))
        option->setFocusPolicy(focusPolicy());
}
