// The watch list is polite to the site: conditional refreshes, the site's
// request to wait, and a simulated day of three watches against a site that
// fails and limits, on a clock of the test's own.
#include <httplib.h>

#include <QtTest>
#include <atomic>
#include <map>
#include <mutex>
#include <thread>

#include "TestClock.h"
#include "sample-site/SampleListings.h"
#include "sample-site/ServerThread.h"
#include "search/SearchWorkers.h"
#include "watch/StatusTexts.h"
#include "watch/TicketListModel.h"
#include "watch/TicketSearch.h"
#include "watch/WatchList.h"

using namespace std::chrono_literals;
using std::chrono::milliseconds;

class TestPoliteWatch : public QObject {
    Q_OBJECT

private slots:
    void cleanup();
    void unchangedPageKeepsTheRows();
    void refreshSendsOnlyTheShownPagesValidators_data();
    void refreshSendsOnlyTheShownPagesValidators();
    void siteAsksToWait_data();
    void siteAsksToWait();
    void failedWatchIsTriedAgainWhenItsStatusSays_data();
    void failedWatchIsTriedAgainWhenItsStatusSays();
    void aDayAgainstAFailingAndLimitingSite();
};

namespace {

// A site whose every search answer the test decides, and which keeps the
// validators each request sent.
class TScriptedSite {
public:
    using THandler = std::function<void(const httplib::Request&, httplib::Response&)>;
    explicit TScriptedSite(THandler handler) : FHandler(std::move(handler)) {
        FServer.Get(".*", [this](const httplib::Request& q, httplib::Response& r) {
            {
                std::lock_guard lock(FMutex);
                FSent.push_back(q.get_header_value("If-None-Match"));
            }
            FHandler(q, r);
        });
        FPort = FServing.Start(FServer);
        if (FPort <= 0) qFatal("scripted site did not start");
    }
    std::string Root() const { return "http://127.0.0.1:" + std::to_string(FPort) + "/"; }
    std::vector<std::string> SentValidators() const {
        std::lock_guard lock(FMutex);
        return FSent;
    }

private:
    THandler FHandler;
    httplib::Server FServer;
    int FPort = 0;
    mutable std::mutex FMutex;
    std::vector<std::string> FSent;
    TServerThread FServing;  // last: stops serving before what answers goes
};

// One listing's page, with its validator.
void answerPage(const httplib::Request& q, httplib::Response& r,
                const std::string& etag = "\"v1\"") {
    if (q.get_header_value("If-None-Match") == etag) {
        r.status = 304;
        return;
    }
    TSampleListing listing =
        TSampleListings::NewListing(0, QDateTime(QDate(2026, 12, 1), QTime(8, 0)));
    r.set_header("ETag", etag);
    r.set_content(TSampleListings::SearchPage("http://127.0.0.1/", "", {listing}),
                  "text/html; charset=utf-8");
}

TTicketSearch* watchOf(TWatchList& list, const std::string& root, const QString& text,
                       const std::shared_ptr<std::mutex>& lock) {
    auto* session = new TTicketSearch(root, lock);
    session->Search(text);
    if (!QTest::qWaitFor([&] { return !session->IsRunning(); }, 30000) || !list.Add(session))
        qFatal("no watch of %s", qPrintable(text));
    return session;
}

bool endedAll(const TWatchList& list) {
    // The event loop itself, not qWaitFor's naps: a simulated day has thousands of refreshes.
    QDeadlineTimer deadline(30000);
    const auto running = [&] {
        for (int i = 0; i < list.Count(); ++i)
            if (list.At(i)->IsRunning()) return true;
        return false;
    };
    while (running() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    return !running();
}

}  // namespace

void TestPoliteWatch::cleanup() {
    QVERIFY(SearchWorkers::WaitForAll(QDeadlineTimer(30000)));
}

void TestPoliteWatch::unchangedPageKeepsTheRows() {
    TScriptedSite site([](const httplib::Request& q, httplib::Response& r) { answerPage(q, r); });
    TWatchList list;
    TTestClock clock;
    clock.UseFor(list);
    auto lock = std::make_shared<std::mutex>();
    TTicketSearch* watch = watchOf(list, site.Root(), QStringLiteral("T25"), lock);
    QCOMPARE(watch->Rows()->rowCount(), 1);
    // A search by hand sends no validators; a refresh sends what the page had.
    QVERIFY(clock.RefreshOnTime(list));
    QVERIFY(endedAll(list));
    QCOMPARE(site.SentValidators(), (std::vector<std::string>{"", "\"v1\""}));
    // The site said nothing changed: the rows stay, nothing was read as a
    // page (an empty page would be kept with another text).
    QCOMPARE(watch->Rows()->rowCount(), 1);
    const QString status = watch->Status();
    QVERIFY2(status == RefreshDoneText(0, QTime::currentTime()) ||
                 status == RefreshDoneText(0, QTime::currentTime().addSecs(-60)),
             qPrintable(status));
}

void TestPoliteWatch::refreshSendsOnlyTheShownPagesValidators_data() {
    QTest::addColumn<QString>("second");    // searched by hand after T25; empty: the list emptied
    QTest::addColumn<bool>("secondFails");  // the site answers that search 500
    QTest::addColumn<QByteArray>("sent");   // the validator the refresh then sends
    QTest::newRow("another text's search failed") << QStringLiteral("K51") << true << QByteArray();
    QTest::newRow("the same text's search failed") << QStringLiteral("T25") << true << QByteArray();
    QTest::newRow("the list emptied") << QString() << false << QByteArray();
    QTest::newRow("another text's page came")
        << QStringLiteral("K51") << false << QByteArray("\"v1\"");
}

void TestPoliteWatch::refreshSendsOnlyTheShownPagesValidators() {
    QFETCH(QString, second);
    QFETCH(bool, secondFails);
    QFETCH(QByteArray, sent);
    // One validator for every page, as a site that versions its listings
    // as a whole: sent with another page's request it is answered 304 too.
    std::atomic<bool> failing = false;
    TScriptedSite site([&](const httplib::Request& q, httplib::Response& r) {
        if (failing) {
            r.status = 500;
            return;
        }
        answerPage(q, r);
    });
    auto lock = std::make_shared<std::mutex>();
    TTicketSearch session(site.Root(), lock);
    const auto ended = [&] { return QTest::qWaitFor([&] { return !session.IsRunning(); }, 30000); };
    session.Search(QStringLiteral("T25"));
    QVERIFY(ended());
    failing = secondFails;
    if (second.isEmpty()) {
        session.ClearTicketList();
    } else {
        session.Search(second);
        QVERIFY(ended());
    }
    QCOMPARE(session.LastSearchFailed(), secondFails);
    failing = false;
    session.Refresh();
    QVERIFY(ended());
    QCOMPARE(QByteArray::fromStdString(site.SentValidators().back()), sent);
    // The refresh shows what the site lists.
    QCOMPARE(session.Rows()->rowCount(), 1);
}

void TestPoliteWatch::siteAsksToWait_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("retryAfter");  // "+N": N seconds as an HTTP date
    QTest::addColumn<int>("waitSeconds");     // how long no watch is refreshed
    QTest::newRow("429, seconds") << 429 << QStringLiteral("600") << 600;
    QTest::newRow("503, an HTTP date") << 503 << QStringLiteral("+900") << 900;
    QTest::newRow("429, no time: twice the interval") << 429 << QString() << 240;
    QTest::newRow("429, beyond six hours: six hours") << 429 << QStringLiteral("86400") << 6 * 3600;
}

