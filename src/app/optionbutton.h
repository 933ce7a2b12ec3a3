// SPDX-License-Identifier: MIT
#pragma once

#include <QRadioButton>

// An option button of the window: a radio button whose options exclude each other, announced
// as a radio button, with the arrow keys moving to the other option and selecting it. Unlike
// Qt's own, each option stays a Tab stop of its own: Qt keeps only the option focused last in
// the Tab order, and the window's order visits both.
class OptionButton final : public QRadioButton
{
    Q_OBJECT

public:
    // An option with its caption, among the options of parent.
    OptionButton(const QString &caption, QWidget *parent);

protected:
    void focusInEvent(QFocusEvent *event) override;
};
