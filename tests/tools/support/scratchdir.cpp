// SPDX-License-Identifier: MIT
#include "scratchdir.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace wfctest {

ScratchDir::ScratchDir()
{
    // TMPDIR is used only when it is set and non-empty; otherwise the folder goes under /tmp.
    const char *base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/wfc-test-XXXXXX";
    // mkdtemp replaces the six X's in place and creates the folder with owner-only rights, so the
    // same string then holds the final path.
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("cannot create a temporary folder");
    m_path = pattern;
}

ScratchDir::~ScratchDir()
{
    // Every filesystem call below takes this error code, so nothing throws out of the destructor;
    // failures go unreported.
    std::error_code ignored;
    // A test may have made a folder read-only; give the owner back its rights first.
    for (auto it = std::filesystem::recursive_directory_iterator(m_path, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
        // Rights are added before the iterator steps further, so it can then descend into a folder
        // whose rights were taken away, and remove_all can delete what it holds.
        if (it->is_directory(ignored))
            std::filesystem::permissions(
                it->path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
    }
    std::filesystem::remove_all(m_path, ignored);
}

std::vector<std::string> listFolder(const std::string &path)
{
    std::vector<std::string> names;
    std::error_code ignored;
    // A missing or unreadable folder yields an empty list, because the error code swallows the
    // failure.
    for (const auto &entry : std::filesystem::directory_iterator(path, ignored))
        names.push_back(entry.path().filename().string());
    // Directory order depends on the filesystem, so the names are sorted to give a fixed order.
    std::sort(names.begin(), names.end());
    return names;
}

std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool writeFile(const std::string &path, const std::string &bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Reports whether both the open and the write succeeded.
    return static_cast<bool>(out);
}

} // namespace wfctest
