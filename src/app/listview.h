// SPDX-License-Identifier: MIT
#pragma once

#include <QTreeView>

class QMimeData;

// What the file list's control reports to the window: its mouse, key and drop events, in the
// order the window's event procedures expect them.
class ListViewEvents
{
public:
    virtual ~ListViewEvents() = default;

    // A button went down, moved or came up over the list (position in the list's own
    // coordinates).
    virtual void listMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, QPoint position) = 0;
    virtual void listMouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers shift, QPoint position) = 0;
    virtual void listMouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, QPoint position) = 0;
    // An entry was clicked (after the press has selected it); row from 0.
    virtual void listItemClick(int row) = 0;
    // A key went down. Returns true when the list must not handle it any further.
    virtual bool listKeyDown(int key, Qt::KeyboardModifiers shift) = 0;
    // A double-click anywhere on the list.
    virtual void listDblClick() = 0;
    // Something is dragged onto the list: true when it may be dropped (asked once per drag).
    virtual bool listDragOver(const QMimeData &dragData) = 0;
    // Something was dropped on the list.
    virtual void listDragDrop(const QMimeData &dragData) = 0;
};

// The file list's control: a one-column list with a header whose divider the user drags to
// widen the column. It does no dragging, drop handling or editing of its own; it hands those
// events to the window.
class ListView final : public QTreeView
{
    Q_OBJECT

public:
    explicit ListView(QWidget *parent = nullptr);

    void setEvents(ListViewEvents *events) { m_events = events; }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    ListViewEvents *m_events = nullptr;
    // The window's answer for the drag over the list now.
    bool m_dragAccepted = false;
};
