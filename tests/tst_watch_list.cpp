// Search sessions and the watch list without a window: a session's refreshes
// against the sample site, the rounds on a clock of the test's own, and the
// rows of a refreshed list under every sort.
#include <QSignalSpy>
#include <QtTest>
#include <functional>
#include <memory>
#include <random>

#include "DeadPort.h"
#include "TestClock.h"
#include "sample-site/SampleSite.h"
#include "search/SearchWorkers.h"
#include "watch/StatusTexts.h"
#include "watch/TicketDateKeys.h"
#include "watch/TicketListModel.h"
#include "watch/TicketSearch.h"
#include "watch/TicketSortModel.h"
#include "watch/WatchList.h"
#include "watch/WatchNarrowing.h"

using namespace std::chrono_literals;

class TestWatchList : public QObject {
    Q_OBJECT

private slots:
    void cleanup();
    void roundsSpreadRefreshesAcrossTheInterval();
    void roundOfWatchesGoesOnKeptConnections();
    void oneWatchIsRefreshedAnIntervalAfterItsLastRefreshEnded();
    void listHoldsAtMostTwentyWatches();
    void pausedListStartsNoRefreshAndGoesOnWithAFreshRound();
    void emptyPageKeepsTheRowsOnce();
    void refreshAskedForWhileOneRunsFollowsIt();
    void rememberedWatchTellsOnlyWhatItsHistoryLacks_data();
    void rememberedWatchTellsOnlyWhatItsHistoryLacks();
    void unchangedPageCountsAsSeen();
    void listRestsWhileARefreshRunsPastTheNextOnesTime();
    void refreshesKeepASortedListInOrder_data();
    void refreshesKeepASortedListInOrder();
    void datesSortAsDates_data();
    void datesSortAsDates();
    void refreshTellsOnlyTheTypesAndDatesLetThrough_data();
    void refreshTellsOnlyTheTypesAndDatesLetThrough();
    void watchPausedForADayMakesNoRequest();
};

namespace {

// Sessions sharing one search lock, watched on a clock of the test's, against
// a sample site of their own.
struct TWatching {
    TWatching() {
        if (Site.Start("127.0.0.1", 0) < 0) qFatal("sample site did not start");
        Clock.UseFor(List);
    }
    // A session whose search of Text is done, made a watch.
    TTicketSearch* Watch(const QString& Text) {
        auto* session = new TTicketSearch(Site.Root(), Lock);
        session->Search(Text);
        if (!Ended(*session) || !List.Add(session)) qFatal("no watch of %s", qPrintable(Text));
        return session;
    }
    static bool Ended(const TTicketSearch& session) {
        return QTest::qWaitFor([&] { return !session.IsRunning(); }, 30000);
    }
    // The query of each search request the site has had, in order.
    QStringList Queries() const {
        QStringList queries;
        for (const auto& request : Site.Requests())
            if (request.Target.find("search.php") != std::string::npos)
                queries << QString::fromStdString(
                    request.Target.substr(request.Target.rfind('=') + 1));
        return queries;
    }

    TSampleSite Site;
    std::shared_ptr<std::mutex> Lock = std::make_shared<std::mutex>();
    TWatchList List;
    TTestClock Clock;
};

// Whether Status is the text Wording gives for a moment between Before and now.
bool saysAt(const QString& status, const std::function<QString(QTime)>& wording, QTime before) {
    return status == wording(before) || status == wording(QTime::currentTime());
}

TTicketListing listingOf(const QString& url, const std::array<QString, 5>& cells) {
    TTicketListing listing;
    listing.Cells = cells;
    listing.Data.Url = url.toStdString();
    return listing;
}

// The cells of a column as a view of the proxy shows them.
QStringList column(const QAbstractItemModel& model, int column) {
    QStringList cells;
    for (int row = 0; row < model.rowCount(); ++row)
        cells << model.index(row, column).data().toString();
    return cells;
}

}  // namespace

void TestWatchList::cleanup() {
    QVERIFY(SearchWorkers::WaitForAll(QDeadlineTimer(30000)));
}

