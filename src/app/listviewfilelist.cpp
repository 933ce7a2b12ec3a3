// SPDX-License-Identifier: MIT
#include "listviewfilelist.h"

#include "core/errors/runtimeerror.h"

#include <QTreeWidget>

int ListViewFileList::count() const
{
    return m_view->topLevelItemCount();
}

QString ListViewFileList::text(int index) const
{
    // index counts from 1, so entry 1 is topLevelItem(0); index 0 or anything above count() gets a
    // null item and raises error 35600.
    const QTreeWidgetItem *item = m_view->topLevelItem(index - 1);
    if (!item)
        throw RuntimeError(35600, QStringLiteral("Index out of bounds"));
    return item->text(0);
}

void ListViewFileList::add(const QString &text)
{
    // Constructing the item with the view as its parent appends it as the last top-level entry.
    auto *item = new QTreeWidgetItem(m_view);
    item->setText(0, text);
}
