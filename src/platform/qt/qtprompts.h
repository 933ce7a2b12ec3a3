// SPDX-License-Identifier: MIT
#pragma once

#include "platform/prompts.h"

class QWidget;

namespace platform {

// The prompts as Qt dialogs, modal to an owner window.
class QtPrompts final : public Prompts
{
public:
    explicit QtPrompts(QWidget *owner = nullptr);

    void setOwner(QWidget *owner) { m_owner = owner; }

    Answer messageBox(const QString &text, Buttons buttons, Icon icon, const QString &title) override;
    QString inputBox(const QString &prompt, const QString &title, const QString &preset) override;
    OpenFilesResult openFiles(const QString &title, const QString &filter) override;
    QString browseForFolder(const QString &prompt, const QString &startFolder) override;

private:
    QWidget *m_owner;
};

} // namespace platform
