#pragma once

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <chrono>
#include <functional>
#include <optional>
#include <random>
#include <vector>

class TTicketSearch;
struct THttpGetResult;

// The watched searches and their rounds, polite to the site. In each round
// every watch is refreshed once, the refreshes spread evenly across the
// interval (with n watches the k-th is due k/n of the interval after the round
// began), each moved by a random amount within a tenth of the interval. A
// round begins when the last refresh of the one before has ended (so one
// watch is refreshed about an interval after its last refresh ended); a watch
// added meanwhile joins the next round. Besides:
// - one refresh at a time: the next one waits for the end of the one before;
// - no watch's scheduled refresh starts less than a minute after its last
//   request (searches by hand and F5 are the user's own and go at once);
// - a watch whose refresh failed (no connection, a server error, the deadline,
//   the size cap) sits out rounds for 2, 4, 8 ... intervals, at most an hour,
//   is tried again as soon as that is over (the time its status gives), and is
//   back on its interval after a success;
// - when the site says to slow down (429, or 503 with Retry-After), no watch
//   is refreshed before the time it gives (at most 6 hours ahead);
// - a watch paused on its own sits out every round (and any retry) until it
//   goes on; the others keep their places.
// The list owns its watches.
class TWatchList : public QObject {
    Q_OBJECT

public:
    static constexpr int MaxWatches = 20;
    static constexpr std::chrono::seconds MinRequestGap{60};
    static constexpr std::chrono::minutes MaxBackOff{60};
    static constexpr std::chrono::hours MaxSiteWait{6};
    using TClock = std::function<std::chrono::steady_clock::time_point()>;

    explicit TWatchList(QObject* parent = nullptr);
    ~TWatchList() override;

    // Takes Session over as the last watch; false, leaving it to the caller,
    // when the list is full.
    bool Add(TTicketSearch* Session);
    // Gives Session back to the caller, no longer a watch.
    void Take(TTicketSearch* Session);
    // Takes Session away and deletes it.
    void Remove(TTicketSearch* Session);

    int Count() const { return static_cast<int>(FWatches.size()); }
    TTicketSearch* At(int Index) const { return FWatches[static_cast<size_t>(Index)]; }
    int IndexOf(const TTicketSearch* Session) const;
    // The watch of Text, or nullptr.
    TTicketSearch* Find(const QString& Text) const;

    void SetInterval(std::chrono::milliseconds Interval);
    std::chrono::milliseconds Interval() const { return FInterval; }
    // Below MinRequestGap only for a test's sake.
    void SetMinRequestGap(std::chrono::milliseconds Gap) { FMinRequestGap = Gap; }
    // Watches added together (at start) share the round under way, from its
    // start, as long as none of its refreshes has begun.
    void Replan();

    // While paused the list starts no refresh (one asked for by hand still
    // runs); going on begins a fresh round, so paused time brings no burst.
    void SetPaused(bool Paused);
    bool IsPaused() const { return FPaused; }
    // Another process watches the same store: the list starts no refresh of
    // its own until it is let go, and then begins a fresh round.
    void SetHeldElsewhere(bool Held);
    bool IsHeldElsewhere() const { return FHeldElsewhere; }

    // The clock the rounds are planned on and the source of their random
    // moves; tests set their own and call RefreshDue() in place of the timer.
    void SetClock(TClock Clock);
    void SetRandomSeed(unsigned Seed) { FRandom.seed(Seed); }
    // The time until the next refresh is due; nothing when none is planned
    // (or the list is paused).
    std::optional<std::chrono::milliseconds> TimeToRefresh() const;
    // Refreshes every watch whose time has come, and begins the next round
    // once this one is over.
    void RefreshDue();

    // The site asked for no request before Until (null: it did not say, and
    // twice the interval is waited). Later than an earlier ask wins.
    void SiteAskedToWait(const QDateTime& Until);
    // Until when the site asked to wait, on the wall clock; null when it has not.
    QDateTime SiteLimitedUntil() const;

signals:
    void WatchAdded(TTicketSearch* Session);
    void WatchRemoved(TTicketSearch* Session);
    // The site's pause began or ended.
    void SiteLimitChanged();
    void PausedChanged(bool Paused);

private:
    using TTime = std::chrono::steady_clock::time_point;
    struct TSlot {
        QPointer<TTicketSearch> Session;
        int Place;      // 1..n: due Place/n of the interval into the round
        double Jitter;  // of the interval, within a tenth either way
    };
    // What the list knows of a watch's requests.
    struct TPace {
        std::optional<TTime> LastRequest;
        int Failures = 0;                  // in a row
        std::optional<TTime> SitOutUntil;  // its back-off, until it is tried again
    };
    TTime SlotTime(const TSlot& Slot) const;
    // When the next refresh may start: the next slot's time, or later for the
    // gap or the site's pause; a retry's, when that comes first.
    std::optional<TTime> NextStart() const;
    // When a watch backing off is tried again: its back-off over, and the gap kept.
    TTime RetryTime(const TPace& Pace) const;
    // The watch backing off that is tried again first, or nullptr.
    TTicketSearch* NextRetry() const;
    void BeginRound(TTime Start);
    void ArmTimer();
    void RefreshEnded(TTicketSearch* Session, const THttpGetResult& Result);
    QDateTime WallTime(TTime At) const;

    std::vector<TTicketSearch*> FWatches;
    QHash<const TTicketSearch*, TPace> FPace;
    // The list's own connections to each watch: a watch given back keeps
    // those others made, the window's to the list among them.
    QHash<const TTicketSearch*, QList<QMetaObject::Connection>> FLinks;
    std::chrono::milliseconds FInterval{std::chrono::minutes(5)};
    std::chrono::milliseconds FMinRequestGap{MinRequestGap};
    TClock FClock;
    std::mt19937
        FRandom;  // default seed: the same moves every run, as the rest of the program's chance
    QTimer FTimer;
    TTime FRoundStart;
    std::vector<TSlot> FRound;  // this round's refreshes, in order, of the watches still there
    int FRoundSize = 1;         // how many watches the round began with
    size_t FNext = 0;           // the first of them not yet due
    std::optional<TTime> FSiteWaitUntil;
    bool FPaused = false;
    bool FHeldElsewhere = false;
};
