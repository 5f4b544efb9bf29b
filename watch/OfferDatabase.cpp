/*
 * Stores watches and the listings seen for them in SQLite, and works out what is new on each
 * refresh. A refresh runs in one transaction: the watch is found or added, its stored rows are
 * matched to the page by address, the news is classified from that earlier state, and then the
 * rows, seen times and page order are written. The methods share one connection, statements that
 * are prepared on first use and kept, and the last error, which is set before a failing step
 * returns false. Until an open succeeds, statements fail with SQLITE_MISUSE. A listing is current
 * while its gone_since is NULL; the watch's page blob holds only the order.
 */
#include "watch/OfferDatabase.h"

#include <sqlite3.h>

#include <QAnyStringView>
#include <QUrl>
#include <QUtf8StringView>
#include <QtEndian>
#include <algorithm>
#include <iterator>
#include <limits>
#include <string>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace {

// Two programs may share the file: a write waits this long for the other's.
constexpr int kBusyTimeoutMs = 5000;

// One connection per store, used by one thread: SQLite need not lock it.
constexpr int kOpenFlags =
    SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_PRIVATECACHE;

// Times are stored as whole milliseconds since the epoch, so the queries can compare and sort them
// as numbers.
qint64 Msecs(const QDateTime& Time) {
    return Time.toMSecsSinceEpoch();
}

// NULL becomes an invalid QDateTime, which stands for "not refreshed yet" or "not gone"; a stored
// 0 would be a valid time in 1970.
QDateTime TimeOf(const TSqliteStatement& Row, int Column) {
    return Row.IsNull(Column) ? QDateTime()
                              : QDateTime::fromMSecsSinceEpoch(Row.Int(Column), Qt::UTC);
}

// The listing a row of the offers' query holds (id, url, the cells, first
// seen, last seen, gone since); its cells only WithCells.
TStoredOffer OfferAt(const TSqliteStatement& Row, bool WithCells) {
    TStoredOffer offer;
    // Copied into a string of its own, because SQLite's column memory ends with the next step or
    // reset.
    offer.Listing.Data.Url = std::string(Row.Blob(1));
    if (WithCells) {
        for (size_t cell = 0; cell < TTicketListing::ColumnCount; ++cell)
            offer.Listing.Cells[cell] = Row.Text(static_cast<int>(2 + cell));
    }
    // Columns 7 to 9 come after the id, the address and the five cells. A change to the column
    // list of either offers query must be made here, in SameCells and in ReadHeld as well.
    offer.FirstSeen = TimeOf(Row, 7);
    offer.LastSeen = TimeOf(Row, 8);
    offer.GoneSince = TimeOf(Row, 9);
    return offer;
}

// Whether the row's cells are Listing's, compared as they are stored:
// no string is made for them.
bool SameCells(const TSqliteStatement& Row, const TTicketListing& Listing) {
    for (size_t cell = 0; cell < TTicketListing::ColumnCount; ++cell) {
        // A view into the row, good only until the statement steps on, so it is compared at once.
        const std::string_view stored = Row.Utf8(static_cast<int>(2 + cell));
        if (!QAnyStringView::equal(
                Listing.Cells[cell],
                QUtf8StringView(stored.data(), static_cast<qsizetype>(stored.size()))))
            return false;
    }
    return true;
}

// A watch's page: the row ids of its listings in order, 64-bit little-endian.
QByteArray PackIds(const std::vector<qint64>& Ids) {
    // Left uninitialized because the loop fills all of it: three ids make 24 bytes.
    QByteArray packed(static_cast<qsizetype>(Ids.size() * sizeof(qint64)), Qt::Uninitialized);
    for (size_t i = 0; i < Ids.size(); ++i)
        qToLittleEndian(Ids[i], packed.data() + i * sizeof(qint64));
    return packed;
}

// Division drops an incomplete id at the end, so 20 bytes give two ids, and an empty blob gives
// none.
std::vector<qint64> UnpackIds(std::string_view Packed) {
    std::vector<qint64> ids(Packed.size() / sizeof(qint64));
    for (size_t i = 0; i < ids.size(); ++i)
        ids[i] = qFromLittleEndian<qint64>(Packed.data() + i * sizeof(qint64));
    return ids;
}

}  // namespace

