// SPDX-License-Identifier: MIT
#pragma once

#include "platform/shell.h"

namespace platform {

// Opens folders and web addresses through the desktop's own handlers.
class QtShell final : public Shell
{
public:
    bool openFolder(const QString &folder) override;
    bool openAddress(const QString &address) override;
};

} // namespace platform
