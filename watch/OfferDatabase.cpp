#include "watch/OfferDatabase.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <QVariant>
#include <QtEndian>
#include <algorithm>
#include <limits>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace {

// SQLite's primary result codes this store tells apart.
constexpr int kSqliteCorrupt = 11;
constexpr int kSqliteNotADatabase = 26;
constexpr int kSqliteBusy = 5;
constexpr int kSqliteLocked = 6;

// Two programs may share the file: a write waits this long for the other's.
const QString kConnectOptions = QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000");

qint64 Msecs(const QDateTime& Time) {
    return Time.toMSecsSinceEpoch();
}

QDateTime TimeOf(const QVariant& Value) {
    return Value.isNull() ? QDateTime()
                          : QDateTime::fromMSecsSinceEpoch(Value.toLongLong(), Qt::UTC);
}

QByteArray UrlBytes(const TTicketListing& Listing) {
    return QByteArray(Listing.Data.Url.data(), static_cast<qsizetype>(Listing.Data.Url.size()));
}

std::string UrlOf(const QVariant& Value) {
    return Value.toByteArray().toStdString();
}

// A watch's page: the row ids of its listings in order, 64-bit little-endian.
QByteArray PackIds(const std::vector<qint64>& Ids) {
    QByteArray packed(static_cast<qsizetype>(Ids.size() * sizeof(qint64)), Qt::Uninitialized);
    for (size_t i = 0; i < Ids.size(); ++i)
        qToLittleEndian(Ids[i], packed.data() + i * sizeof(qint64));
    return packed;
}

std::vector<qint64> UnpackIds(const QByteArray& Packed) {
    std::vector<qint64> ids(static_cast<size_t>(Packed.size()) / sizeof(qint64));
    for (size_t i = 0; i < ids.size(); ++i)
        ids[i] = qFromLittleEndian<qint64>(Packed.constData() + i * sizeof(qint64));
    return ids;
}

}  // namespace

TOfferDatabase::TOfferDatabase(QString ConnectionName) : FName(std::move(ConnectionName)) {}

TOfferDatabase::~TOfferDatabase() {
    Close();
}

bool TOfferDatabase::OpenFile(const QString& Path) {
    Close();
    FDb = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), FName);
    FDb.setDatabaseName(Path);
    FDb.setConnectOptions(kConnectOptions);
    return FDb.open() || Fail(FDb.lastError());
}

bool TOfferDatabase::OpenInMemory() {
    Close();
    FDb = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), FName);
    FDb.setDatabaseName(QStringLiteral(":memory:"));
    // File names as URIs, for CopyFrom's read-only attachment.
    FDb.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI"));
    return FDb.open() || Fail(FDb.lastError());
}

void TOfferDatabase::Close() {
    if (!FDb.isValid()) return;
    FDb.close();
    FDb = QSqlDatabase();
    QSqlDatabase::removeDatabase(FName);
}

bool TOfferDatabase::Fail(const QSqlError& Error) {
    FLastError = Error.text();
    FLastCode = Error.nativeErrorCode().toInt() & 0xff;
    return false;
}

bool TOfferDatabase::Run(QSqlQuery& Query) {
    return Query.exec() || Fail(Query.lastError());
}

bool TOfferDatabase::Run(const QString& Sql) {
    QSqlQuery query(FDb);
    return query.exec(Sql) || Fail(query.lastError());
}

bool TOfferDatabase::LastFailureIsBusy() const {
    return FLastCode == kSqliteBusy || FLastCode == kSqliteLocked;
}

TOfferDatabase::TFileState TOfferDatabase::StateAfterFailure() const {
    if (FLastCode == kSqliteCorrupt || FLastCode == kSqliteNotADatabase) return TFileState::Broken;
    return LastFailureIsBusy() ? TFileState::Busy : TFileState::Unreadable;
}

