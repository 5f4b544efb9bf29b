#pragma once

#include <QDateTime>
#include <QString>
#include <array>
#include <functional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "watch/OfferNews.h"
#include "watch/SqliteStatement.h"
#include "watch/StoredOffer.h"

struct sqlite3;

// The store's tables and every query on them, over one SQLite connection.
// It answers at once and is used on the store's thread only. Its statements
// are prepared on first use and kept until the connection closes.
//
// Schema (PRAGMA user_version 1); times are milliseconds since the epoch, UTC:
//   watches  (id, text UNIQUE, last_refreshed NULL until the first refresh,
//             page: the ids of the listings on its last page, in the page's
//             order, as 64-bit little-endian integers)
//   listings (id, watch_id, url BLOB (the address's code page 936 bytes),
//             title, train, carriage, departure, updated (UTF-8 text),
//             first_seen, last_seen, gone_since NULL while on the page;
//             UNIQUE (watch_id, url))
// The page's order is kept apart from the rows so that a refresh writes only
// the listings that came, went or changed, and sets last_seen of the rest in
// one statement, however the site shifts them.
class TOfferDatabase {
public:
    static constexpr int SchemaVersion = 1;
    static constexpr int KeepDays = 90;
    static constexpr int KeepPerWatch = 10000;

    // What a look at a file found.
    enum class TFileState {
        Ours,        // our schema, whole
        Empty,       // a database with nothing in it yet
        Broken,      // not a database, not ours, or damaged
        Newer,       // made by a newer version of the program: not ours to change
        Busy,        // another program holds it longer than the busy time-out
        Unreadable,  // cannot be opened or read (permissions, I/O)
    };

    TOfferDatabase() = default;
    ~TOfferDatabase();
    TOfferDatabase(const TOfferDatabase&) = delete;
    TOfferDatabase& operator=(const TOfferDatabase&) = delete;

    bool OpenFile(const QString& Path);
    bool OpenInMemory();
    void Close();
    bool IsOpen() const { return FDb != nullptr; }

    // Version, tables and an integrity check of what is open.
    TFileState CheckFile();
    bool CreateSchema();
    // Journal and sync settings; the first write to a file made by another.
    bool PrepareForUse();
    // Drops what is older than KeepDays before Now and all but the newest
    // KeepPerWatch listings of each watch.
    bool Prune(const QDateTime& Now);
    // Adds what the store file at Path holds; that file is only read.
    bool CopyFrom(const QString& Path);

    // The watch with the listings of its last page in their order, or, with
    // WithGone, every listing held: those on the page first, then the gone
    // ones, lately gone first.
    TStoredWatch LoadWatch(const QString& Text, bool WithGone);
    // One transaction: new listings are added, known ones take the page's
    // cells and are seen at At, those missing are gone since At.
    TRecordedRefresh RecordRefresh(const QString& Text, const std::vector<TTicketListing>& Page,
                                   const QDateTime& At);
    // One transaction: the site said the watch's page is as it was, so the
    // listings on it are seen at At, and the watch refreshed at At.
    bool RecordUnchanged(const QString& Text, const QDateTime& At);
    bool RemoveWatch(const QString& Text);

    // What the last failed statement met.
    QString LastError() const { return FLastError; }
    bool LastFailureIsBusy() const;

private:
    // The statements kept, one each.
    enum class TSql {
        Begin,
        Commit,
        Rollback,
        WatchIdOf,
        InsertWatch,
        WatchHead,
        OffersOnPage,
        OffersAll,
        AddOffer,
        ChangeOffer,
        GoneOffer,
        SeenOnPage,
        Refreshed,
        SeenUnchanged,
        RefreshedUnchanged,
        DeleteOffers,
        DeleteWatch,
        PruneOld,
        PruneCrowded,
        PruneSurplus,
        PruneIdle,
        Count
    };

    bool Open(const QString& Name, int Flags);
    // The kept statement, prepared if this is its first use; no statement
    // if that failed, with what went wrong in LastError.
    TSqliteUse Use(TSql Which);
    // Steps Statement to its end, then resets it for the next use.
    bool Run(TSqliteStatement& Statement);
    // A kept statement that takes no values.
    bool Run(TSql Which);
    // Statements run once, not kept.
    bool Run(const char* Sql);
    // Prepares Sql, not to be kept, into Query and steps to its first row.
    bool FirstRow(TSqliteStatement& Query, std::string_view Sql);
    // Whether a statement's last step (Code) ended it well; if not, keeps why.
    bool Finished(int Code);
    bool Fail(int Code);
    TFileState StateAfterFailure() const;
    // Work inside BEGIN IMMEDIATE (so a second program waits its turn), then
    // COMMIT; on a failure a ROLLBACK, keeping what went wrong.
    bool InTransaction(const std::function<bool()>& Work);
    // The watch's row id (made if it has none, by AddWatch); -1 if none.
    qint64 FindWatch(const QString& Text);
    qint64 AddWatch(const QString& Text);

    // What a refresh finds the watch holding, matched against the page: for
    // each listing of the page, the row of its address (if the first
    // listing of it) and whether there is anything to write; the offers off
    // the page whole, for the news and to be marked gone.
    struct THeld {
        std::vector<size_t> FirstOf;  // the first listing of each listing's address
        std::vector<qint64> RowOf;    // the row of a first listing's address, or -1
        std::vector<bool> Unchanged;  // a first listing stored, not gone, with the same cells
        std::vector<bool> KnownAt;    // the listing's address is stored
        std::vector<TStoredOffer> OffPage;
        std::vector<qint64> OffPageIds;
        std::unordered_map<std::string_view, size_t> Listed;  // address to its first listing
        // Emptied, its room kept for the next refresh.
        void Clear();
    };
    // Each listing of the watch (on the page, or all) with its row id.
    bool ReadOffers(qint64 WatchId, bool WithGone,
                    const std::function<void(qint64, TStoredOffer&&)>& Take);
    // Each listing of the watch, against the Page a refresh found.
    bool ReadHeld(qint64 WatchId, const std::vector<TTicketListing>& Page, THeld& Held);
    // Adds the new listings, writes the changed and returned ones, marks the
    // missing ones gone; Order gets the page's row ids.
    bool WritePage(qint64 WatchId, const std::vector<TTicketListing>& Page, qint64 At,
                   const THeld& Held, std::vector<qint64>& Order);

    sqlite3* FDb = nullptr;
    // Kept from refresh to refresh: memory the system gives anew costs a
    // big page more than reading it.
    THeld FHeld;
    std::array<TSqliteStatement, static_cast<size_t>(TSql::Count)> FKept;
    QString FLastError;
    int FLastCode = 0;  // SQLite's primary result code of the last failure
};
