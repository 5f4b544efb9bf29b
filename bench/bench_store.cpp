// The store of offers seen, measured from the side of the thread that asks
// (the window's), on SQLite files in a fresh temporary folder:
//   bench_store write N
//       prints "first_write_ms=.. next_write_ms=.. max_stall_ms=.. rows=..":
//       from asking the store to record a refresh to its answer, for a first
//       page of N listings (all new) and for the next page (the same N but
//       1 % gone and 1 % new, every other listing one place further down, as
//       when new offers come in at the top), and the longest gap a 1 ms timer
//       on the asking thread saw during both.
//   bench_store sqlite N
//       the floor of the same two refreshes: only their writes, made on
//       SQLite's C interface on this thread with nothing around them (the
//       same schema and pragmas; the new listings inserted, the gone ones
//       marked, every other one's last-seen time set, in one transaction),
//       prints "first_write_ms=.. next_write_ms=..".
//   bench_store load WATCHES N
//       fills a store with WATCHES watches of N listings each and closes it,
//       then prints "open_ms=.. load_ms=.. empty_open_ms=.. empty_load_ms=..
//       max_stall_ms=.. rows=..": from making a store on that file to the
//       answer of a first request (opened, checked, pruned), from then to the
//       answer of the last of WATCHES loads, the same on a new, empty file,
//       and the longest timer gap on the filled file.
#include <sqlite3.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <functional>

#include "watch/OfferStore.h"

