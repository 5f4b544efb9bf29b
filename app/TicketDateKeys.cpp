/*
 * Remembers each row's date key, so that a sort parses a cell once rather than at each comparison.
 */
#include "TicketDateKeys.h"

#include "TicketSortModel.h"

#include <limits>

namespace {
// Keys of real dates are positive: days since 4713 BC, in seconds.
constexpr qint64 kNotRead = std::numeric_limits<qint64>::min();
// Differs from kNotRead, so a cell without a date is not parsed again.
constexpr qint64 kNoDate = kNotRead + 1;
}  // namespace

std::optional<qint64> TTicketDateKeys::At(int row, QStringView cell) const {
    const auto at = static_cast<size_t>(row);
    if (at >= FKeys.size()) FKeys.resize(at + 1, kNotRead);
    qint64& key = FKeys[at];
    if (key == kNotRead) key = TicketDateKey(cell).value_or(kNoDate);
    if (key == kNoDate) return std::nullopt;
    return key;
}

void TTicketDateKeys::Forget() {
    // Unlike clear(), this gives up the memory too.
    FKeys = std::vector<qint64>();
}
