#pragma once

#include "TickData.h"

#include <QAbstractTableModel>

#include <vector>

// The rows of the result list, in the order the site lists them: one per
// listing, each with its five cells and its record. Rows come in bulk.
class TTicketListModel : public QAbstractTableModel {
    Q_OBJECT

public:
    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // Appends rows after those already there, with one insertion.
    void AppendRows(std::vector<TTicketListing>&& rows);
    // Removes every row; each row's record goes with it.
    void Clear();

    const TTicketListing& Listing(int row) const { return FRows[static_cast<size_t>(row)]; }

private:
    std::vector<TTicketListing> FRows;
};
