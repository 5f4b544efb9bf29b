#include "WatchList.h"

#include "TicketSearch.h"

#include <algorithm>

using std::chrono::milliseconds;
using std::chrono::steady_clock;

TWatchList::TWatchList(QObject* parent) : QObject(parent), FClock([] { return steady_clock::now(); }) {
    FTimer.setSingleShot(true);
    connect(&FTimer, &QTimer::timeout, this, &TWatchList::RefreshDue);
}

TWatchList::~TWatchList() = default;

bool TWatchList::Add(TTicketSearch* Session) {
    if (Count() >= MaxWatches) return false;
    Session->setParent(this);
    FWatches.push_back(Session);
    // The end of a refresh may end the round.
    connect(Session, &TTicketSearch::Ended, this, &TWatchList::RefreshDue);
    emit WatchAdded(Session);
    if (FRound.empty()) BeginRound(FClock());
    return true;
}

void TWatchList::Take(TTicketSearch* Session) {
    const auto at = std::find(FWatches.begin(), FWatches.end(), Session);
    if (at == FWatches.end()) return;
    FWatches.erase(at);
    // Its place in the round stays empty: the others keep their times.
    FRound.erase(std::remove_if(FRound.begin() + static_cast<std::ptrdiff_t>(FNext), FRound.end(),
                                [Session](const TSlot& slot) { return slot.Session == Session; }),
                 FRound.end());
    disconnect(Session, nullptr, this, nullptr);
    Session->setParent(nullptr);
    emit WatchRemoved(Session);
    RefreshDue();  // a round of none but this one is over
}

void TWatchList::Remove(TTicketSearch* Session) {
    if (IndexOf(Session) < 0) return;
    Take(Session);
    delete Session;
}

int TWatchList::IndexOf(const TTicketSearch* Session) const {
    const auto at = std::find(FWatches.begin(), FWatches.end(), Session);
    return at == FWatches.end() ? -1 : static_cast<int>(at - FWatches.begin());
}

TTicketSearch* TWatchList::Find(const QString& Text) const {
    for (TTicketSearch* watch : FWatches)
        if (watch->Text() == Text) return watch;
    return nullptr;
}

void TWatchList::SetInterval(milliseconds Interval) {
    if (Interval == FInterval) return;
    // The round's refreshes keep their places in it, on the new interval.
    FInterval = Interval;
    RefreshDue();
}

void TWatchList::SetClock(TClock Clock) {
    FClock = std::move(Clock);
    ArmTimer();
}

steady_clock::time_point TWatchList::SlotTime(const TSlot& Slot) const {
    return FRoundStart + FInterval * Slot.Place / FRoundSize;
}

std::optional<milliseconds> TWatchList::TimeToRefresh() const {
    if (FNext >= FRound.size()) return std::nullopt;
    return std::max(std::chrono::duration_cast<milliseconds>(SlotTime(FRound[FNext]) - FClock()), milliseconds(0));
}

void TWatchList::RefreshDue() {
    const steady_clock::time_point now = FClock();
    while (FNext < FRound.size() && SlotTime(FRound[FNext]) <= now) {
        if (TTicketSearch* watch = FRound[FNext++].Session) watch->Refresh();
    }
    if (FNext >= FRound.size()) {
        const bool refreshing = std::any_of(FRound.begin(), FRound.end(), [](const TSlot& slot) {
            return slot.Session && slot.Session->IsRunning();
        });
        if (!refreshing) BeginRound(now);
    }
    ArmTimer();
}

void TWatchList::BeginRound(steady_clock::time_point Start) {
    FRoundStart = Start;
    FRound.clear();
    FNext = 0;
    FRoundSize = static_cast<int>(FWatches.size());
    for (size_t i = 0; i < FWatches.size(); ++i) FRound.push_back({FWatches[i], static_cast<int>(i) + 1});
    ArmTimer();
}

void TWatchList::ArmTimer() {
    const std::optional<milliseconds> wait = TimeToRefresh();
    if (!wait) {
        FTimer.stop();
        return;
    }
    FTimer.start(*wait);
}
