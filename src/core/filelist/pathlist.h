// SPDX-License-Identifier: MIT
#pragma once

#include "core/filelist/filelist.h"

// A file list without a window: the paths in memory, in order. A batch fills it with the
// same adders the window uses.
class PathList final : public FileList
{
public:
    int count() const override { return static_cast<int>(m_paths.size()); }
    QString text(int index) const override { return m_paths.at(index - 1); }
    void add(const QString &text) override { m_paths.append(text); }
    void append(const QStringList &texts) override { m_paths.append(texts); }
    QStringList entries() const override { return m_paths; }

private:
    QStringList m_paths;
};
