#pragma once

#include <QTreeWidgetItem>

#include <memory>
#include <string>

// The record each result row carries: the address of the listing's own page,
// as code page 936 text.
struct TTickData {
    std::string Url;
};

// A result row of the list; it owns its record, which goes when the row goes.
class TTicketItem : public QTreeWidgetItem {
public:
    static constexpr int ItemType = QTreeWidgetItem::UserType + 1;

    TTicketItem() : QTreeWidgetItem(ItemType) {}

    // Sorting: the departure date and update time columns go by date where
    // both cells hold one, every other column by its text.
    bool operator<(const QTreeWidgetItem& other) const override;

    std::unique_ptr<TTickData> Data;
};

// The record of a row, or nullptr for a row that has none.
inline TTickData* TickDataOf(QTreeWidgetItem* row) {
    if (row == nullptr || row->type() != TTicketItem::ItemType) return nullptr;
    return static_cast<TTicketItem*>(row)->Data.get();
}
