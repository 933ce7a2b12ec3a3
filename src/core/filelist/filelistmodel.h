// SPDX-License-Identifier: MIT
#pragma once

#include "core/filelist/filelist.h"

#include <QAbstractListModel>

// The entries of the file list, as a model for the window's list view. Holds the paths
// only; a list of 100,000 entries costs one string each and no widget items.
class FileListModel final : public QAbstractListModel, public FileList
{
    Q_OBJECT

public:
    explicit FileListModel(QObject *parent = nullptr);

    // FileList
    int count() const override { return static_cast<int>(m_entries.size()); }
    QString text(int index) const override;
    void add(const QString &text) override;
    void append(const QStringList &texts) override;
    // A copy that shares the storage until the list changes: O(1), whatever the size.
    QStringList entries() const override { return m_entries; }

    // Replaces the text of entry index (1 to count()).
    void setText(int index, const QString &text);
    // Removes entry index (1 to count()); the ones after it move up by one.
    void remove(int index);
    // Removes every entry.
    void clear();

    // QAbstractListModel
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    // Sets the text of the one column's header.
    void setHeaderText(const QString &text);

private:
    void checkIndex(int index) const;

    QStringList m_entries;
    QString m_header;
};
