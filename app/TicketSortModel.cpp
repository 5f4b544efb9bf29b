#include "TicketSortModel.h"

#include "TicketListModel.h"

#include <QDate>

namespace {

constexpr int kDepartDateColumn = 3;
constexpr int kUpdateTimeColumn = 4;

// Reads a number of minDigits to maxDigits digits at text[at], moving at on.
std::optional<int> number(QStringView text, qsizetype& at, int minDigits, int maxDigits) {
    int value = 0;
    int digits = 0;
    while (digits < maxDigits && at < text.size() && text[at] >= u'0' && text[at] <= u'9') {
        value = value * 10 + (text[at].unicode() - u'0');
        ++at;
        ++digits;
    }
    if (digits < minDigits) return std::nullopt;
    return value;
}

bool take(QStringView text, qsizetype& at, char16_t ch) {
    if (at >= text.size() || text[at] != ch) return false;
    ++at;
    return true;
}

}  // namespace

std::optional<qint64> TicketDateKey(QStringView text) {
    // The forms: 2026-12-08, 2026-12-08 07:05, 2026-12-08 07:05:09, 2026/12/8
    // and 2026/12/8 7:05, with blanks around them.
    text = text.trimmed();
    qsizetype at = 0;
    const std::optional<int> year = number(text, at, 4, 4);
    if (!year || at >= text.size() || (text[at] != u'-' && text[at] != u'/')) return std::nullopt;
    const char16_t separator = text[at].unicode();
    const int shortest = separator == u'-' ? 2 : 1;  // "MM" against "M"
    ++at;
    const std::optional<int> month = number(text, at, shortest, 2);
    if (!month || !take(text, at, separator)) return std::nullopt;
    const std::optional<int> day = number(text, at, shortest, 2);
    if (!day || !QDate::isValid(*year, *month, *day)) return std::nullopt;
    qint64 seconds = 0;
    if (at < text.size()) {
        if (!take(text, at, u' ')) return std::nullopt;
        const std::optional<int> hour = number(text, at, shortest, 2);
        if (!hour || *hour > 23 || !take(text, at, u':')) return std::nullopt;
        const std::optional<int> minute = number(text, at, 2, 2);
        if (!minute || *minute > 59) return std::nullopt;
        std::optional<int> second = 0;
        if (separator == u'-' && take(text, at, u':')) second = number(text, at, 2, 2);
        if (!second || *second > 59 || at != text.size()) return std::nullopt;
        seconds = *hour * 3600 + *minute * 60 + *second;
    }
    return QDate(*year, *month, *day).toJulianDay() * 86400 + seconds;
}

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
    connect(rows, &QAbstractItemModel::rowsInserted, this, [rows, forget](const QModelIndex&, int, int last) {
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

bool TTicketSortModel::filterAcceptsRow(int sourceRow, const QModelIndex&) const {
    return FFilter.Accepts(sourceRow, FRows->Listing(sourceRow));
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
