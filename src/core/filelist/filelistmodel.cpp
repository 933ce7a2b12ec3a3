// SPDX-License-Identifier: MIT
#include "core/filelist/filelistmodel.h"

#include "core/errors/runtimeerror.h"

FileListModel::FileListModel(QObject *parent)
    : QAbstractListModel(parent)
{ }

// Indices are 1-based, as FileList numbers them, so 0 or anything above count() throws
// RuntimeError 35600 before text, setText or remove touch the storage.
void FileListModel::checkIndex(int index) const
{
    if (index < 1 || index > count())
        throw RuntimeError(35600, QStringLiteral("Index out of bounds"));
}

QString FileListModel::text(int index) const
{
    checkIndex(index);
    return m_entries.at(index - 1);
}

void FileListModel::add(const QString &text)
{
    // A single entry goes through append, so it gets the same one-row insert notification.
    append(QStringList { text });
}

void FileListModel::append(const QStringList &texts)
{
    // An empty batch returns before any insert notification, so views see nothing happen.
    if (texts.isEmpty())
        return;
    const int first = count();
    // Rows are 0-based here: with 3 entries and 2 new texts, rows 3 to 4 are announced before the
    // data grows.
    beginInsertRows(QModelIndex(), first, first + static_cast<int>(texts.size()) - 1);
    m_entries.append(texts);
    endInsertRows();
}

void FileListModel::setText(int index, const QString &text)
{
    checkIndex(index);
    m_entries[index - 1] = text;
    // Entry index maps to row index - 1, and only that row's display text is reported as changed.
    const QModelIndex changed = createIndex(index - 1, 0);
    emit dataChanged(changed, changed, { Qt::DisplayRole });
}

void FileListModel::remove(int index)
{
    checkIndex(index);
    beginRemoveRows(QModelIndex(), index - 1, index - 1);
    m_entries.removeAt(index - 1);
    endRemoveRows();
}

void FileListModel::clear()
{
    if (m_entries.isEmpty())
        return;
    // A reset instead of a row removal: the view drops its rows in one step, not per row.
    beginResetModel();
    m_entries.clear();
    endResetModel();
}

int FileListModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat, so a valid parent has no children.
    return parent.isValid() ? 0 : count();
}

QVariant FileListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_entries.size())
        return {};
    if (role == Qt::DisplayRole)
        return m_entries.at(index.row());
    return {};
}

QVariant FileListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (section == 0 && orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return m_header;
    return {};
}

void FileListModel::setHeaderText(const QString &text)
{
    m_header = text;
    emit headerDataChanged(Qt::Horizontal, 0, 0);
}
