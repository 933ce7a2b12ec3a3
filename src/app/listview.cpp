// SPDX-License-Identifier: MIT
#include "listview.h"

#include <QDropEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>

namespace {

// Files are always taken as a copy: a drop that the source reads as a move could make a file
// manager delete the user's files once we have listed them.
void acceptAsCopy(QDropEvent *event)
{
    if (event->possibleActions() & Qt::CopyAction)
        event->setDropAction(Qt::CopyAction);
    else if (event->possibleActions() & Qt::LinkAction)
        event->setDropAction(Qt::LinkAction);
    else
        event->setDropAction(event->proposedAction());
    event->accept();
}

} // namespace

ListView::ListView(QWidget *parent)
    : QTreeView(parent)
{
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true); // keeps a list of 100,000 entries as quick as a short one
    // The entry draws its own focus frame (not the row for it), so the window's style knows
    // the frame is the list's.
    setAllColumnsShowFocus(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setDragEnabled(false);
    setDragDropMode(QAbstractItemView::NoDragDrop);
    // Entries move one place per entry passed, and the window scrolls by one entry at the
    // edges; the view's own timed scrolling during a held button would move them further.
    setAutoScroll(false);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    header()->setStretchLastSection(false);
    header()->setSectionsMovable(false);
}

void ListView::mousePressEvent(QMouseEvent *event)
{
    if (m_events)
        m_events->listMouseDown(event->button(), event->modifiers(), event->position().toPoint());
    QTreeView::mousePressEvent(event);
    const QModelIndex index = indexAt(event->position().toPoint());
    if (m_events && index.isValid())
        m_events->listItemClick(index.row());
}

void ListView::mouseMoveEvent(QMouseEvent *event)
{
    if (m_events)
        m_events->listMouseMove(event->buttons(), event->modifiers(), event->position().toPoint());
    // With a button held the view would drag its selection along; the window moves entries
    // itself.
    if (event->buttons() == Qt::NoButton)
        QTreeView::mouseMoveEvent(event);
}

void ListView::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_events)
        m_events->listMouseUp(event->button(), event->modifiers(), event->position().toPoint());
    QTreeView::mouseReleaseEvent(event);
}

void ListView::mouseDoubleClickEvent(QMouseEvent *event)
{
    event->accept();
    if (m_events)
        m_events->listDblClick();
}

void ListView::keyPressEvent(QKeyEvent *event)
{
    if (m_events && m_events->listKeyDown(event->key(), event->modifiers())) {
        event->accept();
        return;
    }
    QTreeView::keyPressEvent(event);
}

void ListView::dragEnterEvent(QDragEnterEvent *event)
{
    // Asked once per drag: a drag of many thousands of files would otherwise have its list
    // read again at every move of the pointer.
    m_dragAccepted = m_events && m_events->listDragOver(*event->mimeData());
    if (m_dragAccepted)
        acceptAsCopy(event);
    else
        event->ignore();
}

void ListView::dragMoveEvent(QDragMoveEvent *event)
{
    if (m_dragAccepted)
        acceptAsCopy(event);
    else
        event->ignore();
}

void ListView::dragLeaveEvent(QDragLeaveEvent *event)
{
    m_dragAccepted = false;
    event->accept();
}

void ListView::dropEvent(QDropEvent *event)
{
    if (!m_dragAccepted) {
        event->ignore();
        return;
    }
    m_dragAccepted = false;
    acceptAsCopy(event);
    m_events->listDragDrop(*event->mimeData());
}