void TestWatchList::roundsSpreadRefreshesAcrossTheInterval() {
    TWatching w;
    w.List.SetInterval(3min);
    TTicketSearch* a = w.Watch(QStringLiteral("T25"));
    QVERIFY(DueAbout(w.List.TimeToRefresh(), 3min, 3min));
    // Added during the first round, these two join the next one.
    TTicketSearch* b = w.Watch(QStringLiteral("K51"));
    TTicketSearch* c = w.Watch(QStringLiteral("G101"));
    QVERIFY(DueAbout(w.List.TimeToRefresh(), 3min, 3min));
    QVERIFY(w.Clock.RefreshOnTime(w.List));
    QVERIFY(a->IsRunning() && !b->IsRunning() && !c->IsRunning());
    QVERIFY(TWatching::Ended(*a));

    // The next round begins as the first ends: each about a minute further
    // into it (a tenth of the interval either way), in list order.
    const auto sinceRoundStart = [&, start = w.Clock.Now] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(w.Clock.Now - start);
    };
    int place = 0;
    for (TTicketSearch* watch : {a, b, c}) {
        QVERIFY(w.Clock.RefreshOnTime(w.List));
        QVERIFY(DueAbout(sinceRoundStart(), ++place * 1min, 3min));
        QVERIFY(watch->IsRunning());
        QVERIFY(TWatching::Ended(*watch));
    }
    QCOMPARE(w.Queries(),
             (QStringList{QStringLiteral("T25"), QStringLiteral("K51"), QStringLiteral("G101"),
                          QStringLiteral("T25"), QStringLiteral("T25"), QStringLiteral("K51"),
                          QStringLiteral("G101")}));

    // A watch taken away leaves its place empty: the others keep their times.
    const auto roundStart = w.Clock.Now;
    const auto intoRound = [&](std::optional<std::chrono::milliseconds> due) {
        return std::chrono::duration_cast<std::chrono::milliseconds>(w.Clock.Now - roundStart) +
               due.value_or(0ms);
    };
    QVERIFY(DueAbout(intoRound(w.List.TimeToRefresh()), 1min, 3min));
    w.List.Remove(a);
    QVERIFY(DueAbout(intoRound(w.List.TimeToRefresh()), 2min, 3min));
    QVERIFY(w.Clock.RefreshOnTime(w.List));
    QVERIFY(b->IsRunning());
    QVERIFY(TWatching::Ended(*b));
    // A longer interval moves the rest of the round out with it.
    w.List.SetInterval(6min);
    QVERIFY(DueAbout(intoRound(w.List.TimeToRefresh()), 6min, 6min));
}

// The refreshes of a round go out on the connections the site kept alive
// from the requests before, not on a new one each.
void TestWatchList::roundOfWatchesGoesOnKeptConnections() {
    TWatching w;
    std::vector<TTicketSearch*> watches;
    for (const char* train : {"T25", "K51", "G101", "D5", "Z13", "T110", "K1", "G7"})
        watches.push_back(w.Watch(QString::fromLatin1(train)));
    const size_t before = w.Site.Connections();
    const qsizetype asked = w.Queries().size();
    for (size_t i = 0; i < watches.size(); ++i) {
        QVERIFY(w.Clock.RefreshOnTime(w.List));
        for (TTicketSearch* watch : watches) QVERIFY(TWatching::Ended(*watch));
    }
    QVERIFY(w.Queries().size() - asked >= qsizetype(watches.size()));
    QVERIFY2(w.Site.Connections() - before <= 2,
             qPrintable(QStringLiteral("%1 new connections").arg(w.Site.Connections() - before)));
}

void TestWatchList::oneWatchIsRefreshedAnIntervalAfterItsLastRefreshEnded() {
    TWatching w;
    w.List.SetInterval(2min);
    TTicketSearch* watch = w.Watch(QStringLiteral("T25"));
    w.Site.SetFaultPrefix("hold/");
    QVERIFY(w.Clock.RefreshOnTime(w.List));
    QVERIFY(watch->IsRunning());
    // Nothing is due while the refresh runs, however long it takes.
    QVERIFY(!w.List.TimeToRefresh());
    w.Clock.Now += 90s;
    w.List.RefreshDue();
    QVERIFY(!w.List.TimeToRefresh());
    QVERIFY(QTest::qWaitFor([&] { return w.Queries().size() == 2; }, 30000));
    w.Site.Release();
    QVERIFY(TWatching::Ended(*watch));
    QVERIFY(DueAbout(w.List.TimeToRefresh(), 2min, 2min));
}

