// SPDX-License-Identifier: MIT
#pragma once

namespace platform {

// True when the program's error output goes to a terminal (a console on Windows), where a
// line may be rewritten in place.
bool errorOutputIsTerminal();

// The width in columns of the terminal that error output goes to; 0 when unknown.
int errorOutputColumns();

} // namespace platform
