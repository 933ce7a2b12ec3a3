// SPDX-License-Identifier: MIT
#include "platform/stoprequest.h"

namespace platform {

void StopRequest::request()
{
    if (!m_requested.exchange(true))
        emit stopRequested();
}

} // namespace platform