TOfferDatabase::~TOfferDatabase() {
    Close();
}

bool TOfferDatabase::OpenFile(const QString& Path) {
    return Open(Path, 0);
}

bool TOfferDatabase::OpenInMemory() {
    // File names as URIs, for CopyFrom's read-only attachment.
    return Open(QStringLiteral(":memory:"), SQLITE_OPEN_URI);
}

// Closes an earlier connection first, so a store can be opened again. After a failure FDb stays
// null and later calls fail instead of reaching the old file.
bool TOfferDatabase::Open(const QString& Name, int Flags) {
    Close();
    sqlite3* db = nullptr;
    const int code = sqlite3_open_v2(Name.toUtf8().constData(), &db, kOpenFlags | Flags, nullptr);
    if (code != SQLITE_OK) {
        FLastCode = code & 0xff;
        // SQLite usually hands out a connection even when opening fails; it carries the message
        // and still has to be closed. It is null only when there was no memory for it, and closing
        // null does nothing.
        FLastError = QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(code));
        sqlite3_close_v2(db);
        return false;
    }
    FDb = db;
    // Results now carry extended codes, which Fail cuts back to the primary ones.
    sqlite3_extended_result_codes(FDb, 1);
    sqlite3_busy_timeout(FDb, kBusyTimeoutMs);
    return true;
}

void TOfferDatabase::Close() {
    // The kept statements first: a connection closes once none is left.
    for (TSqliteStatement& statement : FKept) statement.Finalize();
    // Closing a null connection does nothing, so this also works on a store that was not opened.
    sqlite3_close_v2(FDb);
    FDb = nullptr;
}

// Returns false so that callers can write "ok || Fail(code)". Call it before anything else uses
// the connection, since sqlite3_errmsg tells of the latest call. The mask keeps the primary code:
// the extended code 517 becomes 5, SQLITE_BUSY, which the later comparisons look for.
bool TOfferDatabase::Fail(int Code) {
    FLastCode = Code & 0xff;
    FLastError = QString::fromUtf8(FDb ? sqlite3_errmsg(FDb) : sqlite3_errstr(Code));
    return false;
}

// SQLITE_DONE alone counts as success; SQLITE_ROW would be recorded as a failure, so rows have to
// be stepped through first.
bool TOfferDatabase::Finished(int Code) {
    return Code == SQLITE_DONE || Fail(Code);
}

namespace {

// The kept statements, in the order of TSql.
const char* const kKeptSql[] = {
    "BEGIN IMMEDIATE",
    "COMMIT",
    "ROLLBACK",
    // WatchIdOf, InsertWatch, WatchHead
    "SELECT id FROM watches WHERE text = ?",
    "INSERT INTO watches (text) VALUES (?) ON CONFLICT (text) DO NOTHING",
    "SELECT id, last_refreshed, page FROM watches WHERE text = ?",
    // OffersOnPage, OffersAll
    "SELECT id, url, title, train, carriage, departure, updated,"
    " first_seen, last_seen, gone_since FROM listings"
    " WHERE watch_id = ? AND gone_since IS NULL",
    "SELECT id, url, title, train, carriage, departure, updated,"
    " first_seen, last_seen, gone_since FROM listings WHERE watch_id = ?",
    // AddOffer, ChangeOffer, GoneOffer
    "INSERT INTO listings (title, train, carriage, departure, updated, watch_id, url,"
    " first_seen, last_seen) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
    "UPDATE listings SET title = ?, train = ?, carriage = ?, departure = ?, updated = ?,"
    " gone_since = NULL WHERE id = ?",
    "UPDATE listings SET gone_since = ? WHERE id = ?",
    // SeenOnPage, Refreshed
    // Those added now were written as seen now.
    "UPDATE listings SET last_seen = ?1 WHERE watch_id = ?2 AND gone_since IS NULL"
    " AND last_seen <> ?1",
    "UPDATE watches SET last_refreshed = ?, page = ? WHERE id = ?",
    // SeenUnchanged, RefreshedUnchanged
    "UPDATE listings SET last_seen = ? WHERE gone_since IS NULL"
    " AND watch_id IN (SELECT id FROM watches WHERE text = ?)",
    "UPDATE watches SET last_refreshed = ? WHERE text = ?",
    // DeleteOffers, DeleteWatch
    "DELETE FROM listings WHERE watch_id IN (SELECT id FROM watches WHERE text = ?)",
    "DELETE FROM watches WHERE text = ?",
    // PruneOld, PruneCrowded, PruneSurplus, PruneIdle
    "DELETE FROM listings WHERE last_seen < ?",
    // Only the watches over the limit are sorted, each on its own.
    "SELECT watch_id FROM listings GROUP BY watch_id HAVING count(*) > ?",
    "DELETE FROM listings WHERE id IN (SELECT id FROM listings WHERE watch_id = ?"
    " ORDER BY last_seen DESC, first_seen DESC, id DESC LIMIT -1 OFFSET ?)",
    "DELETE FROM watches WHERE (last_refreshed IS NULL OR last_refreshed < ?)"
    " AND NOT EXISTS (SELECT 1 FROM listings WHERE watch_id = watches.id)",
};

}  // namespace

