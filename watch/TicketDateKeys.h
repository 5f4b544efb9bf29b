#pragma once

#include <QStringView>
#include <QtGlobal>
#include <optional>
#include <vector>

// Where a cell holds a date in one of the forms the site writes, a number
// that orders such dates in time; nothing otherwise.
std::optional<qint64> TicketDateKey(QStringView text);

// The dates in one column of the result list, as TicketDateKey reads them,
// read once per row: sorting thousands of rows compares each row many times,
// and every change of the filter sorts the list again.
class TTicketDateKeys {
public:
    // The key of the cell at row. Rows are numbered as in their list, which
    // keeps its numbering until Forget().
    std::optional<qint64> At(int row, QStringView cell) const;
    // The rows were emptied or numbered anew.
    void Forget();

private:
    mutable std::vector<qint64> FKeys;
};