void TestWatchList::pausedListStartsNoRefreshAndGoesOnWithAFreshRound() {
    TWatching w;
    w.List.SetInterval(2min);
    TTicketSearch* a = w.Watch(QStringLiteral("T25"));
    TTicketSearch* b = w.Watch(QStringLiteral("K51"));
    QSignalSpy paused(&w.List, &TWatchList::PausedChanged);
    w.List.SetPaused(true);
    QCOMPARE(paused.count(), 1);
    QCOMPARE(w.List.TimeToRefresh(), std::nullopt);
    // Long past every refresh's time, and a refresh ending: still none starts.
    w.Clock.Now += 1h;
    w.List.RefreshDue();
    QVERIFY(!a->IsRunning() && !b->IsRunning());
    // A refresh by hand still runs, and its end starts nothing else.
    b->Refresh();
    QVERIFY(TWatching::Ended(*b));
    w.List.RefreshDue();
    QVERIFY(!a->IsRunning());
    QCOMPARE(w.Queries(),
             (QStringList{QStringLiteral("T25"), QStringLiteral("K51"), QStringLiteral("K51")}));

    // Going on: a fresh round from now, its refreshes spread over the interval, not a burst.
    w.List.SetPaused(false);
    QCOMPARE(paused.count(), 2);
    QVERIFY(DueAbout(w.List.TimeToRefresh(), 1min, 2min));
    QVERIFY(w.Clock.RefreshOnTime(w.List));
    QVERIFY(a->IsRunning() && !b->IsRunning());
    QVERIFY(TWatching::Ended(*a));
}

void TestWatchList::listHoldsAtMostTwentyWatches() {
    TWatchList list;
    auto lock = std::make_shared<std::mutex>();
    const std::string dead = DeadRoot();
    for (int i = 0; i < TWatchList::MaxWatches; ++i)
        QVERIFY(list.Add(new TTicketSearch(dead, lock)));
    auto extra = std::make_unique<TTicketSearch>(dead, lock);
    QVERIFY(!list.Add(extra.get()));
    QCOMPARE(list.Count(), TWatchList::MaxWatches);
    QCOMPARE(extra->parent(), nullptr);  // still the caller's
}

void TestWatchList::emptyPageKeepsTheRowsOnce() {
    TWatching w;
    TTicketSearch* watch = w.Watch(QStringLiteral("T25"));
    const int rows = watch->Rows()->rowCount();
    QVERIFY(rows > 0);
    // A maintenance page: the rows stay and the status says so.
    w.Site.SetFaultPrefix("empty/");
    QTime before = QTime::currentTime();
    watch->Refresh();
    QVERIFY(TWatching::Ended(*watch));
    QVERIFY2(saysAt(watch->Status(), RefreshEmptyPageText, before), qPrintable(watch->Status()));
    QCOMPARE(watch->Rows()->rowCount(), rows);
    // A second in a row is believed.
    w.Site.SetFaultPrefix("empty/");
    before = QTime::currentTime();
    watch->Refresh();
    QVERIFY(TWatching::Ended(*watch));
    QVERIFY2(saysAt(
                 watch->Status(), [](QTime t) { return RefreshDoneText(0, t); }, before),
             qPrintable(watch->Status()));
    QCOMPARE(watch->Rows()->rowCount(), 0);
}

void TestWatchList::refreshAskedForWhileOneRunsFollowsIt() {
    TWatching w;
    TTicketSearch* watch = w.Watch(QStringLiteral("T25"));
    w.Site.SetFaultPrefix("hold/");
    watch->Refresh();
    QVERIFY(QTest::qWaitFor([&] { return w.Queries().size() == 2; }, 30000));
    watch->Refresh();
    QCOMPARE(w.Queries().size(), 2);
    w.Site.AddListing();
    w.Site.Release();
    QVERIFY(QTest::qWaitFor([&] { return w.Queries().size() == 3 && !watch->IsRunning(); }, 30000));
    QCOMPARE(watch->Rows()->rowCount(), int(w.Site.Listings().Matching("T25").size()));
}

void TestWatchList::rememberedWatchTellsOnlyWhatItsHistoryLacks_data() {
    QTest::addColumn<bool>("known");         // the store holds what an earlier run saw
    QTest::addColumn<bool>("refreshFirst");  // the refresh ends before the store answers
    QTest::newRow("history, then the refresh") << true << false;
    QTest::newRow("the refresh, then the history") << true << true;
    QTest::newRow("nothing stored, then the refresh") << false << false;
    QTest::newRow("the refresh, then nothing stored") << false << true;
}

