// SPDX-License-Identifier: MIT
#include "platform/events.h"

#include <QCoreApplication>

namespace platform {

void pumpEvents()
{
    // The instance is checked on every call, so this also works before the application object
    // exists or after it is gone.
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

} // namespace platform
