#include "watch/TicketListModel.h"

#include <QColor>
#include <QFont>
#include <unordered_map>

#include "watch/WatchNarrowing.h"

namespace {
constexpr int kDepartDateColumn = 3;
}  // namespace

int TTicketListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(FRows.size());
}

int TTicketListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : TTicketListing::ColumnCount;
}

QVariant TTicketListModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid)) return QVariant();
    switch (role) {
        case Qt::DisplayRole:
            return Listing(index.row()).Cells[static_cast<size_t>(index.column())];
        case Qt::FontRole:
            if (IsNew(index.row())) {
                QFont bold;  // only the weight is set: the rest comes from the list's font
                bold.setBold(true);
                return bold;
            }
            return QVariant();
        case Qt::ForegroundRole:
            if (IsDeparted(index.row())) return QColor(Qt::gray);
            return QVariant();
        case Qt::AccessibleDescriptionRole:
            // Screen readers say the mark where the row starts.
            if (index.column() != 0) return QVariant();
            if (IsDeparted(index.row())) return QStringLiteral("已发车");
            if (IsNew(index.row())) return QStringLiteral("新");
            if (IsReposted(index.row())) return QStringLiteral("重发");
            return QVariant();
        default:
            return QVariant();
    }
}

QVariant TTicketListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    static const QString kHeaders[TTicketListing::ColumnCount] = {
        QStringLiteral("标题"), QStringLiteral("车次"), QStringLiteral("车厢类型"),
        QStringLiteral("发车日期"), QStringLiteral("更新时间")};
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= TTicketListing::ColumnCount)
        return QAbstractTableModel::headerData(section, orientation, role);
    return kHeaders[section];
}

void TTicketListModel::AppendRows(std::vector<TTicketListing>&& rows) {
    if (rows.empty()) return;
    const int first = rowCount();
    beginInsertRows(QModelIndex(), first, first + static_cast<int>(rows.size()) - 1);
    FRows.reserve(FRows.size() + rows.size());
    for (TTicketListing& listing : rows) FRows.push_back({std::move(listing), TMark::None});
    endInsertRows();
}

void TTicketListModel::Clear() {
    FShown = std::unordered_set<std::string>();
    if (FRows.empty()) return;
    beginResetModel();
    FRows = std::vector<TRow>();
    endResetModel();
}

bool TTicketListModel::IsDeparted(int row) const {
    const QString& cell = Listing(row).Cells[kDepartDateColumn];
    // The cell may hold a time of day too: only its date counts.
    const std::optional<QDate> day = ReadDepartureDate(QStringView(cell).left(cell.indexOf(u' ')));
    return day && *day < FToday();
}

int TTicketListModel::RowOf(const std::string& url) const {
    for (size_t row = 0; row < FRows.size(); ++row)
        if (FRows[row].Listing.Data.Url == url) return static_cast<int>(row);
    return -1;
}

void TTicketListModel::MarkShown(const std::vector<std::string>& Urls) {
    FShown.insert(Urls.begin(), Urls.end());
}

