#pragma once

// A clock of the test's own for a watch list: it stands still until moved.
// The local time of day goes with it, for the quiet hours.
#include <QDateTime>
#include <chrono>
#include <optional>

#include "alerts/QuietHours.h"
#include "watch/WatchList.h"

// Whether a refresh is due in about Expected: the list moves each refresh by
// up to a tenth of its interval either way.
inline bool DueAbout(std::optional<std::chrono::milliseconds> due,
                     std::chrono::milliseconds expected, std::chrono::milliseconds interval) {
    return due && *due >= expected - interval / 10 && *due <= expected + interval / 10;
}

struct TTestClock {
    std::chrono::steady_clock::time_point Now = std::chrono::steady_clock::now();
    void UseFor(TWatchList& watches) {
        watches.SetClock([this] { return Now; });
    }
    // Moves on to the next refresh the list has planned and lets it start;
    // false when none is planned.
    bool RefreshOnTime(TWatchList& watches) {
        const auto due = watches.TimeToRefresh();
        if (!due) return false;
        Now += *due;
        watches.RefreshDue();
        return true;
    }

    // The local time at Now: it stood at WallStart when Now was Start.
    QDateTime WallStart = QDateTime(QDate(2026, 12, 10), QTime(22, 0));
    std::chrono::steady_clock::time_point Start = Now;
    QDateTime Wall() const {
        return WallStart.addMSecs(
            std::chrono::duration_cast<std::chrono::milliseconds>(Now - Start).count());
    }
    void UseFor(TQuietHours& quiet) {
        quiet.SetClock([this] { return Wall(); });
    }
    // Moves on to the next At, local time of day (a day on at most; not at all when it is At).
    void MoveTo(const QTime& At) {
        QDateTime next(Wall().date(), At);
        if (next < Wall()) next = next.addDays(1);
        Now += std::chrono::milliseconds(Wall().msecsTo(next));
    }
};
