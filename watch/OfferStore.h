#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QThread>
#include <functional>
#include <memory>
#include <vector>

#include "watch/OfferNews.h"
#include "watch/StoredOffer.h"
#include "watch/WatchStats.h"

class TOfferDatabase;

// The store of offers seen: for each watch (named by its search text) the
// listings its refreshes found, kept in one SQLite file across restarts.
// Every query runs on a thread of the store's own, in the order asked, so the
// caller never waits on the file; each answer comes back as a call of the
// function given, on the thread that made the store, and is dropped if the
// Receiver given with it is gone by then (no Receiver: the store itself).
class TOfferStore : public QObject {
    Q_OBJECT

public:
    // offers.sqlite in the user's data folder.
    static QString DefaultFilePath();

    // Starts opening (or making) the store at FilePath; how that went comes
    // to StatusText, once, if the user should know.
    explicit TOfferStore(const QString& FilePath = DefaultFilePath(), QObject* Parent = nullptr);
    // Finishes what was asked, then closes the file.
    ~TOfferStore() override;
    // Where the store is kept; empty when there is no folder for it.
    QString FilePath() const { return FFilePath; }

    // The listings of the watch's last recorded page, in its order.
    void LoadWatch(const QString& Text, const QObject* Receiver,
                   std::function<void(const TStoredWatch&)> Done);
    // Every listing held for the watch, those still on the page first.
    void LoadHistory(const QString& Text, const QObject* Receiver,
                     std::function<void(const TStoredWatch&)> Done);
    // When the watch's offers came and how long they stayed, at Now, worked
    // out on the store's thread.
    void LoadStats(const QString& Text, const QDateTime& Now, int IntervalMinutes,
                   const QObject* Receiver, std::function<void(const TWatchStats&)> Done);
    // One refresh's page, fetched at At, in one transaction; the answer tells
    // each listing's news against what the watch held before.
    void RecordRefresh(const QString& Text, std::vector<TTicketListing> Page, const QDateTime& At,
                       const QObject* Receiver = nullptr,
                       std::function<void(const TRecordedRefresh&)> Done = {});
    // The site said the watch's page is as it was at At: what is on it was seen then.
    void RecordUnchanged(const QString& Text, const QDateTime& At);
    void RemoveWatch(const QString& Text);

signals:
    // The file could not be read and was set aside, a newer program's file is
    // left alone, or nothing can be saved.
    void StatusText(const QString& Text);

private:
    struct TOnThread;

    // Runs Job on the store's thread, after every job asked before.
    void PostToThread(std::function<void()> Job);
    void Post(std::function<void(TOnThread&)> Job);
    // Runs Attempt; if the file would not take the write, moves the store
    // into memory and runs it again there.
    void Write(TOnThread& State, const std::function<bool()>& Attempt);
    // Asks Query on the store's thread and hands its answer to Done here.
    template <typename TAnswer>
    void Ask(const QObject* Receiver, std::function<TAnswer(TOnThread&)> Query,
             std::function<void(const TAnswer&)> Done);
    // From the store's thread: Text to StatusText, here.
    void Tell(const QString& Text);

    const QString FFilePath;
    QThread FThread;
    QObject* FOnThread;                 // lives on FThread; the jobs run in its name
    std::unique_ptr<TOnThread> FState;  // used on FThread only
};
