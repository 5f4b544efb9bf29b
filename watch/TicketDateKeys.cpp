/*
 * Parses date cells into seconds that sort in time order, and remembers the answer for each row.
 * TicketDateKey moves one position through the text from left to right with number and take, and
 * gives up at the first mismatch. TTicketDateKeys calls it the first time a row is asked for and
 * answers from its cache until Forget.
 */
#include "watch/TicketDateKeys.h"

#include <QDate>
#include <limits>

namespace {

// Keys of real dates are positive: days since 4713 BC, in seconds.
constexpr qint64 kNotRead = std::numeric_limits<qint64>::min();
// Marks a cell already read that holds no date, so it is not parsed again at every comparison.
constexpr qint64 kNoDate = kNotRead + 1;

// Reads a number of minDigits to maxDigits digits at text[at], moving at on.
std::optional<int> number(QStringView text, qsizetype& at, int minDigits, int maxDigits) {
    int value = 0;
    int digits = 0;
    while (digits < maxDigits && at < text.size() && text[at] >= u'0' && text[at] <= u'9') {
        value = value * 10 + (text[at].unicode() - u'0');
        ++at;
        ++digits;
    }
    // Digits past maxDigits are left in place: "123" read with a maximum of 2 gives 12, and the
    // caller's next check meets the "3".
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
    // Applies to month, day and hour alike: "2026/1/8 7:05" is read, "2026-1-8" is not.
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
        // Only the dash form may have seconds; after slashes a further ":09" stays unread and
        // fails the end check.
        if (separator == u'-' && take(text, at, u':')) second = number(text, at, 2, 2);
        if (!second || *second > 59 || at != text.size()) return std::nullopt;
        seconds = *hour * 3600 + *minute * 60 + *second;
    }
    // A date without a time sorts as midnight; 07:05:09 adds 25509 seconds to its day.
    return QDate(*year, *month, *day).toJulianDay() * 86400 + seconds;
}

std::optional<qint64> TTicketDateKeys::At(int row, QStringView cell) const {
    const auto at = static_cast<size_t>(row);
    // Grown before the reference below is taken, as resizing may move the keys. The row must not
    // be negative: the cast would make it huge.
    if (at >= FKeys.size()) FKeys.resize(at + 1, kNotRead);
    qint64& key = FKeys[at];
    if (key == kNotRead) key = TicketDateKey(cell).value_or(kNoDate);
    if (key == kNoDate) return std::nullopt;
    return key;
}

void TTicketDateKeys::Forget() {
    // Assigning a fresh vector also gives the memory back, which clear() would keep.
    FKeys = std::vector<qint64>();
}
