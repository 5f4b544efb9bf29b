#pragma once

#include <QSortFilterProxyModel>
#include <QStringView>
#include <optional>

#include "watch/TicketDateKeys.h"
#include "watch/TicketFilter.h"

class TTicketListModel;

// The result list in the order the user picked by a header: the departure
// date and update time columns go by date where both cells hold one, every
// other column by its text. The order holds while rows arrive. Only the rows
// that pass the filter words show.
class TTicketSortModel : public QSortFilterProxyModel {
    Q_OBJECT

public:
    explicit TTicketSortModel(TTicketListModel* rows, QObject* parent = nullptr);

    // Shows only the rows every word of text occurs in (see TTicketFilter).
    void SetFilterText(QStringView text);
    bool IsFiltering() const { return FFilter.IsActive(); }
    // Whether the row of the list (numbered as there) passes the filter words.
    bool Passes(int sourceRow) const { return filterAcceptsRow(sourceRow, QModelIndex()); }

protected:
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    TTicketListModel* const FRows;
    TTicketFilter FFilter;
    TTicketDateKeys FDateKeys[2];  // departure date, update time
};