// Prepares the statement at its first use and keeps it until Close. On failure the error is
// recorded and the result is empty, so callers test it before binding.
TSqliteUse TOfferDatabase::Use(TSql Which) {
    // Catches a missing or surplus entry, but not two entries in the wrong order: TSql and
    // kKeptSql must be changed together.
    static_assert(std::size(kKeptSql) == static_cast<size_t>(TSql::Count));
    const auto index = static_cast<size_t>(Which);
    TSqliteStatement& kept = FKept[index];
    if (!kept.IsPrepared()) {
        const int code = FDb ? kept.Prepare(FDb, kKeptSql[index], true) : SQLITE_MISUSE;
        if (code != SQLITE_OK) {
            // Recorded before Finalize, while the connection's message is still that of the failed
            // prepare.
            Fail(code);
            kept.Finalize();
            return TSqliteUse(nullptr);
        }
    }
    return TSqliteUse(&kept);
}

// Steps past any rows and drops them, so this is for statements whose rows nobody needs.
bool TOfferDatabase::Run(TSqliteStatement& Statement) {
    int code = SQLITE_ROW;
    while (code == SQLITE_ROW) code = Statement.Step();
    // The result is recorded before the reset, so that the error kept is the one of the step. The
    // reset leaves the bindings in place, which lets the loops below bind only what changes.
    const bool done = Finished(code);
    Statement.Reset();
    return done;
}

bool TOfferDatabase::Run(TSql Which) {
    const TSqliteUse statement = Use(Which);
    return statement && Run(*statement);
}

bool TOfferDatabase::Run(const char* Sql) {
    if (!FDb) return Fail(SQLITE_MISUSE);
    const int code = sqlite3_exec(FDb, Sql, nullptr, nullptr, nullptr);
    return code == SQLITE_OK || Fail(code);
}

// Leaves Query standing on its first row for the caller to read. A query without rows is a failure
// here, as SQLITE_DONE goes to Fail.
bool TOfferDatabase::FirstRow(TSqliteStatement& Query, std::string_view Sql) {
    int code = FDb ? Query.Prepare(FDb, Sql, false) : SQLITE_MISUSE;
    if (code == SQLITE_OK) code = Query.Step();
    return code == SQLITE_ROW || Fail(code);
}

bool TOfferDatabase::LastFailureIsBusy() const {
    return FLastCode == SQLITE_BUSY || FLastCode == SQLITE_LOCKED;
}

// Goes by FLastCode alone, so it belongs right after the call that failed.
TOfferDatabase::TFileState TOfferDatabase::StateAfterFailure() const {
    if (FLastCode == SQLITE_CORRUPT || FLastCode == SQLITE_NOTADB) return TFileState::Broken;
    return LastFailureIsBusy() ? TFileState::Busy : TFileState::Unreadable;
}

