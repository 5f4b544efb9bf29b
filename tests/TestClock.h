#pragma once

// A clock of the test's own for a watch list: it stands still until moved.
#include <chrono>
#include <optional>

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
};
