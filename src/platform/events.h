// SPDX-License-Identifier: MIT
#pragma once

namespace platform {

// Lets pending window events run (the long operations call this inside their loops so the
// window stays responsive). Does nothing when there is no application object.
void pumpEvents();

} // namespace platform