namespace {

std::vector<TTicketListing> Page(const std::string& prefix, int from, int count) {
    std::vector<TTicketListing> page;
    page.reserve(static_cast<size_t>(count));
    for (int i = from; i < from + count; ++i) {
        TTicketListing listing;
        const QString n = QString::number(i);
        listing.Cells = {QStringLiteral("北京-上海 T25 硬卧下铺转让 ") + n, QStringLiteral("T25"),
                         QStringLiteral("硬卧"), QStringLiteral("2026-12-%1").arg(i % 28 + 1),
                         QStringLiteral("12-01 10:%1").arg(i % 60, 2, 10, QLatin1Char('0'))};
        listing.Data.Url = QStringLiteral("http://tickets.example.cn/ticket/%1%2.html")
                               .arg(QString::fromStdString(prefix))
                               .arg(i)
                               .toStdString();
        page.push_back(std::move(listing));
    }
    return page;
}

// Runs the event loop until Done has been called, a 1 ms timer ticking on
// this thread meanwhile; the milliseconds it took, and the longest gap
// between ticks in MaxStallMs.
double TimeUntilDone(const std::function<void(std::function<void()> Done)>& Ask,
                     double& MaxStallMs) {
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    QElapsedTimer sinceTick;
    QObject::connect(&ticker, &QTimer::timeout, &ticker, [&] {
        MaxStallMs = std::max(MaxStallMs, sinceTick.nsecsElapsed() / 1e6);
        sinceTick.restart();
    });
    bool done = false;
    QElapsedTimer clock;
    clock.start();
    sinceTick.start();
    ticker.start(1);
    Ask([&] { done = true; });
    while (!done) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const double ms = clock.nsecsElapsed() / 1e6;
    MaxStallMs = std::max(MaxStallMs, sinceTick.nsecsElapsed() / 1e6);
    return ms;
}

// Waits until every request asked before has been served.
void Settle(TOfferStore& Store) {
    double ignored = 0;
    TimeUntilDone(
        [&](std::function<void()> Done) {
            Store.LoadWatch(QString(), nullptr, [Done](const TStoredWatch&) { Done(); });
        },
        ignored);
}

int Write(int count) {
    QTemporaryDir dir;
    TOfferStore store(dir.filePath(QStringLiteral("offers.sqlite")));
    Settle(store);
    const QDateTime at = QDateTime::currentDateTimeUtc();
    const std::vector<TTicketListing> first = Page("a", 0, count);
    // 1 % new at the top, 1 % gone at the bottom: every kept listing moves.
    std::vector<TTicketListing> next = Page("b", 0, count / 100);
    const std::vector<TTicketListing> kept = Page("a", 0, count - count / 100);
    next.insert(next.end(), kept.begin(), kept.end());

    double stall = 0;
    size_t rows = 0;
    const auto record = [&](const std::vector<TTicketListing>& page, const QDateTime& when) {
        return TimeUntilDone(
            [&](std::function<void()> Done) {
                store.RecordRefresh(QStringLiteral("T25"), page, when, nullptr,
                                    [&rows, Done](const TRecordedRefresh& r) {
                                        rows = r.Saved ? r.News.size() : 0;
                                        Done();
                                    });
            },
            stall);
    };
    const double firstMs = record(first, at);
    const double nextMs = record(next, at.addSecs(300));
    std::printf("first_write_ms=%.2f next_write_ms=%.2f max_stall_ms=%.2f rows=%zu\n", firstMs,
                nextMs, stall, rows);
    return rows == static_cast<size_t>(count) ? 0 : 1;
}

// The writes of a refresh alone: Page's listings from From on inserted,
// those of Gone marked gone and the rest seen now, in one transaction; ms.
double BareWrites(sqlite3* Db, const std::vector<TTicketListing>& Page, size_t From,
                  const std::vector<qint64>& Gone, qint64 At) {
    QElapsedTimer clock;
    clock.start();
    sqlite3_exec(Db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(Db,
                       "INSERT INTO listings (title, train, carriage, departure, updated, "
                       "watch_id, url, first_seen, last_seen) VALUES (?, ?, ?, ?, ?, 1, ?, ?, ?)",
                       -1, &insert, nullptr);
    for (size_t i = From; i < Page.size(); ++i) {
        QByteArray cells[TTicketListing::ColumnCount];
        for (size_t c = 0; c < TTicketListing::ColumnCount; ++c) {
            cells[c] = Page[i].Cells[c].toUtf8();
            sqlite3_bind_text(insert, static_cast<int>(c + 1), cells[c].constData(),
                              static_cast<int>(cells[c].size()), SQLITE_STATIC);
        }
        sqlite3_bind_blob(insert, 6, Page[i].Data.Url.data(),
                          static_cast<int>(Page[i].Data.Url.size()), SQLITE_STATIC);
        sqlite3_bind_int64(insert, 7, At);
        sqlite3_bind_int64(insert, 8, At);
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_stmt* gone = nullptr;
    sqlite3_prepare_v2(Db, "UPDATE listings SET gone_since = ? WHERE id = ?", -1, &gone, nullptr);
    for (const qint64 id : Gone) {
        sqlite3_bind_int64(gone, 1, At);
        sqlite3_bind_int64(gone, 2, id);
        sqlite3_step(gone);
        sqlite3_reset(gone);
    }
    sqlite3_finalize(gone);
    sqlite3_stmt* seen = nullptr;
    sqlite3_prepare_v2(Db,
                       "UPDATE listings SET last_seen = ?1 WHERE watch_id = 1 AND gone_since IS "
                       "NULL AND last_seen <> ?1",
                       -1, &seen, nullptr);
    sqlite3_bind_int64(seen, 1, At);
    sqlite3_step(seen);
    sqlite3_finalize(seen);
    sqlite3_exec(Db, "COMMIT", nullptr, nullptr, nullptr);
    return clock.nsecsElapsed() / 1e6;
}

int Bare(int count) {
    QTemporaryDir dir;
    sqlite3* db = nullptr;
    if (sqlite3_open(dir.filePath(QStringLiteral("bare.sqlite")).toUtf8().constData(), &db) !=
        SQLITE_OK)
        return 1;
    sqlite3_exec(db,
                 "PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL; PRAGMA temp_store = "
                 "MEMORY; CREATE TABLE listings (id INTEGER PRIMARY KEY, watch_id INTEGER NOT "
                 "NULL, url BLOB NOT NULL, title TEXT NOT NULL, train TEXT NOT NULL, carriage "
                 "TEXT NOT NULL, departure TEXT NOT NULL, updated TEXT NOT NULL, first_seen "
                 "INTEGER NOT NULL, last_seen INTEGER NOT NULL, gone_since INTEGER, UNIQUE "
                 "(watch_id, url))",
                 nullptr, nullptr, nullptr);
    const std::vector<TTicketListing> first = Page("a", 0, count);
    // As in Write: 1 % new at the top, the last 1 % gone.
    std::vector<TTicketListing> next = Page("b", 0, count / 100);
    std::vector<qint64> gone;
    for (int i = count - count / 100; i < count; ++i) gone.push_back(i + 1);
    const qint64 at = QDateTime::currentMSecsSinceEpoch();
    const double firstMs = BareWrites(db, first, 0, {}, at);
    const double nextMs = BareWrites(db, next, 0, gone, at + 300000);
    sqlite3_close(db);
    std::printf("first_write_ms=%.2f next_write_ms=%.2f\n", firstMs, nextMs);
    return 0;
}

// From making a store on Path to the answer of a first request (the file
// opened, checked and pruned), and on to the answer of the last of Watches
// loads asked for then.
void OpenAndLoad(const QString& Path, int Watches, double& OpenMs, double& LoadMs, double& Stall,
                 size_t& Rows) {
    std::unique_ptr<TOfferStore> store;
    OpenMs = TimeUntilDone(
        [&](std::function<void()> Done) {
            store = std::make_unique<TOfferStore>(Path);
            store->LoadWatch(QString(), nullptr, [Done](const TStoredWatch&) { Done(); });
        },
        Stall);
    LoadMs = TimeUntilDone(
        [&](std::function<void()> Done) {
            auto left = std::make_shared<int>(Watches);
            for (int w = 0; w < Watches; ++w) {
                store->LoadWatch(QStringLiteral("watch %1").arg(w), nullptr,
                                 [&Rows, left, Done](const TStoredWatch& watch) {
                                     Rows += watch.Offers.size();
                                     if (--*left == 0) Done();
                                 });
            }
        },
        Stall);
}

int Load(int watches, int count) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("offers.sqlite"));
    {
        TOfferStore store(path);
        const QDateTime at = QDateTime::currentDateTimeUtc();
        for (int w = 0; w < watches; ++w)
            store.RecordRefresh(QStringLiteral("watch %1").arg(w),
                                Page(QStringLiteral("w%1-").arg(w).toStdString(), 0, count), at);
    }
    double openMs = 0, loadMs = 0, stall = 0, emptyOpenMs = 0, emptyLoadMs = 0, ignored = 0;
    size_t rows = 0, emptyRows = 0;
    OpenAndLoad(path, watches, openMs, loadMs, stall, rows);
    OpenAndLoad(dir.filePath(QStringLiteral("empty.sqlite")), watches, emptyOpenMs, emptyLoadMs,
                ignored, emptyRows);
    std::printf(
        "open_ms=%.2f load_ms=%.2f empty_open_ms=%.2f empty_load_ms=%.2f max_stall_ms=%.2f "
        "rows=%zu\n",
        openMs, loadMs, emptyOpenMs, emptyLoadMs, stall, rows);
    return rows == static_cast<size_t>(watches) * static_cast<size_t>(count) ? 0 : 1;
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 3 && args[1] == QStringLiteral("write")) return Write(args[2].toInt());
    if (args.size() == 3 && args[1] == QStringLiteral("sqlite")) return Bare(args[2].toInt());
    if (args.size() == 4 && args[1] == QStringLiteral("load"))
        return Load(args[2].toInt(), args[3].toInt());
    std::fprintf(
        stderr, "usage: bench_store write N | bench_store sqlite N | bench_store load WATCHES N\n");
    return 2;
}
