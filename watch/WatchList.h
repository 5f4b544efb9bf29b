#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

class TTicketSearch;

// The watched searches and their rounds. In each round every watch is
// refreshed once, the refreshes spread evenly across the interval: with n
// watches the k-th is refreshed k/n of the interval after the round began.
// A round begins when the last refresh of the one before has ended (so one
// watch is refreshed an interval after its last refresh ended); a watch added
// meanwhile joins the next round. The list owns its watches.
class TWatchList : public QObject {
    Q_OBJECT

public:
    static constexpr int MaxWatches = 20;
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

    // The clock the rounds are planned on; tests set one of their own and
    // call RefreshDue() in place of the timer.
    void SetClock(TClock Clock);
    // The time until the next refresh of the round; nothing when none is planned.
    std::optional<std::chrono::milliseconds> TimeToRefresh() const;
    // Refreshes every watch whose time in the round has come, and begins the
    // next round once this one is over.
    void RefreshDue();

signals:
    void WatchAdded(TTicketSearch* Session);
    void WatchRemoved(TTicketSearch* Session);

private:
    struct TSlot {
        QPointer<TTicketSearch> Session;
        int Place;  // 1..n: refreshed Place/n of the interval into the round
    };
    std::chrono::steady_clock::time_point SlotTime(const TSlot& Slot) const;
    void BeginRound(std::chrono::steady_clock::time_point Start);
    void ArmTimer();

    std::vector<TTicketSearch*> FWatches;
    std::chrono::milliseconds FInterval{std::chrono::minutes(5)};
    TClock FClock;
    QTimer FTimer;
    std::chrono::steady_clock::time_point FRoundStart;
    std::vector<TSlot> FRound;  // this round's refreshes, in order, of the watches still there
    int FRoundSize = 1;         // how many watches the round began with
    size_t FNext = 0;           // the first of them not yet asked for
};