void TestPoliteWatch::siteAsksToWait() {
    QFETCH(int, status);
    QFETCH(QString, retryAfter);
    QFETCH(int, waitSeconds);
    std::atomic<bool> limiting = false;
    std::string header = retryAfter.toStdString();
    if (retryAfter.startsWith(u'+'))
        header = QLocale::c()
                     .toString(QDateTime::currentDateTimeUtc().addSecs(retryAfter.mid(1).toInt()),
                               QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'"))
                     .toStdString();
    TScriptedSite site([&](const httplib::Request& q, httplib::Response& r) {
        if (!limiting) return answerPage(q, r);
        r.status = status;
        if (!header.empty()) r.set_header("Retry-After", header);
    });
    TWatchList list;
    list.SetInterval(2min);
    TTestClock clock;
    clock.UseFor(list);
    auto lock = std::make_shared<std::mutex>();
    TTicketSearch* first = watchOf(list, site.Root(), QStringLiteral("T25"), lock);
    TTicketSearch* second = watchOf(list, site.Root(), QStringLiteral("K51"), lock);
    QVERIFY(clock.RefreshOnTime(list) && endedAll(list));  // the first round: the first watch
    limiting = true;
    QSignalSpy limitChanged(&list, &TWatchList::SiteLimitChanged);
    QVERIFY(clock.RefreshOnTime(list) && endedAll(list));
    QCOMPARE(limitChanged.count(), 1);
    const QDateTime until = list.SiteLimitedUntil();
    QVERIFY(until.isValid());
    QVERIFY2(qAbs(QDateTime::currentDateTime().secsTo(until) - waitSeconds) <= 5,
             qPrintable(until.toString()));
    // Nothing is due before then, for either watch.
    const size_t asked = site.SentValidators().size();
    QVERIFY(DueAbout(list.TimeToRefresh(), milliseconds(waitSeconds * 1000), 50s));
    clock.Now += milliseconds(waitSeconds * 1000) - 1s;
    list.RefreshDue();
    QVERIFY(!first->IsRunning() && !second->IsRunning());
    QCOMPARE(site.SentValidators().size(), asked);
    // The watch that was told says so, in the words every watch's entry uses.
    THttpGetResult refused;
    refused.Failure = THttpGetResult::TFailure::HttpStatus;
    refused.HttpStatus = status;
    QCOMPARE(first->Status(), retryAfter.isEmpty() ? SearchDoneText(refused, TSearchKind::Refresh)
                                                   : SiteLimitText(until.time()));
    // Once the wait is over, a round begins again.
    limiting = false;
    QVERIFY(clock.RefreshOnTime(list));
    QCOMPARE(limitChanged.count(), 2);
    QVERIFY(!list.SiteLimitedUntil().isValid());
    QVERIFY(clock.RefreshOnTime(list));
    QVERIFY(first->IsRunning() || second->IsRunning());
    QVERIFY(endedAll(list));
}

void TestPoliteWatch::failedWatchIsTriedAgainWhenItsStatusSays_data() {
    QTest::addColumn<int>("minutes");   // the interval
    QTest::addColumn<int>("watches");   // T25, the one that fails, first
    QTest::addColumn<int>("failures");  // in a row, each followed by the next request
    QTest::newRow("1 min, one failure") << 1 << 1 << 1;
    QTest::newRow("1 min, seven failures: an hour at most") << 1 << 1 << 7;
    QTest::newRow("5 min, three watches, four failures") << 5 << 3 << 4;
    QTest::newRow("30 min, one failure: an hour") << 30 << 1 << 1;
    QTest::newRow("30 min, three watches, two failures") << 30 << 3 << 2;
}

void TestPoliteWatch::failedWatchIsTriedAgainWhenItsStatusSays() {
    QFETCH(int, minutes);
    QFETCH(int, watches);
    QFETCH(int, failures);
    std::atomic<bool> failing = false;
    TScriptedSite site([&](const httplib::Request& q, httplib::Response& r) {
        if (failing && q.get_param_value("q") == "T25") {
            r.status = 500;
            return;
        }
        answerPage(q, r);
    });
    TWatchList list;
    const milliseconds interval = std::chrono::minutes(minutes);
    list.SetInterval(interval);
    TTestClock clock;
    clock.UseFor(list);
    auto lock = std::make_shared<std::mutex>();
    TTicketSearch* watch = nullptr;
    for (const char* text : {"T25", "K51", "G101"}) {
        if (list.Count() == watches) break;
        TTicketSearch* made = watchOf(list, site.Root(), QString::fromLatin1(text), lock);
        if (!watch) watch = made;
    }
    failing = true;
    // The next request of the watch, on the test's clock, and the wall
    // clock before and after it (its status is worded in between).
    struct TRequest {
        std::chrono::steady_clock::time_point At;
        QDateTime WallBefore, WallAfter;
    };
    const auto nextRequest = [&]() -> std::optional<TRequest> {
        for (int step = 0; step < 1000; ++step) {
            const std::optional<milliseconds> due = list.TimeToRefresh();
            if (!due) return std::nullopt;
            clock.Now += *due;
            const QDateTime before = QDateTime::currentDateTime();
            list.RefreshDue();
            const bool asked = watch->IsRunning();
            if (!endedAll(list)) return std::nullopt;
            if (asked) return TRequest{clock.Now, before, QDateTime::currentDateTime()};
        }
        return std::nullopt;
    };
    THttpGetResult serverError;
    serverError.Failure = THttpGetResult::TFailure::HttpStatus;
    serverError.HttpStatus = 500;
    const QString failure = SearchDoneText(serverError, TSearchKind::Refresh);
    std::optional<TRequest> last = nextRequest();
    QVERIFY(last);
    for (int failed = 1; failed <= failures; ++failed) {
        const QString status = watch->Status();
        const std::optional<TRequest> next = nextRequest();
        QVERIFY(next);
        // 2, 4, 8 ... intervals after the failure, at most an hour.
        const milliseconds gap = std::chrono::duration_cast<milliseconds>(next->At - last->At);
        const milliseconds backOff =
            std::min<milliseconds>(interval * (1 << std::min(failed, 7)), TWatchList::MaxBackOff);
        QCOMPARE(gap.count(), backOff.count());
        // The time the status gave is the time the request went (on the wall
        // clock of the moment the failure was worded).
        const QString early =
            RefreshRetryText(failure, last->WallBefore.addMSecs(gap.count()).time());
        const QString late =
            RefreshRetryText(failure, last->WallAfter.addMSecs(gap.count()).time());
        QVERIFY2(status == early || status == late,
                 qPrintable(status + QStringLiteral(" after failure %1, expected ").arg(failed) +
                            early));
        last = next;
    }
}

void TestPoliteWatch::aDayAgainstAFailingAndLimitingSite() {
    // Three watches a minute apart over a simulated day. The site fails for
    // 30 minutes from 06:00 and for three hours from 18:00, and limits
    // requests for 10 minutes at 12:00.
    const auto at = [](int hours, int minutes) {
        return milliseconds(std::chrono::hours(hours) + std::chrono::minutes(minutes));
    };
    std::atomic<long long> simulated = 0;  // ms into the day
    const auto within = [&](milliseconds from, milliseconds to) {
        return simulated >= from.count() && simulated < to.count();
    };
    TScriptedSite site([&](const httplib::Request& q, httplib::Response& r) {
        if (within(at(6, 0), at(6, 30)) || within(at(18, 0), at(21, 0))) {
            r.status = 500;
            return;
        }
        if (within(at(12, 0), at(12, 10))) {
            r.status = 429;
            r.set_header("Retry-After", std::to_string((at(12, 10).count() - simulated) / 1000));
            return;
        }
        answerPage(q, r);
    });
    TWatchList list;
    list.SetInterval(1min);
    TTestClock clock;
    clock.UseFor(list);
    auto lock = std::make_shared<std::mutex>();
    std::vector<TTicketSearch*> watches;
    for (const char* text : {"T25", "K51", "G101"})
        watches.push_back(watchOf(list, site.Root(), QString::fromLatin1(text), lock));
    const auto start = clock.Now;
    // The requests each watch made, and how each went.
    struct TRequest {
        milliseconds At;
        bool Failed;
    };
    std::map<TTicketSearch*, std::vector<TRequest>> requests;
    for (TTicketSearch* watch : watches) {
        connect(watch, &TTicketSearch::RequestStarted, this, [&, watch] {
            requests[watch].push_back(
                {std::chrono::duration_cast<milliseconds>(clock.Now - start), false});
        });
        connect(watch, &TTicketSearch::RefreshEnded, this,
                [&, watch](const THttpGetResult& result) {
                    requests[watch].back().Failed = !result.Ok();
                });
    }
    while (clock.Now - start < std::chrono::hours(24)) {
        const std::optional<milliseconds> due = list.TimeToRefresh();
        QVERIFY(due);
        clock.Now += *due;
        simulated = std::chrono::duration_cast<milliseconds>(clock.Now - start).count();
        list.RefreshDue();
        QVERIFY(endedAll(list));
    }

    long asked = 0;  // requests while the site limited them
    for (TTicketSearch* watch : watches) {
        const std::vector<TRequest>& made = requests[watch];
        QVERIFY(made.size() > 1000);
        int failures = 0;
        for (size_t i = 1; i < made.size(); ++i) {
            const milliseconds gap = made[i].At - made[i - 1].At;
            const QString where = QStringLiteral("%1, request %2 at %3 s")
                                      .arg(watch->Text())
                                      .arg(i)
                                      .arg(made[i].At.count() / 1000);
            QVERIFY2(gap >= 60s, qPrintable(where));
            failures = made[i - 1].Failed ? failures + 1 : 0;
            if (failures > 0 && !(made[i - 1].At < at(12, 10) && made[i - 1].At >= at(12, 0))) {
                // 2, 4, 8 ... intervals after a failure, at most an hour; a
                // round late at the most.
                const milliseconds backOff =
                    std::min<milliseconds>(2min * (1 << std::min(failures - 1, 6)), 60min);
                QVERIFY2(gap >= backOff && gap <= backOff + 80s,
                         qPrintable(where + QStringLiteral(" gap %1 s").arg(gap.count() / 1000)));
            } else if (made[i].At < at(12, 0) || made[i - 1].At >= at(12, 10)) {
                // After a success, back on the interval.
                QVERIFY2(gap <= 80s,
                         qPrintable(where + QStringLiteral(" gap %1 s").arg(gap.count() / 1000)));
            }
        }
        // None while the site asked to wait, but the one it answered so.
        const auto limited = std::count_if(made.begin(), made.end(), [&](const TRequest& r) {
            return r.At >= at(12, 0) && r.At < at(12, 10);
        });
        asked += limited;
        QVERIFY(limited <= 1);
        // The long outage took the back-off to its cap.
        int hourGaps = 0;
        for (size_t i = 1; i < made.size(); ++i)
            if (made[i].At - made[i - 1].At >= 60min) ++hourGaps;
        QVERIFY2(hourGaps >= 1, qPrintable(watch->Text()));
    }
    QCOMPARE(asked, 1L);
}

QTEST_MAIN(TestPoliteWatch)
#include "tst_polite_watch.moc"