// Goes from cheap checks to the costly one, since the integrity check reads the whole file. SQLite
// does not read the file when it opens it, so a file that is no database first shows itself at the
// version query.
TOfferDatabase::TFileState TOfferDatabase::CheckFile() {
    TSqliteStatement query;
    if (!FirstRow(query, "PRAGMA user_version")) return StateAfterFailure();
    // Read out now, because the same statement object is prepared for the next query.
    const qint64 version = query.Int(0);
    if (!FirstRow(query,
                  "SELECT count(*), count(CASE WHEN type = 'table' AND name IN ('watches', "
                  "'listings') THEN 1 END) FROM sqlite_master"))
        return StateAfterFailure();
    const qint64 objects = query.Int(0);
    const qint64 ourTables = query.Int(1);
    // Version 0 is what SQLite gives a new file, so it means empty only when there are no objects
    // either. Version 0 with somebody's tables falls through to Broken.
    if (version == 0 && objects == 0) return TFileState::Empty;
    // Tested before the tables are counted, so a newer file is not called broken for having other
    // tables.
    if (version > SchemaVersion) {
        FLastError = QStringLiteral("schema version %1, newer than ours").arg(version);
        return TFileState::Newer;
    }
    // (Older versions, once there are any, are to be brought up to date here.)
    if (version != SchemaVersion || ourTables != 2) {
        FLastError =
            QStringLiteral("schema version %1 with %2 of our tables").arg(version).arg(ourTables);
        return TFileState::Broken;
    }
    if (!FirstRow(query, "PRAGMA integrity_check")) return StateAfterFailure();
    // A sound file answers with the single row "ok"; otherwise the first problem found becomes the
    // error text.
    const QString verdict = query.Text(0);
    if (verdict != QStringLiteral("ok")) {
        FLastError = verdict;
        return TFileState::Broken;
    }
    return TFileState::Ours;
}

// Commits when Work returns true, and rolls back when it returns false or the commit fails. BEGIN
// IMMEDIATE takes the write lock at the start, so the wait for another program happens here and
// what Work reads cannot be changed by others before the commit. Calls cannot be nested: SQLite
// refuses a BEGIN inside a transaction.
bool TOfferDatabase::InTransaction(const std::function<bool()>& Work) {
    if (!Run(TSql::Begin)) return false;
    if (Work() && Run(TSql::Commit)) return true;
    // Keep what went wrong, not what the rollback says.
    const QString error = FLastError;
    const int code = FLastCode;
    Run(TSql::Rollback);
    FLastError = error;
    FLastCode = code;
    return false;
}

bool TOfferDatabase::CreateSchema() {
    const std::string version = "PRAGMA user_version = " + std::to_string(SchemaVersion);
    // IF NOT EXISTS: another program may have made them since we looked.
    return InTransaction([&] {
        // Being INTEGER PRIMARY KEY, id is SQLite's row id; WritePage relies on that to learn the
        // id of a new listing. No foreign key ties listings to watches, so deleting a watch has to
        // delete its listings too.
        return Run("CREATE TABLE IF NOT EXISTS watches ("
                   " id INTEGER PRIMARY KEY,"
                   " text TEXT NOT NULL UNIQUE,"
                   " last_refreshed INTEGER,"
                   " page BLOB)") &&
               Run("CREATE TABLE IF NOT EXISTS listings ("
                   " id INTEGER PRIMARY KEY,"
                   " watch_id INTEGER NOT NULL,"
                   " url BLOB NOT NULL,"
                   " title TEXT NOT NULL, train TEXT NOT NULL,"
                   " carriage TEXT NOT NULL, departure TEXT NOT NULL,"
                   " updated TEXT NOT NULL,"
                   " first_seen INTEGER NOT NULL, last_seen INTEGER NOT NULL,"
                   " gone_since INTEGER,"
                   " UNIQUE (watch_id, url))") &&
               Run(version.c_str());
    });
}

bool TOfferDatabase::PrepareForUse() {
    // A write-ahead log lets one program read while another writes, and a
    // refresh's commit costs no sync of the whole file.
    return Run("PRAGMA journal_mode = WAL") && Run("PRAGMA synchronous = NORMAL") &&
           Run("PRAGMA temp_store = MEMORY");
}