void TestWatchList::rememberedWatchTellsOnlyWhatItsHistoryLacks() {
    QFETCH(bool, known);
    QFETCH(bool, refreshFirst);
    TWatching w;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // What an earlier run saw of T25 an hour ago, as the store gives it back.
    TStoredWatch stored;
    stored.Text = QStringLiteral("T25");
    {
        TTicketSearch earlier(w.Site.Root(), w.Lock);
        earlier.Search(stored.Text);
        QVERIFY(TWatching::Ended(earlier));
        QVERIFY(earlier.Rows()->rowCount() > 0);
        if (known) {
            stored.LastRefreshed = now.addSecs(-3600);
            for (int row = 0; row < earlier.Rows()->rowCount(); ++row)
                stored.Offers.push_back({earlier.Rows()->Listing(row), now.addDays(-1),
                                         stored.LastRefreshed, QDateTime()});
        }
    }
    // Since then the site lists one more.
    TSampleListing added;
    added.Train = "T25";
    const std::string addedUrl =
        TSampleListings::ListingUrl(w.Site.Root(), w.Site.AddListing(added));

    TTicketSearch watch(w.Site.Root(), w.Lock);
    watch.SetText(stored.Text);
    watch.AwaitHistory();
    QSignalSpy told(&watch, &TTicketSearch::NewOffers);
    if (!refreshFirst) watch.Restore(stored);
    const QTime before = QTime::currentTime();
    watch.Refresh();
    QVERIFY(TWatching::Ended(watch));
    if (refreshFirst) {
        // Nothing is judged before the history is there.
        QCOMPARE(told.count(), 0);
        watch.Restore(stored);
    }
    const int rows = int(w.Site.Listings().Matching("T25").size());
    QCOMPARE(watch.Rows()->rowCount(), rows);
    const int fresh = known ? 1 : 0;
    QCOMPARE(told.count(), fresh);
    for (int row = 0; row < rows; ++row)
        QCOMPARE(watch.Rows()->IsNew(row),
                 known && watch.Rows()->Listing(row).Data.Url == addedUrl);
    QVERIFY2(saysAt(
                 watch.Status(), [&](QTime t) { return RefreshDoneText(fresh, t); }, before),
             qPrintable(watch.Status()));

    // From then on what comes is new.
    w.Site.AddListing(added);
    watch.Refresh();
    QVERIFY(TWatching::Ended(watch));
    QCOMPARE(told.count(), fresh + 1);
    QCOMPARE(told.last()[0].value<std::vector<int>>().size(), size_t(1));
}

void TestWatchList::unchangedPageCountsAsSeen() {
    TWatching w;
    const QDateTime start = QDateTime::currentDateTimeUtc();
    QDateTime now = start;
    TTicketSearch watch(w.Site.Root(), w.Lock);
    watch.SetClock([&] { return now; });
    QSignalSpy unchanged(&watch, &TTicketSearch::PageUnchanged);
    QSignalSpy told(&watch, &TTicketSearch::NewOffers);
    watch.Search(QStringLiteral("T25"));
    QVERIFY(TWatching::Ended(watch));
    now = start.addSecs(3600);
    watch.Refresh();
    QVERIFY(TWatching::Ended(watch));
    // 47 hours later the site still says the page is as it was.
    now = start.addSecs(47 * 3600);
    watch.Refresh();
    QVERIFY(TWatching::Ended(watch));
    QVERIFY(!unchanged.isEmpty());
    QCOMPARE(unchanged.last()[0].toDateTime(), now);

    // Three hours on, an offer is taken away and put up again under a new address.
    now = start.addSecs(50 * 3600);
    const TSampleListing first = w.Site.Listings().Matching("T25").front();
    TSampleListing again = first;
    again.Id = "9101";
    w.Site.AddListing(again);
    QVERIFY(w.Site.RemoveListing(first.Id));
    watch.Refresh();
    QVERIFY(TWatching::Ended(watch));
    const int row = watch.Rows()->RowOf(TSampleListings::ListingUrl(w.Site.Root(), again));
    QVERIFY(row >= 0);
    QVERIFY(watch.Rows()->IsReposted(row));
    QCOMPARE(told.count(), 0);
}

