// SPDX-License-Identifier: MIT
// The helper programs reach this library as resources (see CMakeLists.txt); this file only
// gives the library something to compile.
namespace {
[[maybe_unused]] constexpr int embeddedHelpersAnchor = 0;
}