// Deletes listings not seen for KeepDays, then the surplus of crowded watches, then idle watches.
// The last step spares a watch that still has listings, so it has to come after the other two. Ids
// of deleted rows may stay in a page blob; LoadWatch passes over them.
bool TOfferDatabase::Prune(const QDateTime& Now) {
    const qint64 cutoff = Msecs(Now.addDays(-KeepDays));
    return InTransaction([&] {
        const TSqliteUse old = Use(TSql::PruneOld);
        if (!old) return false;
        old->Bind(1, cutoff);
        if (!Run(*old)) return false;
        // The ids are collected first, so that no row is deleted while the query still reads the
        // table.
        std::vector<qint64> watchIds;
        {
            const TSqliteUse crowded = Use(TSql::PruneCrowded);
            if (!crowded) return false;
            crowded->Bind(1, qint64{KeepPerWatch});
            int code = SQLITE_ROW;
            while ((code = crowded->Step()) == SQLITE_ROW) watchIds.push_back(crowded->Int(0));
            if (!Finished(code)) return false;
        }
        const TSqliteUse surplus = Use(TSql::PruneSurplus);
        if (!surplus) return false;
        // Bound once for all watches. It is the OFFSET, so the latest KeepPerWatch rows are
        // skipped and the rest go: a watch with three rows too many loses the three seen longest
        // ago.
        surplus->Bind(2, qint64{KeepPerWatch});
        for (const qint64 watchId : watchIds) {
            surplus->Bind(1, watchId);
            if (!Run(*surplus)) return false;
        }
        const TSqliteUse idle = Use(TSql::PruneIdle);
        if (!idle) return false;
        idle->Bind(1, cutoff);
        return Run(*idle);
    });
}

// Copies rows with their ids, because the page blobs refer to them. It is therefore meant for a
// store without watches or listings: an id already taken fails the insert and rolls everything
// back.
bool TOfferDatabase::CopyFrom(const QString& Path) {
    // Only read, but attached for writing where that is allowed (SQLite falls
    // back to reading a file it may not write), so the last connection to
    // leave cleans up the journal files; where SQLite cannot even make those
    // beside it, as a file that nobody changes meanwhile.
    const QString file = QUrl::fromLocalFile(Path).toString(QUrl::FullyEncoded);
    bool attached = false;
    for (const QString& mode :
         {QStringLiteral("?mode=rw"), QStringLiteral("?mode=ro&immutable=1")}) {
        // The path is fully encoded, so a "?" in a file name becomes %3F and does not start the
        // parameters early.
        const QString uri = file + mode;
        // Kept apart from attached: a file that can be read but has another schema version ends
        // the loop, as a second mode would not change that.
        bool read = false;
        {
            // The block lets both statements go before DETACH. The version query is left on a row,
            // and SQLite does not detach a database that is still being read.
            TSqliteStatement attach;
            int code =
                FDb ? attach.Prepare(FDb, "ATTACH DATABASE ? AS saved", false) : SQLITE_MISUSE;
            if (code == SQLITE_OK) {
                attach.Bind(1, uri);
                code = attach.Step();
            }
            TSqliteStatement version;
            // Attaching can succeed on a file that cannot be read, so reading its version is the
            // real test.
            if (Finished(code) && FirstRow(version, "PRAGMA saved.user_version")) {
                attached = version.Int(0) == SchemaVersion;
                read = true;
            }
        }
        if (read) break;
        // Frees the name saved for the next attempt. Where nothing was attached this fails, and
        // the result is ignored.
        Run("DETACH DATABASE saved");
    }
    const bool copied = attached && InTransaction([this] {
                            return Run("INSERT INTO watches SELECT * FROM saved.watches") &&
                                   Run("INSERT INTO listings SELECT * FROM saved.listings");
                        });
    // Goes around Run so that a failed detach does not replace the error recorded for the copy.
    if (FDb) sqlite3_exec(FDb, "DETACH DATABASE saved", nullptr, nullptr, nullptr);
    return copied;
}