void TestWatchList::listRestsWhileARefreshRunsPastTheNextOnesTime() {
    TWatching w;
    w.List.SetInterval(1min);
    TTicketSearch* a = w.Watch(QStringLiteral("T25"));
    TTicketSearch* b = w.Watch(QStringLiteral("K51"));
    QVERIFY(w.Clock.RefreshOnTime(w.List) && TWatching::Ended(*a));
    // T25's refresh is held at the site while K51's time comes and goes.
    w.Site.SetFaultPrefix("hold/");
    QVERIFY(w.Clock.RefreshOnTime(w.List) && a->IsRunning());
    QVERIFY(QTest::qWaitFor([&] { return w.Queries().size() == 4; }, 30000));
    w.Clock.Now += 5min;
    w.List.RefreshDue();
    QVERIFY(!b->IsRunning());
    // Each look at the clock is a look at whether a refresh is due: while one
    // runs, its end says when, and the list does not keep looking meanwhile.
    int looks = 0;
    w.List.SetClock([&] {
        ++looks;
        return w.Clock.Now;
    });
    looks = 0;
    for (int i = 0; i < 200; ++i) QCoreApplication::processEvents();
    QVERIFY2(looks < 20, qPrintable(QString::number(looks)));
    // Its end starts the next at once.
    w.Site.Release();
    QVERIFY(QTest::qWaitFor([&] { return w.Queries().size() == 5; }, 30000));
    QCOMPARE(w.Queries().back(), QStringLiteral("K51"));
    QVERIFY(TWatching::Ended(*a) && TWatching::Ended(*b));
}

void TestWatchList::refreshesKeepASortedListInOrder_data() {
    QTest::addColumn<int>("sortColumn");
    QTest::addColumn<Qt::SortOrder>("order");
    const char* names[] = {"title", "train", "carriage", "departure", "updated"};
    for (int c = 0; c < TTicketListing::ColumnCount; ++c) {
        QTest::addRow("%s ascending", names[c]) << c << Qt::AscendingOrder;
        QTest::addRow("%s descending", names[c]) << c << Qt::DescendingOrder;
    }
}

void TestWatchList::refreshesKeepASortedListInOrder() {
    // Random pages over a small pool of addresses: listings come, go, move
    // and are re-titled under the same address. After every refresh the
    // sorted view must read as a view sorted afresh over the same rows.
    QFETCH(int, sortColumn);
    QFETCH(Qt::SortOrder, order);
    std::mt19937 random(
        static_cast<unsigned>(sortColumn * 2 + (order == Qt::AscendingOrder ? 0 : 1)));
    const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    const QStringList dates{QStringLiteral("2026/12/8"),      QStringLiteral("2026/12/10"),
                            QStringLiteral("2026-12-09"),     QStringLiteral("2026-12-09 07:05"),
                            QStringLiteral("2026/12/9 7:04"), QStringLiteral("不详")};
    TTicketListModel model;
    TTicketSortModel sorted(&model);
    sorted.sort(sortColumn, order);
    for (int refresh = 0; refresh < 300; ++refresh) {
        std::vector<TTicketListing> page;
        for (int url = 0; url < 30; ++url) {
            if (pick(3) == 0) continue;
            page.push_back(listingOf(
                QStringLiteral("u%1").arg(url),
                {QStringLiteral("标题%1").arg(pick(6)), QStringLiteral("T%1").arg(pick(4)),
                 QStringLiteral("硬卧%1").arg(pick(3)), dates[pick(6)], dates[pick(6)]}));
        }
        std::shuffle(page.begin(), page.end(), random);
        model.BringInLine(std::move(page));
        TTicketSortModel fresh(&model);
        fresh.sort(sortColumn, order);
        QVERIFY2(column(sorted, sortColumn) == column(fresh, sortColumn),
                 qPrintable(QString::number(refresh)));
    }
}

void TestWatchList::datesSortAsDates_data() {
    // Cells in the order their dates come, and each form the site writes;
    // their text order is another.
    QTest::addColumn<QStringList>("inDateOrder");
    QTest::newRow("days without zeros")
        << QStringList{QStringLiteral("2026/12/8"), QStringLiteral("2026/12/10")};
    QTest::newRow("months without zeros")
        << QStringList{QStringLiteral("2026/9/30"), QStringLiteral("2026/10/1")};
    QTest::newRow("hours without zeros")
        << QStringList{QStringLiteral("2026/12/9 7:05"), QStringLiteral("2026/12/9 10:00")};
    QTest::newRow("the two forms mixed")
        << QStringList{QStringLiteral("2026/12/8"), QStringLiteral("2026-12-09"),
                       QStringLiteral("2026/12/10 7:00"), QStringLiteral("2026-12-10 08:00:30"),
                       QStringLiteral("2026-12-11 07:05")};
    QTest::newRow("blanks around")
        << QStringList{QStringLiteral(" 2026/12/8 "), QStringLiteral("2026/12/10")};
}