TOfferDatabase::TFileState TOfferDatabase::CheckFile() {
    QSqlQuery query(FDb);
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("PRAGMA user_version")) || !query.next()) {
        Fail(query.lastError());
        return StateAfterFailure();
    }
    const int version = query.value(0).toInt();
    if (!query.exec(QStringLiteral(
            "SELECT count(*), count(CASE WHEN type = 'table' AND name IN ('watches', 'listings') "
            "THEN 1 END) FROM sqlite_master")) ||
        !query.next()) {
        Fail(query.lastError());
        return StateAfterFailure();
    }
    const int objects = query.value(0).toInt();
    const int ourTables = query.value(1).toInt();
    if (version == 0 && objects == 0) return TFileState::Empty;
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
    if (!query.exec(QStringLiteral("PRAGMA integrity_check")) || !query.next()) {
        Fail(query.lastError());
        return StateAfterFailure();
    }
    if (query.value(0).toString() != QStringLiteral("ok")) {
        FLastError = query.value(0).toString();
        return TFileState::Broken;
    }
    return TFileState::Ours;
}

bool TOfferDatabase::InTransaction(const std::function<bool()>& Work) {
    if (!Run(QStringLiteral("BEGIN IMMEDIATE"))) return false;
    if (Work() && Run(QStringLiteral("COMMIT"))) return true;
    // Keep what went wrong, not what the rollback says.
    const QString error = FLastError;
    const int code = FLastCode;
    QSqlQuery(FDb).exec(QStringLiteral("ROLLBACK"));
    FLastError = error;
    FLastCode = code;
    return false;
}

bool TOfferDatabase::CreateSchema() {
    // IF NOT EXISTS: another program may have made them since we looked.
    return InTransaction([this] {
        return Run(QStringLiteral("CREATE TABLE IF NOT EXISTS watches ("
                                  " id INTEGER PRIMARY KEY,"
                                  " text TEXT NOT NULL UNIQUE,"
                                  " last_refreshed INTEGER,"
                                  " page BLOB)")) &&
               Run(QStringLiteral("CREATE TABLE IF NOT EXISTS listings ("
                                  " id INTEGER PRIMARY KEY,"
                                  " watch_id INTEGER NOT NULL,"
                                  " url BLOB NOT NULL,"
                                  " title TEXT NOT NULL, train TEXT NOT NULL,"
                                  " carriage TEXT NOT NULL, departure TEXT NOT NULL,"
                                  " updated TEXT NOT NULL,"
                                  " first_seen INTEGER NOT NULL, last_seen INTEGER NOT NULL,"
                                  " gone_since INTEGER,"
                                  " UNIQUE (watch_id, url))")) &&
               Run(QStringLiteral("PRAGMA user_version = %1").arg(SchemaVersion));
    });
}

bool TOfferDatabase::PrepareForUse() {
    // A write-ahead log lets one program read while another writes, and a
    // refresh's commit costs no sync of the whole file.
    return Run(QStringLiteral("PRAGMA journal_mode = WAL")) &&
           Run(QStringLiteral("PRAGMA synchronous = NORMAL")) &&
           Run(QStringLiteral("PRAGMA temp_store = MEMORY"));
}