// Returns -1 both for an unknown text and for a failure; only a failure records an error.
qint64 TOfferDatabase::FindWatch(const QString& Text) {
    const TSqliteUse find = Use(TSql::WatchIdOf);
    if (!find) return -1;
    find->Bind(1, Text);
    const int code = find->Step();
    if (code == SQLITE_ROW) return find->Int(0);
    Finished(code);
    return -1;
}

// The insert does nothing when the text is already there and then yields no new row id, so the id
// is looked up in either case.
qint64 TOfferDatabase::AddWatch(const QString& Text) {
    {
        const TSqliteUse add = Use(TSql::InsertWatch);
        if (!add) return -1;
        add->Bind(1, Text);
        if (!Run(*add)) return -1;
    }
    return FindWatch(Text);
}

// An unknown text gives a watch with only its text set, without a refresh time or offers.
TStoredWatch TOfferDatabase::LoadWatch(const QString& Text, bool WithGone) {
    TStoredWatch watch;
    watch.Text = Text;
    qint64 watchId = -1;
    std::vector<qint64> page;
    {
        const TSqliteUse head = Use(TSql::WatchHead);
        if (!head) return watch;
        head->Bind(1, Text);
        const int code = head->Step();
        if (code != SQLITE_ROW) {
            Finished(code);
            return watch;
        }
        watchId = head->Int(0);
        watch.LastRefreshed = TimeOf(*head, 1);
        page = UnpackIds(head->Blob(2));
    }
    // Maps a row id to its place: a page of ids 7, 3, 9 gives 7→0, 3→1, 9→2. Rows come from the
    // query in no promised order, so this restores the page's.
    std::unordered_map<qint64, qint64> placeOnPage;
    for (size_t place = 0; place < page.size(); ++place)
        placeOnPage.emplace(page[place], static_cast<qint64>(place));

    // Those on the page in its order, then the gone ones, lately gone first.
    struct TPlace {
        qint64 OnPage;
        // The negated time, so that the latest sorts first: offers gone at 2000 and 1000 get -2000
        // and -1000.
        qint64 GoneAgo;
        // The offer's index in watch.Offers as it was read. Sorting these small records spares
        // moving whole offers about.
        size_t Read;
        bool operator<(const TPlace& Other) const {
            return std::tie(OnPage, GoneAgo) < std::tie(Other.OnPage, Other.GoneAgo);
        }
    };
    std::vector<TPlace> order;
    order.reserve(page.size());
    watch.Offers.reserve(page.size());
    const auto take = [&](qint64 Id, TStoredOffer&& Offer) {
        const auto place = placeOnPage.find(Id);
        // A gone offer gets no place even if its id is in the blob. All without a place share the
        // largest OnPage value and so follow the page.
        const bool listed = !Offer.IsGone() && place != placeOnPage.end();
        order.push_back({listed ? place->second : std::numeric_limits<qint64>::max(),
                         Offer.IsGone() ? -Msecs(Offer.GoneSince) : 0, watch.Offers.size()});
        watch.Offers.push_back(std::move(Offer));
    };
    if (!ReadOffers(watchId, WithGone, take)) return watch;
    std::sort(order.begin(), order.end());
    std::vector<TStoredOffer> arranged;
    arranged.reserve(order.size());
    for (const TPlace& place : order) arranged.push_back(std::move(watch.Offers[place.Read]));
    watch.Offers = std::move(arranged);
    return watch;
}

// Hands each offer to Take while the query is still open, so Take must not run the same kept
// statement.
bool TOfferDatabase::ReadOffers(qint64 WatchId, bool WithGone,
                                const std::function<void(qint64, TStoredOffer&&)>& Take) {
    const TSqliteUse rows = Use(WithGone ? TSql::OffersAll : TSql::OffersOnPage);
    if (!rows) return false;
    rows->Bind(1, WatchId);
    int code = SQLITE_ROW;
    while ((code = rows->Step()) == SQLITE_ROW) Take(rows->Int(0), OfferAt(*rows, true));
    return Finished(code);
}

