// SPDX-License-Identifier: MIT
#pragma once

#include "platform/shell.h"

#include <QStringList>

// A desktop shell that only records what it was asked to open.
class RecordingShell final : public platform::Shell
{
public:
    QStringList opened;

    bool openFolder(const QString &folder) override
    {
        opened.append(folder);
        return true;
    }
    bool openAddress(const QString &address) override
    {
        opened.append(address);
        return true;
    }
};
