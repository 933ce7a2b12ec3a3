// SPDX-License-Identifier: MIT
#pragma once

#include "platform/prompts.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

// Prompts that record what was asked and answer from a script, so tests run without a
// screen.
class FakePrompts final : public platform::Prompts
{
public:
    struct Message
    {
        QString text;
        platform::Buttons buttons;
        platform::Icon icon;
        QString title;
    };

    QList<Message> messages;
    QList<platform::Answer> answers; // taken in order; Ok or No when the list is empty
    QStringList inputAnswers; // taken in order; "" (cancel) when empty
    QStringList inputPrompts;
    QStringList inputTitles;
    QStringList inputPresets;
    QStringList folderAnswers; // taken in order; "" (cancel) when empty
    QStringList folderStarts; // the start folder of each browse
    QList<platform::OpenFilesResult> fileAnswers;
    QStringList fileDialogTitles;
    QStringList fileDialogFilters;
    // Runs while a message box is "open", to act in the middle of a procedure.
    std::function<void(const Message &)> onMessage;

    platform::Answer messageBox(
        const QString &text, platform::Buttons buttons, platform::Icon icon, const QString &title) override
    {
        messages.append({ text, buttons, icon, title });
        if (onMessage)
            onMessage(messages.last());
        if (!answers.isEmpty())
            return answers.takeFirst();
        return buttons == platform::Buttons::YesNo ? platform::Answer::No : platform::Answer::Ok;
    }

    QString inputBox(const QString &prompt, const QString &title, const QString &preset) override
    {
        inputPrompts.append(prompt);
        inputTitles.append(title);
        inputPresets.append(preset);
        return inputAnswers.isEmpty() ? QString() : inputAnswers.takeFirst();
    }

    platform::OpenFilesResult openFiles(const QString &title, const QString &filter) override
    {
        fileDialogTitles.append(title);
        fileDialogFilters.append(filter);
        return fileAnswers.isEmpty() ? platform::OpenFilesResult {} : fileAnswers.takeFirst();
    }

    QString browseForFolder(const QString &, const QString &startFolder) override
    {
        folderStarts.append(startFolder);
        return folderAnswers.isEmpty() ? QString() : folderAnswers.takeFirst();
    }

    QStringList texts() const
    {
        QStringList result;
        for (const Message &m : messages)
            result.append(m.text);
        return result;
    }
};
