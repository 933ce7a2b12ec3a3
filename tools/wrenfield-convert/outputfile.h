// SPDX-License-Identifier: MIT
#pragma once

#include "bmpwriter.h"
#include "status.h"

#include <cstdint>
#include <string>

namespace wfc {

// The BMP path for an input: the same folder and name without its last extension, plus
// ".bmp" (scan.v2.tif gives scan.v2.bmp; a leading dot does not start an extension).
std::string bmpPathFor(const std::string &input);

// A BMP written to a temporary file beside its final name and renamed into place by commit(),
// so the final name only ever shows a complete file. Without commit() the temporary file is
// removed, also when the process is interrupted by SIGINT, SIGTERM, SIGHUP or SIGQUIT.
class OutputFile : public ByteSink
{
public:
    OutputFile() = default;
    ~OutputFile() override;
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;

    // Creates the temporary file for `finalPath`.
    Status create(const std::string &finalPath);
    Status reserve(std::uint64_t size) override;
    Status writeAt(std::uint64_t offset, const std::uint8_t *data, std::size_t size) override;
    // Closes the file and renames it to the final name, replacing any file there.
    Status commit();
    // Removes the temporary file.
    void discard();

private:
    Status failure(const std::string &what, int error) const;

    std::string m_finalPath;
    std::string m_tempPath;
    int m_fd = -1;
};

} // namespace wfc