void TestWatchList::datesSortAsDates() {
    QFETCH(QStringList, inDateOrder);
    TTicketListModel model;
    std::vector<TTicketListing> rows;
    for (qsizetype i = inDateOrder.size() - 1; i >= 0; --i) {
        QVERIFY2(TicketDateKey(inDateOrder[i]), qPrintable(inDateOrder[i]));
        rows.push_back(listingOf(
            QString::number(i), {QString(), QString(), QString(), inDateOrder[i], inDateOrder[i]}));
    }
    model.AppendRows(std::move(rows));
    TTicketSortModel sorted(&model);
    for (int c : {3, 4}) {
        sorted.sort(c, Qt::AscendingOrder);
        QCOMPARE(column(sorted, c), inDateOrder);
    }
}

void TestWatchList::refreshTellsOnlyTheTypesAndDatesLetThrough_data() {
    QTest::addColumn<int>("types");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QStringList>("told");  // trains, in the page's order
    using namespace TrainType;
    // The page, newest first; G8's date is written with slashes. G0, which
    // left yesterday, is never told.
    const QStringList future = {QStringLiteral("Y7"), QStringLiteral("1234"), QStringLiteral("K6"),
                                QStringLiteral("T5"), QStringLiteral("Z4"),   QStringLiteral("D3"),
                                QStringLiteral("C2"), QStringLiteral("G8"),   QStringLiteral("G1")};
    const auto only = [&](std::initializer_list<const char*> trains) {
        QStringList kept;
        for (const QString& train : future)
            for (const char* one : trains)
                if (train == QLatin1String(one)) kept << train;
        return kept;
    };
    QTest::newRow("every type, no dates") << All << QString() << QString() << future;
    QTest::newRow("G and C") << HighSpeed << QString() << QString() << only({"C2", "G8", "G1"});
    QTest::newRow("D") << Bullet << QString() << QString() << only({"D3"});
    QTest::newRow("Z, T and K") << Regular << QString() << QString() << only({"K6", "T5", "Z4"});
    QTest::newRow("digits only and odd letters are other")
        << Other << QString() << QString() << only({"Y7", "1234"});
    QTest::newRow("two types") << (Bullet | Other) << QString() << QString()
                               << only({"Y7", "1234", "D3"});
    QTest::newRow("no type") << 0 << QString() << QString() << QStringList();
    QTest::newRow("from, open end")
        << All << QStringLiteral("2026-12-10") << QString() << only({"K6", "T5", "Z4", "D3", "G8"});
    QTest::newRow("to, open start")
        << All << QString() << QStringLiteral("2026-12-09") << only({"Y7", "1234", "C2", "G1"});
    QTest::newRow("both ends, days included")
        << All << QStringLiteral("2026-12-09") << QStringLiteral("2026-12-11")
        << only({"Y7", "Z4", "D3", "C2", "G8"});
    QTest::newRow("slash dates") << All << QStringLiteral("2026/12/9")
                                 << QStringLiteral("2026/12/11")
                                 << only({"Y7", "Z4", "D3", "C2", "G8"});
    QTest::newRow("window in the past")
        << All << QStringLiteral("2026-11-01") << QStringLiteral("2026-11-30") << QStringList();
    QTest::newRow("type and window")
        << HighSpeed << QStringLiteral("2026-12-09") << QString() << only({"C2", "G8"});
}

