// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <vector>

namespace wfctest {

// A fresh temporary folder, removed with everything in it when the object goes away.
class ScratchDir
{
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir &) = delete;
    ScratchDir &operator=(const ScratchDir &) = delete;

    // The folder's path, without a trailing slash.
    const std::string &path() const { return m_path; }
    // path() + "/" + name.
    std::string file(const std::string &name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

// The names in a folder, sorted, without "." and "..".
std::vector<std::string> listFolder(const std::string &path);
// The whole content of a file (empty when it cannot be read).
std::string readFile(const std::string &path);
// Writes `bytes` to a file; false on failure.
bool writeFile(const std::string &path, const std::string &bytes);

} // namespace wfctest
