#pragma once

#include <QAbstractTableModel>
#include <QDate>
#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

#include "search/TicketListing.h"

// The rows of the result list, in the order the site lists them: one per
// listing, each with its five cells and its record. Rows come in bulk. While
// the search is watched, a fresh page of it is brought in line with the rows,
// and rows of listings not shown before read as new (bold, and "新" as their
// title's accessible description). Rows whose train left before today read
// as departed: greyed, and "已发车" to screen readers.
class TTicketListModel : public QAbstractTableModel {
    Q_OBJECT

public:
    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    // Appends rows after those already there, with one insertion.
    void AppendRows(std::vector<TTicketListing>&& rows);
    // Removes every row; each row's record goes with it. What has been shown is forgotten.
    void Clear();

    // Makes the rows those of Page, in its order: rows whose listing is no
    // longer on it leave, the others take its cells and lose the new mark, and
    // listings not shown since the last Clear() come in marked new. A listing
    // is known by its address. Rows are removed, reordered and inserted, never
    // reset, so views keep their selection, scroll and sort. Returns the rows
    // marked new, in page order.
    // A listing whose address is in Reposted comes in marked re-posted
    // instead: not bold, not returned, "重发" to screen readers.
    std::vector<int> BringInLine(std::vector<TTicketListing>&& Page,
                                 const std::unordered_set<std::string>& Reposted = {});
    // Addresses shown before (in an earlier run, say): not new when they come.
    void MarkShown(const std::vector<std::string>& Urls);

    // Today's date, as the local clock has it; tests set their own.
    using TToday = std::function<QDate()>;
    void SetToday(TToday Today) { FToday = std::move(Today); }
    // The listing's departure date is before today.
    bool IsDeparted(int row) const;

    const TTicketListing& Listing(int row) const { return FRows[static_cast<size_t>(row)].Listing; }
    bool IsNew(int row) const { return FRows[static_cast<size_t>(row)].Mark == TMark::New; }
    bool IsReposted(int row) const {
        return FRows[static_cast<size_t>(row)].Mark == TMark::Reposted;
    }
    // The first row whose listing has this address; -1 when none has.
    int RowOf(const std::string& url) const;

private:
    enum class TMark { None, New, Reposted };
    struct TRow {
        TTicketListing Listing;
        TMark Mark = TMark::None;
    };
    void RemoveRowsNotKept(const std::vector<bool>& kept);
    void ReorderRows(const std::vector<int>& order);

    std::vector<TRow> FRows;
    TToday FToday = [] { return QDate::currentDate(); };
    // Addresses of the listings shown since the last Clear(), as of the last
    // BringInLine: a listing that left and comes back is not new.
    std::unordered_set<std::string> FShown;
};
