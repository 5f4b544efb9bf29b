#include "watch/WatchList.h"

#include <algorithm>

#include "platform/HttpTypes.h"
#include "watch/TicketSearch.h"

using std::chrono::duration_cast;
using std::chrono::milliseconds;
using std::chrono::steady_clock;

namespace {

constexpr milliseconds kLookAgainWhileRunning{1000};

// Failures that say the site is unwell or out of reach, rather than that
// this one page is wrong: the watch then asks less often.
bool calledForBackOff(const THttpGetResult& result) {
    using F = THttpGetResult::TFailure;
    switch (result.Failure) {
        case F::Refused:
        case F::HostNotFound:
        case F::Timeout:
        case F::Closed:
        case F::TooLarge:
        case F::Other:
            return true;
        case F::HttpStatus:
            return result.HttpStatus >= 500;
        default:
            return false;
    }
}

}  // namespace

TWatchList::TWatchList(QObject* parent)
    : QObject(parent), FClock([] { return steady_clock::now(); }) {
    FTimer.setSingleShot(true);
    connect(&FTimer, &QTimer::timeout, this, &TWatchList::RefreshDue);
}

TWatchList::~TWatchList() = default;

bool TWatchList::Add(TTicketSearch* Session) {
    if (Count() >= MaxWatches) return false;
    Session->setParent(this);
    FWatches.push_back(Session);
    FPace.insert(Session, TPace{});
    // The end of a refresh may end the round.
    FLinks[Session] = {
        connect(Session, &TTicketSearch::Ended, this, &TWatchList::RefreshDue),
        connect(Session, &TTicketSearch::RequestStarted, this,
                [this, Session] { FPace[Session].LastRequest = FClock(); }),
        connect(Session, &TTicketSearch::RefreshEnded, this,
                [this, Session](const THttpGetResult& result) { RefreshEnded(Session, result); }),
        connect(Session, &TTicketSearch::SiteAskedToWait, this, &TWatchList::SiteAskedToWait)};
    emit WatchAdded(Session);
    if (FRound.empty() && !FSiteWaitUntil) BeginRound(FClock());
    return true;
}