// Clearing instead of making a new object lets the vectors keep their memory from one refresh to
// the next.
void TOfferDatabase::THeld::Clear() {
    FirstOf.clear();
    RowOf.clear();
    Unchanged.clear();
    KnownAt.clear();
    OffPage.clear();
    OffPageIds.clear();
    Listed.clear();
}

// Matches the watch's stored rows to the page and fills vectors by page index; Held must come in
// empty. For a page with addresses A, B, A where only B is stored, as row 12, FirstOf is 0, 1, 0,
// RowOf is -1, 12, -1 and KnownAt is false, true, false.
bool TOfferDatabase::ReadHeld(qint64 WatchId, const std::vector<TTicketListing>& Page,
                              THeld& Held) {
    // The first listing of each address on the page, which a refresh writes.
    Held.Listed.reserve(Page.size());
    Held.FirstOf.reserve(Page.size());
    // emplace leaves an address already there alone and returns its entry, so a repeat gets the
    // index of the first.
    for (size_t i = 0; i < Page.size(); ++i)
        Held.FirstOf.push_back(Held.Listed.emplace(Page[i].Data.Url, i).first->second);
    Held.RowOf.assign(Page.size(), -1);
    Held.Unchanged.assign(Page.size(), false);
    const TSqliteUse rows = Use(TSql::OffersAll);
    if (!rows) return false;
    rows->Bind(1, WatchId);
    int code = SQLITE_ROW;
    while ((code = rows->Step()) == SQLITE_ROW) {
        const auto listed = Held.Listed.find(rows->Blob(1));
        if (listed == Held.Listed.end()) {
            // OffPage and OffPageIds grow together and share their index. They also hold listings
            // that were gone before this refresh.
            Held.OffPage.push_back(OfferAt(*rows, true));
            Held.OffPageIds.push_back(rows->Int(0));
            continue;
        }
        // Listed again: only whether it changed matters, so no cell is made.
        const size_t first = listed->second;
        Held.RowOf[first] = rows->Int(0);
        // A listing that was gone counts as changed even with the same cells, because the update
        // is what clears its gone_since.
        Held.Unchanged[first] = rows->IsNull(9) && SameCells(*rows, Page[first]);
    }
    if (!Finished(code)) return false;
    // A repeated address takes the answer of its first listing, as RowOf is set only there.
    Held.KnownAt.reserve(Page.size());
    for (size_t i = 0; i < Page.size(); ++i)
        Held.KnownAt.push_back(Held.RowOf[Held.FirstOf[i]] >= 0);
    return true;
}

// Writes only the differences, and appends to Order the row id of each distinct address in page
// order. It needs the caller's open transaction, in which Held was read.
bool TOfferDatabase::WritePage(qint64 WatchId, const std::vector<TTicketListing>& Page, qint64 At,
                               const THeld& Held, std::vector<qint64>& Order) {
    const TSqliteUse insert = Use(TSql::AddOffer);
    const TSqliteUse update = Use(TSql::ChangeOffer);
    if (!insert || !update) return false;
    // Both statements take the five cells as parameters 1 to 5, so one binder serves both.
    const auto bindCells = [](TSqliteStatement& query, const TTicketListing& listing) {
        for (size_t cell = 0; cell < TTicketListing::ColumnCount; ++cell)
            query.Bind(static_cast<int>(cell + 1), listing.Cells[cell]);
    };
    // The same for every new listing: bound once, kept across the resets.
    insert->Bind(6, WatchId);
    insert->Bind(8, At);
    insert->Bind(9, At);
    for (size_t i = 0; i < Page.size(); ++i) {
        if (Held.FirstOf[i] != i) continue;  // an address listed twice: the first counts
        const TTicketListing& listing = Page[i];
        const qint64 row = Held.RowOf[i];
        if (row < 0) {
            bindCells(*insert, listing);
            insert->BindBlob(7, listing.Data.Url);
            if (!Run(*insert)) return false;
            // Read right after the insert, before another one on this connection replaces it.
            Order.push_back(sqlite3_last_insert_rowid(FDb));
            continue;
        }
        Order.push_back(row);
        // A listing the same as last time is only seen again: nothing to write.
        if (Held.Unchanged[i]) continue;
        // The update leaves last_seen alone; the SeenOnPage statement sets it for the whole page
        // afterwards.
        bindCells(*update, listing);
        update->Bind(6, row);
        if (!Run(*update)) return false;
    }

    const TSqliteUse gone = Use(TSql::GoneOffer);
    if (!gone) return false;
    gone->Bind(1, At);
    for (size_t off = 0; off < Held.OffPage.size(); ++off) {
        // Already gone before: its first gone time is kept.
        if (Held.OffPage[off].IsGone()) continue;
        gone->Bind(2, Held.OffPageIds[off]);
        if (!Run(*gone)) return false;
    }
    return true;
}

