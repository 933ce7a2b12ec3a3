// SPDX-License-Identifier: MIT
#pragma once

#include "core/filelist/filelist.h"

class QTreeWidget;

// The file list as the logic sees it: the entries of the window's list control.
class ListViewFileList final : public FileList
{
public:
    explicit ListViewFileList(QTreeWidget *view)
        : m_view(view)
    { }

    int count() const override;
    QString text(int index) const override;
    void add(const QString &text) override;

private:
    QTreeWidget *m_view;
};
