// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

namespace platform {

// The desktop shell: shows a folder in the file manager or a web address in the browser.
class Shell
{
public:
    virtual ~Shell() = default;

    // Opens a local folder. Returns false when the shell refused.
    virtual bool openFolder(const QString &folder) = 0;
    // Opens a web address in the user's browser. Returns false when the shell refused.
    virtual bool openAddress(const QString &address) = 0;
};

} // namespace platform
