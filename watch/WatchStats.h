#pragma once

#include <QDateTime>
#include <QString>
#include <array>
#include <optional>
#include <vector>

#include "watch/StoredOffer.h"

// When a watch's offers come and how long they stay listed, from what the
// store holds of it: the figures of its pictures and of --stats.
struct TWatchStats {
    // How far back the figures look.
    static constexpr int MostDays = 30;
    // Below this many new offers the pictures say too little to be shown.
    static constexpr int FewestOffers = 10;

    // Offers the store holds for the watch at all, in any time.
    int Held = 0;
    // New offers first seen within the last Days days (a re-post counts once;
    // what the watch's first refresh found was there before and is not new).
    int Offers = 0;
    // The days the figures cover: the calendar days since the watch's first
    // refresh, today's included, at most MostDays.
    int Days = 0;
    int IntervalMinutes = 0;
    // By the local hour and weekday (Monday first) of their first sighting.
    std::array<int, 24> NewByHour{};
    std::array<int, 7> NewByWeekday{};
    // How long each of those offers that went was listed, first seen to gone,
    // in minutes, shortest first; the ones still listed are not in it.
    std::vector<double> ListedMinutes;
    std::optional<double> ListedMinutesMedian;
};

// The figures for History (every offer the store holds for one watch) at
// Now, refreshed every IntervalMinutes. Pure: the clock is given.
TWatchStats ComputeWatchStats(const std::vector<TStoredOffer>& History, const QDateTime& Now,
                              int IntervalMinutes);

// The bins of the picture of how long offers stayed listed.
struct TListedBin {
    double UpToMinutes;  // this bin holds durations up to it; the last, every longer one
    const char* Label;   // under its bar
    const char* Spoken;  // to a screen reader
};
const std::vector<TListedBin>& ListedBins();
std::vector<int> CountListedBins(const std::vector<double>& ListedMinutes);

// The hours most offers come in, as runs of whole hours ("7–9点"), at most
// two, in the order of the clock; empty when no hour stands out.
QStringList BusyHours(const std::array<int, 24>& NewByHour);

// The figures in one sentence, and how exact they are.
QString WatchStatsSentence(const TWatchStats& Stats);
