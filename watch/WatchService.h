#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "search/TicketListing.h"

class TOfferStore;
class TPelmoConfig;
class TTicketSearch;
class TWatchList;
class TWatchLock;

// The offers one refresh of a watch found new that its words let through,
// in the page's order: what every alert tells of.
struct TNewOffers {
    TTicketSearch* Watch = nullptr;
    QString Text;
    std::vector<TTicketListing> Offers;
};

// Watching, without widgets: the watch list and its rounds, the store of
// offers seen, the remembered watches (text, filter words, sort, on or off,
// which one was shown) and the interval, in the one settings file. Each
// refresh's page goes to the store; the watches come back from it, so
// nothing seen before a restart is told again. Once per refresh it says
// which offers are new (NewOffers); the alerts subscribe to that. The window
// and the headless watch build the same service.
// One process watches a store at a time: while another holds its lock, the
// watches are shown and kept but not refreshed, and the service takes over
// as soon as that process ends.
class TWatchService : public QObject {
    Q_OBJECT

public:
    TWatchService(std::string SiteRoot, std::shared_ptr<std::mutex> SearchLock,
                  QObject* parent = nullptr);
    ~TWatchService() override;

    // Who makes sessions: the window links each to what shows it; without
    // one a plain session is made, owned by the service.
    using TSessionMaker = std::function<TTicketSearch*()>;
    void SetSessionMaker(TSessionMaker Maker) { FMaker = std::move(Maker); }
    TTicketSearch* NewSession();

    TWatchList* Watches() const { return FWatches; }
    // The store given to Remember; nullptr when none.
    TOfferStore* Store() const { return FStore; }

    // Remembers the watches in Settings and what they saw in Store (may be
    // null) from now on. Remember: whether the set of watches and the
    // interval are written back (not for watches given on a command line).
    void Remember(TPelmoConfig& Settings, TOfferStore* Store, bool RememberWatches = true);
    // Makes the remembered watches that are on, with their words and sorts,
    // their rows from the store as soon as it answers; how many were made.
    int RestoreWatches();
    // A new watch of Text, its history from the store; nullptr when the list
    // is full.
    TTicketSearch* AddWatch(const QString& Text);
    // Session (a search by hand) becomes a watch with the rows it has;
    // false when the list is full.
    bool Watch(TTicketSearch* Session);
    // Gives Watch back to the caller as a search that is not watched.
    void Unwatch(TTicketSearch* Watch);
    void Remove(TTicketSearch* Watch);

    // The remembered interval of the rounds, in minutes.
    int IntervalMinutes() const;
    void SetIntervalMinutes(int Minutes);
    // The text of the watch the window showed at quit; empty for the search by hand.
    QString ShownText() const;
    void SetShownText(const QString& Text);

    // The lock of the store: whether this process watches, and the one that
    // does when not. Without a store nobody else can watch, and this does.
    bool TakeWatching();
    bool IsWatching() const;
    qint64 OtherWatcherPid() const;

    // Writes the remembered watches now (the window is closing).
    void SaveNow();

signals:
    void NewOffers(const TNewOffers& Offers);
    // This process began watching, or another one holds the store.
    void WatchingChanged(bool Watching);
    // The store's own news, and that the settings cannot be saved.
    void StatusText(const QString& Text);

private:
    // A new watch: its history comes from the store, or (FromHand: a search
    // by hand that became one) the rows it has go to it.
    void Adopt(TTicketSearch* Watch, bool FromHand);
    void Link(TTicketSearch* Watch);
    void LoadHistory(TTicketSearch* Watch);
    void SaveSoon();
    void TryTakeOver();

    const std::string FSiteRoot;
    const std::shared_ptr<std::mutex> FSearchLock;
    TSessionMaker FMaker;
    TWatchList* FWatches;
    TPelmoConfig* FSettings = nullptr;
    TOfferStore* FStore = nullptr;
    bool FRememberWatches = false;
    std::unique_ptr<TWatchLock> FLock;
    QTimer FTakeOver;  // while another process watches, asks the lock again
    QTimer FSaveSoon;
    bool FSaveFailedSaid = false;
    bool FMakingWatch = false;  // a watch of the service's own is being added
};
