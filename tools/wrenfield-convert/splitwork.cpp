// SPDX-License-Identifier: MIT
#include "splitwork.h"

#include <algorithm>
#include <exception>
#include <system_error>
#include <thread>

namespace wfc {

void splitInTwo(std::size_t count, std::size_t split, int threads,
    const std::function<void(std::size_t begin, std::size_t end)> &work)
{
    // Clamping keeps begin at or below end: count 10, split 15 gives work(0, 10) then work(10,
    // 10).
    split = std::min(split, count);
    if (threads < 2 || split == 0 || split == count) {
        work(0, split);
        work(split, count);
        return;
    }
    std::exception_ptr failure;
    std::thread second;
    try {
        second = std::thread([&] {
            try {
                work(split, count);
            } catch (...) {
                failure = std::current_exception();
            }
        });
    } catch (const std::system_error &) {
        // The system gave no thread, so both parts run here in order, as with one thread.
        work(0, split);
        work(split, count);
        return;
    }
    try {
        work(0, split);
    } catch (...) {
        // Joining before rethrowing is needed because the thread still uses work and failure by
        // reference, and destroying a joinable std::thread terminates the process.
        second.join();
        throw;
    }
    second.join();
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace wfc