void TestWatchList::refreshTellsOnlyTheTypesAndDatesLetThrough() {
    QFETCH(int, types);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QStringList, told);
    TWatching w;
    TTicketSearch watch(w.Site.Root(), w.Lock);
    // Today is the 1st of December, 2026, at noon here.
    const QDateTime today(QDate(2026, 12, 1), QTime(12, 0));
    watch.SetClock([today] { return today.toUTC(); });
    const std::optional<QDate> fromDate = ReadDepartureDate(from);
    const std::optional<QDate> toDate = ReadDepartureDate(to);
    QCOMPARE(fromDate.has_value(), !from.isEmpty());
    QCOMPARE(toDate.has_value(), !to.isEmpty());
    const TDateWindow window{fromDate.value_or(QDate()), toDate.value_or(QDate())};
    watch.SetTrainTypes(types);
    watch.SetDateWindow(window);
    watch.Search(QStringLiteral("Testville"));
    QVERIFY(TWatching::Ended(watch));
    QCOMPARE(watch.Rows()->rowCount(), 0);

    const std::vector<std::pair<const char*, const char*>> added = {
        {"G0", "2026-11-30"}, {"G1", "2026-12-08"}, {"G8", "2026/12/10 08:00"},
        {"C2", "2026-12-09"}, {"D3", "2026-12-10"}, {"Z4", "2026-12-11"},
        {"T5", "2026-12-12"}, {"K6", "2026-12-20"}, {"1234", "2026-12-08"},
        {"Y7", "2026-12-09"}};
    for (const auto& [train, depart] : added) {
        TSampleListing listing;
        listing.Train = train;
        listing.From = "Testville";
        listing.Depart = depart;
        w.Site.AddListing(listing);
    }
    QSignalSpy toldSpy(&watch, &TTicketSearch::NewOffers);
    const QTime before = QTime::currentTime();
    watch.Refresh();
    QVERIFY(TWatching::Ended(watch));
    QCOMPARE(watch.Rows()->rowCount(), int(added.size()));
    QStringList toldTrains;
    QCOMPARE(toldSpy.count(), told.isEmpty() ? 0 : 1);
    if (!toldSpy.isEmpty())
        for (int row : toldSpy.first()[0].value<std::vector<int>>())
            toldTrains << watch.Rows()->Listing(row).Cells[1];
    QCOMPARE(toldTrains, told);
    // The list shows what is told, and the train that left when let through.
    QStringList shown = told;
    if ((types & TrainType::HighSpeed) && window.Contains(QDate(2026, 11, 30)))
        shown << QStringLiteral("G0");
    QCOMPARE(column(*watch.SortedRows(), 1), shown);
    // The status counts what was told, and says the list is narrowed.
    const bool narrowed = types != TrainType::All || !window.IsOpen();
    QVERIFY2(saysAt(
                 watch.Status(),
                 [&](QTime t) { return RefreshDoneText(int(told.size()), t, narrowed); }, before),
             qPrintable(watch.Status()));
    // The train that left reads so, greyed, in the list of rows as in every view of it.
    for (int row = 0; row < watch.Rows()->rowCount(); ++row) {
        const bool left = watch.Rows()->Listing(row).Cells[1] == QStringLiteral("G0");
        QCOMPARE(watch.Rows()->IsDeparted(row), left);
        QCOMPARE(watch.Rows()->index(row, 0).data(Qt::AccessibleDescriptionRole).toString(),
                 left ? QStringLiteral("已发车") : QStringLiteral("新"));
        QCOMPARE(watch.Rows()->index(row, 2).data(Qt::ForegroundRole).isValid(), left);
    }
}

void TestWatchList::watchPausedForADayMakesNoRequest() {
    TWatching w;
    w.List.SetInterval(1h);
    TTicketSearch* paused = w.Watch(QStringLiteral("T25"));
    TTicketSearch* going = w.Watch(QStringLiteral("K51"));
    paused->SetPaused(true);
    const int before = int(w.Queries().size());
    const auto start = w.Clock.Now;
    while (w.Clock.Now - start < 24h) {
        QVERIFY(w.Clock.RefreshOnTime(w.List));
        QVERIFY(!paused->IsRunning());
        QVERIFY(TWatching::Ended(*going));
    }
    const QStringList asked = w.Queries().mid(before);
    QVERIFY(!asked.contains(QStringLiteral("T25")));
    // The other watch went on: once an hour, give or take its move.
    QVERIFY2(asked.count(QStringLiteral("K51")) >= 22, qPrintable(asked.join(u' ')));
    // Going on, it is refreshed with the next round.
    paused->SetPaused(false);
    for (int i = 0; i < 3 && !w.Queries().mid(before).contains(QStringLiteral("T25")); ++i) {
        QVERIFY(w.Clock.RefreshOnTime(w.List));
        QVERIFY(TWatching::Ended(*paused) && TWatching::Ended(*going));
    }
    QVERIFY(w.Queries().mid(before).contains(QStringLiteral("T25")));
}

QTEST_MAIN(TestWatchList)
#include "tst_watch_list.moc"
