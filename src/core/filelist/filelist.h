// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// The ordered list of source files, as the window shows it. Entries are numbered from 1.
class FileList
{
public:
    virtual ~FileList() = default;

    // The number of entries.
    virtual int count() const = 0;
    // The text (a full path) of entry index, 1 to count().
    virtual QString text(int index) const = 0;
    // Appends an entry with text at the end.
    virtual void add(const QString &text) = 0;
};

// True when at least one entry's text equals text exactly (case and separators included).
bool FileListContains(const FileList &list, const QString &text);
