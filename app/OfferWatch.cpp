#include "OfferWatch.h"

#include <algorithm>

TOfferWatch::TOfferWatch(QObject* parent) : QObject(parent) {
    FTimer.setSingleShot(true);
    connect(&FTimer, &QTimer::timeout, this, &TOfferWatch::IntervalPassed);
}

void TOfferWatch::SetWatching(bool On) {
    if (On == FWatching) return;
    FWatching = On;
    FRefreshWanted = false;  // a refresh already running still finishes
    Schedule();
}

void TOfferWatch::SetInterval(std::chrono::milliseconds Interval) {
    if (Interval == FInterval) return;
    FInterval = Interval;
    Schedule();
}

void TOfferWatch::SearchStarted(const QString& Text) {
    FWatchedText = Text;
    FSearchRunning = true;
    FRefreshWanted = false;  // the new search is fresher than any refresh asked for
    Schedule();
}

void TOfferWatch::SearchEnded() {
    FSearchRunning = false;
    FSinceLastEnd.start();
    if (FRefreshWanted) {
        FRefreshWanted = false;
        IntervalPassed();
        return;
    }
    Schedule();
}

void TOfferWatch::RefreshNow() {
    if (FSearchRunning) {
        FRefreshWanted = true;
        return;
    }
    IntervalPassed();
}

std::optional<std::chrono::milliseconds> TOfferWatch::TimeToRefresh() const {
    if (!FTimer.isActive()) return std::nullopt;
    return std::chrono::milliseconds(FTimer.remainingTime());
}

void TOfferWatch::IntervalPassed() {
    FTimer.stop();
    if (!FWatching || FSearchRunning || FWatchedText.isEmpty()) return;
    FSearchRunning = true;
    if (OnRefresh) OnRefresh(FWatchedText);
}

void TOfferWatch::Schedule() {
    if (!FWatching || FSearchRunning || FWatchedText.isEmpty()) {
        FTimer.stop();
        return;
    }
    // Counted from the end of the last search, so switching the watch on, or
    // choosing another interval, does not put the next refresh off.
    const auto since = FSinceLastEnd.isValid() ? std::chrono::milliseconds(FSinceLastEnd.elapsed())
                                               : std::chrono::milliseconds(0);
    FTimer.start(std::max(FInterval - since, std::chrono::milliseconds(0)));
}
