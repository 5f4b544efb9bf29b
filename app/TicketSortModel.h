#pragma once

#include <QSortFilterProxyModel>
#include <QStringView>

#include <optional>

class TTicketListModel;

// Where a cell holds a date in one of the forms the site writes, a number
// that orders such dates in time; nothing otherwise.
std::optional<qint64> TicketDateKey(QStringView text);

// The result list in the order the user picked by a header: the departure
// date and update time columns go by date where both cells hold one, every
// other column by its text. The order holds while rows arrive.
class TTicketSortModel : public QSortFilterProxyModel {
    Q_OBJECT

public:
    explicit TTicketSortModel(TTicketListModel* rows, QObject* parent = nullptr);

protected:
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

private:
    TTicketListModel* const FRows;
};