TRecordedRefresh TOfferDatabase::RecordRefresh(const QString& Text,
                                               const std::vector<TTicketListing>& Page,
                                               const QDateTime& At) {
    const qint64 at = Msecs(At);
    THeld& held = FHeld;
    held.Clear();
    TRecordedRefresh recorded;
    // All or nothing for the file, but recorded.News outlives a rollback: when only the last steps
    // or the commit fail, Saved is false and the news is still told.
    recorded.Saved = InTransaction([&] {
        const qint64 watchId = AddWatch(Text);
        if (watchId < 0 || !ReadHeld(watchId, Page, held)) return false;
        // Has to come between reading and writing: it judges the page against what was held before
        // this refresh.
        recorded.News = ClassifyMatchedOffers(held.OffPage, Page, held.KnownAt, At);
        std::vector<qint64> order;
        if (!WritePage(watchId, Page, at, held, order)) return false;
        // Every listing on the page, and only those, is not gone now.
        const TSqliteUse seen = Use(TSql::SeenOnPage);
        const TSqliteUse refreshed = Use(TSql::Refreshed);
        if (!seen || !refreshed) return false;
        seen->Bind(1, at);
        seen->Bind(2, watchId);
        // A named variable, so the bytes bound below still exist when the statement runs.
        const QByteArray packed = PackIds(order);
        refreshed->Bind(1, at);
        refreshed->BindBlob(2, std::string_view(packed.constData(), packed.size()));
        refreshed->Bind(3, watchId);
        return Run(*seen) && Run(*refreshed);
    });
    // Its views of the page end with this call.
    held.Clear();
    // Unsaved before the news was told (another program kept the file longer
    // than the busy time-out): the news is told against what can be read, so
    // nothing seen before is taken for new.
    if (recorded.News.size() != Page.size()) {
        THeld readable;
        if (const qint64 watchId = FindWatch(Text); watchId >= 0) ReadHeld(watchId, Page, readable);
        recorded.News = ClassifyMatchedOffers(readable.OffPage, Page, readable.KnownAt, At);
    }
    return recorded;
}

// For a page that is the same as last time: only the times move, and the stored order stays. A
// text that is not stored updates no row and still returns true.
bool TOfferDatabase::RecordUnchanged(const QString& Text, const QDateTime& At) {
    return InTransaction([&] {
        const TSqliteUse seen = Use(TSql::SeenUnchanged);
        const TSqliteUse refreshed = Use(TSql::RefreshedUnchanged);
        if (!seen || !refreshed) return false;
        seen->Bind(1, Msecs(At));
        seen->Bind(2, Text);
        refreshed->Bind(1, Msecs(At));
        refreshed->Bind(2, Text);
        return Run(*seen) && Run(*refreshed);
    });
}

// The listings go first, because their statement finds the watch by its text; with the watch
// deleted before them, they would stay behind. An unknown text deletes nothing and is no error.
bool TOfferDatabase::RemoveWatch(const QString& Text) {
    return InTransaction([&] {
        const TSqliteUse listings = Use(TSql::DeleteOffers);
        const TSqliteUse watch = Use(TSql::DeleteWatch);
        if (!listings || !watch) return false;
        listings->Bind(1, Text);
        watch->Bind(1, Text);
        return Run(*listings) && Run(*watch);
    });
}
