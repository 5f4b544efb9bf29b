#pragma once

#include <QSortFilterProxyModel>
#include <QStringView>
#include <optional>

#include "watch/TicketDateKeys.h"
#include "watch/TicketFilter.h"
#include "watch/WatchNarrowing.h"

class TTicketListModel;

// The result list in the order the user picked by a header: the departure
// date and update time columns go by date where both cells hold one, every
// other column by its text. The order holds while rows arrive. Only the rows
// that pass the filter words, are of a train type let through and leave
// within the date window show (a row whose departure date cannot be read is
// not left out by the window).
class TTicketSortModel : public QSortFilterProxyModel {
    Q_OBJECT

public:
    explicit TTicketSortModel(TTicketListModel* rows, QObject* parent = nullptr);

    // Shows only the rows every word of text occurs in (see TTicketFilter).
    void SetFilterText(QStringView text);
    // Shows only the rows of trains of these types (TrainType bits).
    void SetTrainTypes(int types);
    int TrainTypesShown() const { return FTypes; }
    // Shows only the rows that leave within the window.
    void SetDateWindow(const TDateWindow& window);
    TDateWindow DateWindow() const { return FWindow; }
    bool IsFiltering() const {
        return FFilter.IsActive() || FTypes != TrainType::All || !FWindow.IsOpen();
    }
    // Whether the row of the list (numbered as there) passes the filter words,
    // the types and the dates.
    bool Passes(int sourceRow) const { return filterAcceptsRow(sourceRow, QModelIndex()); }

protected:
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    TTicketListModel* const FRows;
    TTicketFilter FFilter;
    int FTypes = TrainType::All;
    TDateWindow FWindow;
    TTicketDateKeys FDateKeys[2];  // departure date, update time
};