std::vector<int> TTicketListModel::BringInLine(std::vector<TTicketListing>&& Page,
                                               const std::unordered_set<std::string>& Reposted) {
    // A page may list the same address more than once: the n-th row with an
    // address stands for the n-th listing with it on the page.
    std::unordered_map<std::string, std::vector<int>> rowsByUrl;
    for (size_t row = 0; row < FRows.size(); ++row) {
        FShown.insert(FRows[row].Listing.Data.Url);
        rowsByUrl[FRows[row].Listing.Data.Url].push_back(static_cast<int>(row));
    }
    std::unordered_map<std::string, size_t> used;
    std::vector<int> matched(Page.size(), -1);  // the row each page listing already has
    std::vector<bool> kept(FRows.size(), false);
    for (size_t at = 0; at < Page.size(); ++at) {
        const std::string& url = Page[at].Data.Url;
        const auto rows = rowsByUrl.find(url);
        size_t& n = used[url];
        if (rows != rowsByUrl.end() && n < rows->second.size()) {
            matched[at] = rows->second[n];
            kept[static_cast<size_t>(matched[at])] = true;
        }
        ++n;
    }

    // The rows kept, numbered as they stand once the others have left.
    std::vector<int> keptRow(FRows.size(), -1);
    int next = 0;
    for (size_t row = 0; row < FRows.size(); ++row)
        if (kept[row]) keptRow[row] = next++;
    RemoveRowsNotKept(kept);

    // The kept rows in the page's order.
    std::vector<int> order;
    order.reserve(static_cast<size_t>(next));
    for (int row : matched)
        if (row >= 0) order.push_back(keptRow[static_cast<size_t>(row)]);
    ReorderRows(order);

    // The kept rows take their new cells now, before anything comes in, and
    // the views hear of it at once: a sorted view places the rows inserted
    // next against the cells they will show, never against stale ones.
    int firstChanged = -1;
    int lastChanged = -1;
    int place = 0;
    for (size_t at = 0; at < Page.size(); ++at) {
        if (matched[at] < 0) continue;
        TRow& row = FRows[static_cast<size_t>(place)];
        if (row.Mark != TMark::None || row.Listing.Cells != Page[at].Cells) {
            row.Mark = TMark::None;
            row.Listing.Cells = std::move(Page[at].Cells);
            if (firstChanged < 0) firstChanged = place;
            lastChanged = place;
        }
        ++place;
    }
    if (firstChanged >= 0)
        emit dataChanged(
            index(firstChanged, 0), index(lastChanged, TTicketListing::ColumnCount - 1),
            {Qt::DisplayRole, Qt::FontRole, Qt::ForegroundRole, Qt::AccessibleDescriptionRole});

    // Then the page's other listings come in where it has them, a run of
    // them with each insertion; every kept row already stands where the
    // page puts it once the listings before it are in.
    std::vector<int> fresh;
    for (size_t at = 0; at < Page.size();) {
        if (matched[at] >= 0) {
            ++at;
            continue;
        }
        size_t end = at;
        while (end < Page.size() && matched[end] < 0) ++end;
        beginInsertRows(QModelIndex(), static_cast<int>(at), static_cast<int>(end) - 1);
        std::vector<TRow> run;
        run.reserve(end - at);
        for (size_t i = at; i < end; ++i) {
            TMark mark = TMark::None;
            if (FShown.insert(Page[i].Data.Url).second)
                mark = Reposted.count(Page[i].Data.Url) ? TMark::Reposted : TMark::New;
            if (mark == TMark::New) fresh.push_back(static_cast<int>(i));
            run.push_back({std::move(Page[i]), mark});
        }
        FRows.insert(FRows.begin() + static_cast<std::ptrdiff_t>(at),
                     std::make_move_iterator(run.begin()), std::make_move_iterator(run.end()));
        endInsertRows();
        at = end;
    }
    return fresh;
}

void TTicketListModel::RemoveRowsNotKept(const std::vector<bool>& kept) {
    // From the end, a run of rows at a time, so the numbers ahead hold.
    for (int end = static_cast<int>(FRows.size()); end > 0;) {
        if (kept[static_cast<size_t>(end - 1)]) {
            --end;
            continue;
        }
        int first = end - 1;
        while (first > 0 && !kept[static_cast<size_t>(first - 1)]) --first;
        beginRemoveRows(QModelIndex(), first, end - 1);
        FRows.erase(FRows.begin() + first, FRows.begin() + end);
        endRemoveRows();
        end = first;
    }
}

void TTicketListModel::ReorderRows(const std::vector<int>& order) {
    // order[i] is the row that goes to place i.
    bool same = true;
    for (size_t i = 0; i < order.size() && same; ++i) same = order[i] == static_cast<int>(i);
    if (same) return;
    emit layoutAboutToBeChanged();
    std::vector<int> placeOf(order.size());
    std::vector<TRow> reordered;
    reordered.reserve(FRows.size());
    for (size_t i = 0; i < order.size(); ++i) {
        placeOf[static_cast<size_t>(order[i])] = static_cast<int>(i);
        reordered.push_back(std::move(FRows[static_cast<size_t>(order[i])]));
    }
    FRows = std::move(reordered);
    // The views' selection and current row follow their listings.
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& at : before)
        after << index(placeOf[static_cast<size_t>(at.row())], at.column());
    changePersistentIndexList(before, after);
    emit layoutChanged();
}
