// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>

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
    // Appends entries at the end, in order, in one step (one repaint for any number).
    virtual void append(const QStringList &texts)
    {
        for (const QString &text : texts)
            add(text);
    }
    // Every entry's text, in display order, as the list stands now.
    virtual QStringList entries() const
    {
        QStringList result;
        result.reserve(count());
        for (int i = 1; i <= count(); ++i)
            result.append(text(i));
        return result;
    }
};

// True when at least one entry's text equals text exactly (case and separators included).
bool FileListContains(const FileList &list, const QString &text);
