/*
 * Serves the stored listings to Qt's views as a flat table, and announces each change of rows so
 * that views and proxies keep in step.
 */
#include "TicketListModel.h"

int TTicketListModel::rowCount(const QModelIndex& parent) const {
    // A valid parent is a cell, and cells have no children.
    return parent.isValid() ? 0 : static_cast<int>(FRows.size());
}

int TTicketListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : TTicketListing::ColumnCount;
}

QVariant TTicketListModel::data(const QModelIndex& index, int role) const {
    // Listing and Cells take the numbers as they come, so an index that is invalid or out of range
    // has to stop here.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid) || role != Qt::DisplayRole) return QVariant();
    return Listing(index.row()).Cells[static_cast<size_t>(index.column())];
}

QVariant TTicketListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    static const QString kHeaders[TTicketListing::ColumnCount] = {
        QStringLiteral("标题"), QStringLiteral("车次"), QStringLiteral("车厢类型"), QStringLiteral("发车日期"),
        QStringLiteral("更新时间")};
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= TTicketListing::ColumnCount)
        return QAbstractTableModel::headerData(section, orientation, role);
    return kHeaders[section];
}

void TTicketListModel::AppendRows(std::vector<TTicketListing>&& rows) {
    // With no rows the last row below would come before the first, a range beginInsertRows does
    // not allow.
    if (rows.empty()) return;
    const int first = rowCount();
    // The last row is inclusive: 10 rows added to 20 are announced as 20 to 29.
    beginInsertRows(QModelIndex(), first, first + static_cast<int>(rows.size()) - 1);
    FRows.reserve(FRows.size() + rows.size());
    std::move(rows.begin(), rows.end(), std::back_inserter(FRows));
    endInsertRows();
}

void TTicketListModel::Clear() {
    if (FRows.empty()) return;
    beginResetModel();
    FRows = std::vector<TTicketListing>();
    endResetModel();
}