bool TOfferDatabase::Prune(const QDateTime& Now) {
    const qint64 cutoff = Msecs(Now.addDays(-KeepDays));
    return InTransaction([&] {
        QSqlQuery old(FDb);
        old.prepare(QStringLiteral("DELETE FROM listings WHERE last_seen < ?"));
        old.addBindValue(cutoff);
        if (!Run(old)) return false;
        // Only the watches over the limit are sorted, each on its own.
        QSqlQuery crowded(FDb);
        crowded.prepare(
            QStringLiteral("SELECT watch_id FROM listings GROUP BY watch_id HAVING count(*) > ?"));
        crowded.addBindValue(KeepPerWatch);
        if (!Run(crowded)) return false;
        std::vector<qint64> watchIds;
        while (crowded.next()) watchIds.push_back(crowded.value(0).toLongLong());
        QSqlQuery surplus(FDb);
        surplus.prepare(QStringLiteral(
            "DELETE FROM listings WHERE id IN (SELECT id FROM listings WHERE watch_id = ?"
            " ORDER BY last_seen DESC, first_seen DESC, id DESC LIMIT -1 OFFSET ?)"));
        for (const qint64 watchId : watchIds) {
            surplus.bindValue(0, watchId);
            surplus.bindValue(1, KeepPerWatch);
            if (!Run(surplus)) return false;
        }
        QSqlQuery idle(FDb);
        idle.prepare(QStringLiteral(
            "DELETE FROM watches WHERE (last_refreshed IS NULL OR last_refreshed < ?)"
            " AND NOT EXISTS (SELECT 1 FROM listings WHERE watch_id = watches.id)"));
        idle.addBindValue(cutoff);
        return Run(idle);
    });
}

bool TOfferDatabase::CopyFrom(const QString& Path) {
    // Only read, but attached for writing where that is allowed (SQLite falls
    // back to reading a file it may not write), so the last connection to
    // leave cleans up the journal files; where SQLite cannot even make those
    // beside it, as a file that nobody changes meanwhile.
    const QString file = QUrl::fromLocalFile(Path).toString(QUrl::FullyEncoded);
    bool attached = false;
    for (const QString& mode :
         {QStringLiteral("?mode=rw"), QStringLiteral("?mode=ro&immutable=1")}) {
        QSqlQuery attach(FDb);
        attach.prepare(QStringLiteral("ATTACH DATABASE ? AS saved"));
        attach.addBindValue(QString(file + mode));
        QSqlQuery version(FDb);
        if (Run(attach) && version.exec(QStringLiteral("PRAGMA saved.user_version")) &&
            version.next()) {
            attached = version.value(0).toInt() == SchemaVersion;
            break;
        }
        Run(QStringLiteral("DETACH DATABASE saved"));
    }
    const bool copied =
        attached && InTransaction([this] {
            return Run(QStringLiteral("INSERT INTO watches SELECT * FROM saved.watches")) &&
                   Run(QStringLiteral("INSERT INTO listings SELECT * FROM saved.listings"));
        });
    QSqlQuery(FDb).exec(QStringLiteral("DETACH DATABASE saved"));
    return copied;
}

qint64 TOfferDatabase::FindWatch(const QString& Text) {
    QSqlQuery find(FDb);
    find.prepare(QStringLiteral("SELECT id FROM watches WHERE text = ?"));
    find.addBindValue(Text);
    return Run(find) && find.next() ? find.value(0).toLongLong() : -1;
}

qint64 TOfferDatabase::AddWatch(const QString& Text) {
    QSqlQuery add(FDb);
    add.prepare(
        QStringLiteral("INSERT INTO watches (text) VALUES (?) ON CONFLICT (text) DO NOTHING"));
    add.addBindValue(Text);
    return Run(add) ? FindWatch(Text) : -1;
}

