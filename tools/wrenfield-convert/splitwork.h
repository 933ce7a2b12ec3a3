// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <functional>

namespace wfc {

// Runs work(0, split) and work(split, count): the second part on a thread of its own when
// `threads` is 2 or more and the system gives one, else after the first on this thread. The
// parts must touch disjoint data, so that the outcome is the same either way. An exception
// in the second thread (out of memory) is rethrown here once both parts are done.
void splitInTwo(std::size_t count, std::size_t split, int threads,
    const std::function<void(std::size_t begin, std::size_t end)> &work);

} // namespace wfc
