// The 规律 tab of the history dialog over a store holding 10,000 offers of one
// watch, recorded over 30 days (400 refreshes, each bringing 25 new offers and
// taking the 25 before away):
//   bench_pattern
//       prints "picked_at_open_ms=.. picked_later_ms=.. max_stall_ms=..
//       offers=..": from picking the tab to the end of the paint of its last
//       chart, once picked as the dialog opens (the figures still being worked
//       out on the store's thread) and once picked after they are in; the
//       longest gap a 1 ms timer on the UI thread saw from picking the tab
//       to the end of the first; the store's time to work the figures out
//       (asked to answered).
//   bench_pattern picture FILE
//       draws the tab as the README shows it into FILE (PNG): 30 days of a
//       watch refreshed every 5 minutes, whose offers come mostly in the
//       morning and the evening and mostly go within a quarter of an hour.
#include <QApplication>
#include <QElapsedTimer>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <random>
#include <set>

#include "app/HistoryDialog.h"
#include "app/StatsChart.h"
#include "app/WatchStatsView.h"
#include "watch/OfferStore.h"

namespace {

constexpr int kRefreshes = 400;
constexpr int kNewEachRefresh = 25;

void Fill(TOfferStore& Store) {
    const QDateTime start = QDateTime::currentDateTime().addDays(-29);
    int written = 0;
    for (int refresh = 0; refresh < kRefreshes; ++refresh) {
        std::vector<TTicketListing> page;
        for (int i = 0; i < kNewEachRefresh; ++i) {
            const int id = refresh * kNewEachRefresh + i;
            TTicketListing listing;
            listing.Cells = {QStringLiteral("转让T25硬卧 第%1张").arg(id), QStringLiteral("T25"),
                             QStringLiteral("硬卧"), QStringLiteral("2026-12-30"),
                             QStringLiteral("12-01 08:00")};
            listing.Data.Url = "http://site/" + std::to_string(id);
            page.push_back(std::move(listing));
        }
        Store.RecordRefresh(QStringLiteral("T25"), std::move(page),
                            start.addSecs(qint64(refresh) * 29 * 24 * 3600 / kRefreshes), nullptr,
                            [&](const TRecordedRefresh&) { ++written; });
    }
    while (written < kRefreshes) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// From picking the pattern tab of a new dialog (after Wait, if given) to the
// end of the paint of its last chart; the longest UI stall into MaxStallMs.
double PickAndDraw(TOfferStore& Store, bool AfterFiguresAreIn, double& MaxStallMs) {
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    QElapsedTimer sinceTick;
    QObject::connect(&ticker, &QTimer::timeout, &ticker, [&] {
        MaxStallMs = std::max(MaxStallMs, sinceTick.nsecsElapsed() / 1e6);
        sinceTick.restart();
    });
    sinceTick.start();
    ticker.start(1);

    THistoryDialog dialog(&Store, QStringLiteral("T25"), 5, {});
    dialog.show();
    if (AfterFiguresAreIn) {
        // Asked before the history: once it is in, so are they.
        bool loaded = false;
        QObject::connect(&dialog, &THistoryDialog::HistoryLoaded, &dialog, [&] { loaded = true; });
        while (!loaded) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QCoreApplication::processEvents();
    }
    bool drawn = false;
    QElapsedTimer clock;
    QObject::connect(&dialog, &THistoryDialog::StatsShown, &dialog, [&] {
        // The last chart's paint ends before the next turn of the loop.
        dialog.View_Stats->Chart_Listed->viewport()->repaint();
        drawn = true;
    });
    // The dialog's own first paint is not the tab's.
    QCoreApplication::processEvents();
    MaxStallMs = 0;
    sinceTick.restart();
    clock.start();
    dialog.Tabs_History->setCurrentWidget(dialog.View_Stats);
    while (!drawn) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const double ms = clock.nsecsElapsed() / 1e6;
    MaxStallMs = std::max(MaxStallMs, sinceTick.nsecsElapsed() / 1e6);
    return ms;
}

// Records the README's history: every 5 minutes, the offers listed then.
void FillLikeAHunt(TOfferStore& Store) {
    std::mt19937 random;  // the same picture every time
    std::discrete_distribution<int> hourOf(
        {1, 0, 0, 0, 0, 1, 2, 14, 16, 6, 3, 2, 3, 2, 2, 2, 3, 4, 6, 12, 13, 6, 3, 1});
    std::exponential_distribution<double> minutesListed(1 / 20.0);
    struct TOffer {
        qint64 From, To;
        int Id;
    };
    std::vector<TOffer> offers;
    const QDateTime start(QDate::currentDate().addDays(-30), QTime(0, 0));
    for (int day = 0; day < 30; ++day)
        for (int n = 0; n < 6; ++n) {
            const qint64 from = (day * 24 + hourOf(random)) * 3600 + qint64(random() % 3600);
            offers.push_back(
                {from, from + qint64(minutesListed(random) * 60) + 60, int(offers.size())});
        }
    int asked = 0, written = 0;
    for (qint64 at = 0; at < 30 * 24 * 3600; at += 300) {
        std::vector<TTicketListing> page;
        for (const TOffer& offer : offers) {
            if (offer.From > at || offer.To <= at) continue;
            TTicketListing listing;
            listing.Cells = {QStringLiteral("转让T25硬卧 第%1张").arg(offer.Id),
                             QStringLiteral("T25"), QStringLiteral("硬卧"),
                             QStringLiteral("2026-12-30"), QStringLiteral("12-01 08:00")};
            listing.Data.Url = "http://site/" + std::to_string(offer.Id);
            page.push_back(std::move(listing));
        }
        ++asked;
        Store.RecordRefresh(QStringLiteral("T25"), std::move(page), start.addSecs(at), nullptr,
                            [&](const TRecordedRefresh&) { ++written; });
    }
    while (written < asked) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

int Picture(const QString& File) {
    QTemporaryDir dir;
    TOfferStore store(dir.filePath(QStringLiteral("offers.sqlite")));
    FillLikeAHunt(store);
    THistoryDialog dialog(&store, QStringLiteral("T25"), 5, {});
    dialog.resize(900, 760);
    dialog.show();
    bool shown = false;
    QObject::connect(&dialog, &THistoryDialog::StatsShown, &dialog, [&] { shown = true; });
    dialog.Tabs_History->setCurrentWidget(dialog.View_Stats);
    while (!shown) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QCoreApplication::processEvents();
    return dialog.grab().save(File, "PNG") ? 0 : 1;
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    if (argc == 3 && std::string(argv[1]) == "picture")
        return Picture(QString::fromLocal8Bit(argv[2]));
    QTemporaryDir dir;
    TOfferStore store(dir.filePath(QStringLiteral("offers.sqlite")));
    Fill(store);
    double stall = 0, ignored = 0;
    const double atOpen = PickAndDraw(store, false, stall);
    const double later = PickAndDraw(store, true, ignored);
    int offers = 0;
    QElapsedTimer figures;
    figures.start();
    store.LoadStats(QStringLiteral("T25"), QDateTime::currentDateTime(), 5, nullptr,
                    [&](const TWatchStats& stats) { offers = stats.Offers; });
    while (offers == 0) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const double figuresMs = figures.nsecsElapsed() / 1e6;
    std::printf(
        "picked_at_open_ms=%.2f picked_later_ms=%.2f max_stall_ms=%.2f figures_ms=%.2f offers=%d\n",
        atOpen, later, stall, figuresMs, offers);
    return 0;
}
