// SPDX-License-Identifier: MIT
#pragma once

#include "bmpwriter.h"

#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace wfctest {

// Keeps a BMP in memory instead of a file. The reserved bytes start as 0xee, so a byte the
// writer never wrote shows; a write outside the reserved size fails the test and the write.
class MemorySink : public wfc::ByteSink
{
public:
    wfc::Status reserve(std::uint64_t size) override
    {
        bytes.assign(static_cast<std::size_t>(size), 0xee);
        return {};
    }

    wfc::Status writeAt(std::uint64_t offset, const std::uint8_t *data, std::size_t size) override
    {
        if (offset > bytes.size() || size > bytes.size() - offset) {
            ADD_FAILURE() << "write of " << size << " bytes at " << offset << " past the reserved "
                          << bytes.size();
            return { wfc::ExitCode::CannotWrite, "write past the reserved size" };
        }
        std::memcpy(bytes.data() + offset, data, size);
        ++writes;
        return {};
    }

    std::vector<std::uint8_t> bytes;
    int writes = 0;
};

} // namespace wfctest
