#include "watch/TicketSortModel.h"

#include "watch/TicketListModel.h"

namespace {

constexpr int kDepartDateColumn = 3;
constexpr int kUpdateTimeColumn = 4;

}  // namespace

TTicketSortModel::TTicketSortModel(TTicketListModel* rows, QObject* parent)
    : QSortFilterProxyModel(parent), FRows(rows) {
    // What was read from the rows is kept by row number: it goes whenever
    // rows move, leave, come in other than at the end (a refresh of a watched
    // search) or change their text. These are connected before the proxy's
    // own handlers, so no sort or filter after a change reads what was kept
    // for another row.
    const auto forget = [this] {
        FFilter.Forget();
        for (TTicketDateKeys& keys : FDateKeys) keys.Forget();
    };
    connect(rows, &QAbstractItemModel::modelAboutToBeReset, this, forget);
    connect(rows, &QAbstractItemModel::rowsRemoved, this, forget);
    connect(rows, &QAbstractItemModel::layoutChanged, this, forget);
    connect(rows, &QAbstractItemModel::rowsInserted, this,
            [rows, forget](const QModelIndex&, int, int last) {
                if (last + 1 < rows->rowCount()) forget();
            });
    connect(rows, &QAbstractItemModel::dataChanged, this,
            [forget](const QModelIndex&, const QModelIndex&, const QList<int>& roles) {
                if (roles.isEmpty() || roles.contains(Qt::DisplayRole)) forget();
            });
    setSourceModel(rows);
}

void TTicketSortModel::SetFilterText(QStringView text) {
    // One layout change for the whole list, however scattered the rows that
    // come and go: a selected row that stays keeps its selection.
    if (FFilter.SetText(text)) invalidate();
}

void TTicketSortModel::SetTrainTypes(int types) {
    if (types == FTypes) return;
    FTypes = types;
    invalidate();
}

void TTicketSortModel::SetDateWindow(const TDateWindow& window) {
    if (window == FWindow) return;
    FWindow = window;
    invalidate();
}

bool TTicketSortModel::filterAcceptsRow(int sourceRow, const QModelIndex&) const {
    const TTicketListing& listing = FRows->Listing(sourceRow);
    if (FTypes != TrainType::All && !(TrainTypeOf(listing.Cells[1]) & FTypes)) return false;
    if (!FWindow.IsOpen()) {
        const std::optional<qint64> key =
            FDateKeys[0].At(sourceRow, listing.Cells[kDepartDateColumn]);
        if (key && !FWindow.Contains(QDate::fromJulianDay(*key / 86400))) return false;
    }
    return FFilter.Accepts(sourceRow, listing);
}

bool TTicketSortModel::lessThan(const QModelIndex& left, const QModelIndex& right) const {
    // Straight from the rows: no variants made for each of the many
    // comparisons a sort of thousands of rows takes.
    const int column = left.column();
    const QString& mine = FRows->Listing(left.row()).Cells[static_cast<size_t>(column)];
    const QString& theirs = FRows->Listing(right.row()).Cells[static_cast<size_t>(column)];
    if (column == kDepartDateColumn || column == kUpdateTimeColumn) {
        const TTicketDateKeys& keys = FDateKeys[column == kDepartDateColumn ? 0 : 1];
        const std::optional<qint64> mineKey = keys.At(left.row(), mine);
        const std::optional<qint64> theirKey = keys.At(right.row(), theirs);
        if (mineKey && theirKey) return *mineKey < *theirKey;
    }
    return mine < theirs;
}