void TWatchList::Take(TTicketSearch* Session) {
    const auto at = std::find(FWatches.begin(), FWatches.end(), Session);
    if (at == FWatches.end()) return;
    FWatches.erase(at);
    FPace.remove(Session);
    // Its place in the round stays empty: the others keep their times.
    FRound.erase(std::remove_if(FRound.begin() + static_cast<std::ptrdiff_t>(FNext), FRound.end(),
                                [Session](const TSlot& slot) { return slot.Session == Session; }),
                 FRound.end());
    for (const QMetaObject::Connection& link : FLinks.take(Session)) disconnect(link);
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

void TWatchList::SetPaused(bool Paused) {
    if (Paused == FPaused) return;
    FPaused = Paused;
    if (!FPaused && !FSiteWaitUntil) BeginRound(FClock());
    ArmTimer();
    emit PausedChanged(FPaused);
}

void TWatchList::SetHeldElsewhere(bool Held) {
    if (Held == FHeldElsewhere) return;
    FHeldElsewhere = Held;
    // Taken over: a fresh round, as after a pause.
    if (!FHeldElsewhere && !FPaused && !FSiteWaitUntil) BeginRound(FClock());
    ArmTimer();
}

void TWatchList::Replan() {
    if (FNext == 0 && !FRound.empty()) BeginRound(FRoundStart);
}

void TWatchList::SetClock(TClock Clock) {
    FClock = std::move(Clock);
    ArmTimer();
}

TWatchList::TTime TWatchList::SlotTime(const TSlot& Slot) const {
    return FRoundStart + FInterval * Slot.Place / FRoundSize +
           duration_cast<milliseconds>(std::chrono::duration<double, std::milli>(FInterval) *
                                       Slot.Jitter);
}

std::optional<TWatchList::TTime> TWatchList::NextStart() const {
    std::optional<TTime> at = FSiteWaitUntil;  // a round begins when the site's wait ends
    if (FNext < FRound.size()) {
        at = SlotTime(FRound[FNext]);
        if (FSiteWaitUntil) at = std::max(*at, *FSiteWaitUntil);
        if (const TTicketSearch* watch = FRound[FNext].Session) {
            const TPace& pace = FPace[watch];
            const bool sittingOut = pace.SitOutUntil && *pace.SitOutUntil > *at;
            if (pace.LastRequest && !sittingOut)
                at = std::max(*at, *pace.LastRequest + FMinRequestGap);
        }
    }
    if (const TTicketSearch* watch = NextRetry()) {
        TTime retry = RetryTime(FPace[watch]);
        if (FSiteWaitUntil) retry = std::max(retry, *FSiteWaitUntil);
        at = at ? std::min(*at, retry) : retry;
    }
    return at;
}

TWatchList::TTime TWatchList::RetryTime(const TPace& Pace) const {
    TTime at = *Pace.SitOutUntil;
    if (Pace.LastRequest) at = std::max(at, *Pace.LastRequest + FMinRequestGap);
    return at;
}

TTicketSearch* TWatchList::NextRetry() const {
    TTicketSearch* first = nullptr;
    for (TTicketSearch* watch : FWatches) {
        const TPace& pace = FPace[watch];
        if (watch->IsPaused()) continue;
        if (pace.SitOutUntil && (!first || RetryTime(pace) < RetryTime(FPace[first])))
            first = watch;
    }
    return first;
}

std::optional<milliseconds> TWatchList::TimeToRefresh() const {
    if (FPaused || FHeldElsewhere) return std::nullopt;
    const std::optional<TTime> start = NextStart();
    if (!start) return std::nullopt;
    return std::max(duration_cast<milliseconds>(*start - FClock()), milliseconds(0));
}

void TWatchList::RefreshDue() {
    if (FPaused || FHeldElsewhere) return;
    const TTime now = FClock();
    if (FSiteWaitUntil && *FSiteWaitUntil <= now) {
        FSiteWaitUntil.reset();
        emit SiteLimitChanged();
    }
    while (FNext < FRound.size() || NextRetry()) {
        // One refresh at a time: the next waits for the end of the one under
        // way (which may bring the site's request to wait).
        if (std::any_of(FWatches.begin(), FWatches.end(),
                        [](const TTicketSearch* w) { return w->IsRunning(); }))
            break;
        // A watch whose back-off is over is tried again at once, not at its
        // next place in a round: that could be most of an interval later. The
        // retry stands for the place in the round nearest to it: one coming
        // within half an interval is let go.
        if (TTicketSearch* watch = NextRetry();
            watch && !FSiteWaitUntil && RetryTime(FPace[watch]) <= now) {
            FPace[watch].SitOutUntil.reset();
            FRound.erase(
                std::remove_if(FRound.begin() + static_cast<std::ptrdiff_t>(FNext), FRound.end(),
                               [&](const TSlot& slot) {
                                   return slot.Session == watch &&
                                          SlotTime(slot) - now < FInterval / 2;
                               }),
                FRound.end());
            watch->Refresh();
            continue;
        }
        if (FNext >= FRound.size()) break;
        const std::optional<TTime> start = NextStart();
        if (!start || *start > now) break;
        TTicketSearch* watch = FRound[FNext++].Session;
        if (!watch || watch->IsPaused()) continue;  // a watch paused sits its rounds out
        const TPace& pace = FPace[watch];
        if (pace.SitOutUntil && *pace.SitOutUntil > now)
            continue;  // backing off: this round goes without it
        watch->Refresh();
    }
    if (FNext >= FRound.size() && !FSiteWaitUntil) {
        const bool refreshing = std::any_of(FRound.begin(), FRound.end(), [](const TSlot& slot) {
            return slot.Session && slot.Session->IsRunning();
        });
        if (!refreshing) BeginRound(now);
    }
    ArmTimer();
}

void TWatchList::RefreshEnded(TTicketSearch* Session, const THttpGetResult& Result) {
    TPace& pace = FPace[Session];
    if (Result.Ok()) {
        pace.Failures = 0;
        pace.SitOutUntil.reset();
        return;
    }
    if (!calledForBackOff(Result) || (Result.HttpStatus == 503 && Result.RetryAfter.isValid()))
        return;
    // 2, 4, 8 ... intervals, at most an hour.
    ++pace.Failures;
    milliseconds wait = FInterval * 2;
    for (int i = 1; i < pace.Failures && wait < MaxBackOff; ++i) wait *= 2;
    wait = std::min<milliseconds>(wait, MaxBackOff);
    pace.SitOutUntil = FClock() + wait;
    Session->NoteRetry(WallTime(RetryTime(pace)).time());
}

void TWatchList::SiteAskedToWait(const QDateTime& Until) {
    const TTime now = FClock();
    milliseconds wait = FInterval * 2;
    if (Until.isValid())
        wait = milliseconds(QDateTime::currentDateTimeUtc().msecsTo(Until.toUTC()));
    wait = std::clamp<milliseconds>(wait, milliseconds(0), MaxSiteWait);
    if (FSiteWaitUntil && *FSiteWaitUntil >= now + wait) return;
    FSiteWaitUntil = now + wait;
    // The rest of the round is let go: its refreshes would otherwise all
    // come at once when the wait ends. A new round begins then.
    FRound.clear();
    FNext = 0;
    emit SiteLimitChanged();
    ArmTimer();
}

QDateTime TWatchList::SiteLimitedUntil() const {
    return FSiteWaitUntil ? WallTime(*FSiteWaitUntil) : QDateTime();
}

QDateTime TWatchList::WallTime(TTime At) const {
    return QDateTime::currentDateTime().addMSecs(
        duration_cast<milliseconds>(At - FClock()).count());
}

void TWatchList::BeginRound(TTime Start) {
    FRoundStart = Start;
    FRound.clear();
    FNext = 0;
    FRoundSize = static_cast<int>(FWatches.size());
    std::uniform_real_distribution<double> jitter(-0.1, 0.1);
    for (size_t i = 0; i < FWatches.size(); ++i)
        FRound.push_back({FWatches[i], static_cast<int>(i) + 1, jitter(FRandom)});
    ArmTimer();
}

void TWatchList::ArmTimer() {
    std::optional<milliseconds> wait = TimeToRefresh();
    if (!wait) {
        FTimer.stop();
        return;
    }
    // A refresh due while another runs waits for that one's end, which looks
    // again; the timer only checks now and then rather than firing at once
    // over and over.
    if (std::any_of(FWatches.begin(), FWatches.end(),
                    [](const TTicketSearch* w) { return w->IsRunning(); }))
        wait = std::max(*wait, kLookAgainWhileRunning);
    FTimer.start(*wait);
}