TStoredWatch TOfferDatabase::LoadWatch(const QString& Text, bool WithGone) {
    TStoredWatch watch;
    watch.Text = Text;
    QSqlQuery head(FDb);
    head.prepare(QStringLiteral("SELECT id, last_refreshed, page FROM watches WHERE text = ?"));
    head.addBindValue(Text);
    if (!Run(head) || !head.next()) return watch;
    const qint64 watchId = head.value(0).toLongLong();
    watch.LastRefreshed = TimeOf(head.value(1));
    std::unordered_map<qint64, qint64> placeOnPage;
    const std::vector<qint64> page = UnpackIds(head.value(2).toByteArray());
    for (size_t place = 0; place < page.size(); ++place)
        placeOnPage.emplace(page[place], static_cast<qint64>(place));

    // Those on the page in its order, then the gone ones, lately gone first.
    struct TPlace {
        qint64 OnPage;
        qint64 GoneAgo;
        size_t Read;
        bool operator<(const TPlace& Other) const {
            return std::tie(OnPage, GoneAgo) < std::tie(Other.OnPage, Other.GoneAgo);
        }
    };
    std::vector<TPlace> order;
    const auto take = [&](qint64 Id, TStoredOffer&& Offer) {
        const auto place = placeOnPage.find(Id);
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

bool TOfferDatabase::ReadOffers(qint64 WatchId, bool WithGone,
                                const std::function<void(qint64, TStoredOffer&&)>& Take) {
    QSqlQuery rows(FDb);
    rows.setForwardOnly(true);
    rows.prepare(QStringLiteral("SELECT id, url, title, train, carriage, departure, updated,"
                                " first_seen, last_seen, gone_since FROM listings"
                                " WHERE watch_id = ? %1")
                     .arg(WithGone ? QString() : QStringLiteral("AND gone_since IS NULL")));
    rows.addBindValue(WatchId);
    if (!Run(rows)) return false;
    while (rows.next()) {
        TStoredOffer offer;
        offer.Listing.Data.Url = UrlOf(rows.value(1));
        for (size_t cell = 0; cell < TTicketListing::ColumnCount; ++cell)
            offer.Listing.Cells[cell] = rows.value(static_cast<int>(2 + cell)).toString();
        offer.FirstSeen = TimeOf(rows.value(7));
        offer.LastSeen = TimeOf(rows.value(8));
        offer.GoneSince = TimeOf(rows.value(9));
        Take(rows.value(0).toLongLong(), std::move(offer));
    }
    return true;
}

bool TOfferDatabase::ReadHeld(qint64 WatchId, THeld& Held) {
    const bool read = ReadOffers(WatchId, true, [&](qint64 Id, TStoredOffer&& Offer) {
        Held.Ids.push_back(Id);
        Held.Offers.push_back(std::move(Offer));
    });
    if (!read) return false;
    // Views of the addresses, now that the offers stay where they are.
    Held.ByUrl.reserve(Held.Offers.size());
    for (size_t row = 0; row < Held.Offers.size(); ++row)
        Held.ByUrl.emplace(Held.Offers[row].Listing.Data.Url, row);
    return true;
}

bool TOfferDatabase::WritePage(qint64 WatchId, const std::vector<TTicketListing>& Page, qint64 At,
                               const THeld& Held, std::vector<qint64>& Order) {
    QSqlQuery insert(FDb);
    insert.prepare(QStringLiteral(
        "INSERT INTO listings (title, train, carriage, departure, updated, watch_id, url,"
        " first_seen, last_seen) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    QSqlQuery update(FDb);
    update.prepare(QStringLiteral(
        "UPDATE listings SET title = ?, train = ?, carriage = ?, departure = ?, updated = ?,"
        " gone_since = NULL WHERE id = ?"));
    const auto bindCells = [](QSqlQuery& query, const TTicketListing& listing) {
        for (size_t cell = 0; cell < TTicketListing::ColumnCount; ++cell)
            query.bindValue(static_cast<int>(cell), listing.Cells[cell]);
    };
    std::vector<bool> onPage(Held.Offers.size(), false);
    std::unordered_set<std::string_view> added;
    for (const TTicketListing& listing : Page) {
        const auto known = Held.ByUrl.find(listing.Data.Url);
        if (known == Held.ByUrl.end()) {
            if (!added.insert(listing.Data.Url).second) continue;  // twice on one page
            bindCells(insert, listing);
            insert.bindValue(5, WatchId);
            insert.bindValue(6, UrlBytes(listing));
            insert.bindValue(7, At);
            insert.bindValue(8, At);
            if (!Run(insert)) return false;
            Order.push_back(insert.lastInsertId().toLongLong());
            continue;
        }
        const size_t row = known->second;
        if (onPage[row]) continue;
        onPage[row] = true;
        Order.push_back(Held.Ids[row]);
        // A listing the same as last time is only seen again: nothing to write.
        if (!Held.Offers[row].IsGone() && Held.Offers[row].Listing.Cells == listing.Cells) continue;
        bindCells(update, listing);
        update.bindValue(5, Held.Ids[row]);
        if (!Run(update)) return false;
    }

    QSqlQuery gone(FDb);
    gone.prepare(QStringLiteral("UPDATE listings SET gone_since = ? WHERE id = ?"));
    for (size_t row = 0; row < Held.Offers.size(); ++row) {
        if (onPage[row] || Held.Offers[row].IsGone()) continue;
        gone.bindValue(0, At);
        gone.bindValue(1, Held.Ids[row]);
        if (!Run(gone)) return false;
    }
    return true;
}

TRecordedRefresh TOfferDatabase::RecordRefresh(const QString& Text,
                                               const std::vector<TTicketListing>& Page,
                                               const QDateTime& At) {
    const qint64 at = Msecs(At);
    THeld held;
    TRecordedRefresh recorded;
    recorded.Saved = InTransaction([&] {
        const qint64 watchId = AddWatch(Text);
        if (watchId < 0 || !ReadHeld(watchId, held)) return false;
        recorded.News = ClassifyOffers(held.Offers, Page, At);
        std::vector<qint64> order;
        if (!WritePage(watchId, Page, at, held, order)) return false;
        // Every listing on the page, and only those, is not gone now.
        QSqlQuery seen(FDb);
        seen.prepare(QStringLiteral(
            "UPDATE listings SET last_seen = ? WHERE watch_id = ? AND gone_since IS NULL"));
        seen.addBindValue(at);
        seen.addBindValue(watchId);
        QSqlQuery refreshed(FDb);
        refreshed.prepare(
            QStringLiteral("UPDATE watches SET last_refreshed = ?, page = ? WHERE id = ?"));
        refreshed.addBindValue(at);
        refreshed.addBindValue(PackIds(order));
        refreshed.addBindValue(watchId);
        return Run(seen) && Run(refreshed);
    });
    // Unsaved before the news was told (another program kept the file longer
    // than the busy time-out): the news is told against what can be read, so
    // nothing seen before is taken for new.
    if (recorded.News.size() != Page.size()) {
        THeld readable;
        if (const qint64 watchId = FindWatch(Text); watchId >= 0) ReadHeld(watchId, readable);
        recorded.News = ClassifyOffers(readable.Offers, Page, At);
    }
    return recorded;
}

bool TOfferDatabase::RecordUnchanged(const QString& Text, const QDateTime& At) {
    return InTransaction([&] {
        QSqlQuery seen(FDb);
        seen.prepare(
            QStringLiteral("UPDATE listings SET last_seen = ? WHERE gone_since IS NULL"
                           " AND watch_id IN (SELECT id FROM watches WHERE text = ?)"));
        seen.addBindValue(Msecs(At));
        seen.addBindValue(Text);
        QSqlQuery refreshed(FDb);
        refreshed.prepare(QStringLiteral("UPDATE watches SET last_refreshed = ? WHERE text = ?"));
        refreshed.addBindValue(Msecs(At));
        refreshed.addBindValue(Text);
        return Run(seen) && Run(refreshed);
    });
}

bool TOfferDatabase::RemoveWatch(const QString& Text) {
    return InTransaction([&] {
        QSqlQuery listings(FDb);
        listings.prepare(QStringLiteral(
            "DELETE FROM listings WHERE watch_id IN (SELECT id FROM watches WHERE text = ?)"));
        listings.addBindValue(Text);
        QSqlQuery watch(FDb);
        watch.prepare(QStringLiteral("DELETE FROM watches WHERE text = ?"));
        watch.addBindValue(Text);
        return Run(listings) && Run(watch);
    });
}
