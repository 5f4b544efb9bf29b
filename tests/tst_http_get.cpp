#include <QHostInfo>
#include <QtTest>
#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>

#include "ProcessUse.h"
#include "RawHttpServer.h"
#include "platform/HttpDate.h"
#include "platform/HttpExchange.h"
#include "platform/HttpGet.h"
#include "sample-site/SampleSite.h"
#include "search/SearchRequest.h"

// What a 300 MiB body over a 4 MiB cap may add to the process at its peak.
constexpr double kBoundMb = 48;

// The fetch as the search uses it, against the sample site's fault modes.
class TestHttpGet : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QVERIFY(FSite.Start("127.0.0.1", 0) > 0);
        // The program's network thread, and its client's, stay for the
        // process's life once the first fetch has started them: here, so
        // that the threads counted before a fetch include them.
        QVERIFY(HttpGet(Url("news.html"), SearchHttpOptions()).Ok());
    }
    void cleanupTestCase() { FSite.Stop(); }
    void fetchEndsAsThePolicyAllows_data();
    void fetchEndsAsThePolicyAllows();
    void cancelFromAnotherThreadEndsTheFetch();
    void cancelLeavesALaterFetchToTheServerAlone();
    void bodyOverTheCapKeepsMemoryBounded_data();
    void bodyOverTheCapKeepsMemoryBounded();
    void endlessHeadersLeaveNothingRunning_data();
    void endlessHeadersLeaveNothingRunning();
    void fetchesInARowShareOneConnection_data();
    void fetchesInARowShareOneConnection();
    void stuckFetchLeavesAFetchUnderWayToTheSameServerAlone();
    void conditionalRequestGets304OnlyWhenUnchanged_data();
    void conditionalRequestGets304OnlyWhenUnchanged();
    void validatorsGoOutOnlyWhenSet();
    void retryAfterSaysWhenToAskAgain_data();
    void retryAfterSaysWhenToAskAgain();
    void retryAfterReadsSecondsOrDatesUpTo6Hours_data();
    void retryAfterReadsSecondsOrDatesUpTo6Hours();

private:
    QUrl Url(const std::string& path) const {
        return QUrl(QString::fromStdString(FSite.Root() + path));
    }
    TSampleSite FSite;
};

// A path of the sample site fetched under the search's policy (the defaults)
// with at most one setting changed, and how the fetch ends.
void TestHttpGet::fetchEndsAsThePolicyAllows_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<THttpPolicy>("policy");
    QTest::addColumn<int>("failure");
    // The last status seen; not checked where the fetch is given up on the way.
    QTest::addColumn<std::optional<int>>("status");
    using F = THttpGetResult::TFailure;
    const std::optional<int> anyStatus;
    const auto seen = [](int status) { return std::optional(status); };
    const qint64 mib = 1 << 20;
    const THttpPolicy search;
    QTest::newRow("page") << QStringLiteral("news.html") << search << int(F::None) << seen(200);
    QTest::newRow("redirects within the limit")
        << QStringLiteral("moved/moved/news.html") << THttpPolicy{.MaxRedirects = 2} << int(F::None)
        << seen(200);
    QTest::newRow("one redirect too many")
        << QStringLiteral("moved/moved/moved/news.html") << THttpPolicy{.MaxRedirects = 2}
        << int(F::TooManyRedirects) << seen(302);
    QTest::newRow("not found") << QStringLiteral("no-such-page") << search << int(F::HttpStatus)
                               << seen(404);
    QTest::newRow("not modified is no success")
        << QStringLiteral("status/304/") << search << int(F::HttpStatus) << seen(304);
    QTest::newRow("cut mid-body") << QStringLiteral("cut/news.html") << search << int(F::Closed)
                                  << seen(200);
    // The search waits 30 s for a stalled transfer.
    QTest::newRow("stalled transfer")
        << QStringLiteral("hold/news.html") << THttpPolicy{.StallTimeoutMs = 200} << int(F::Timeout)
        << anyStatus;
    QTest::newRow("no length, under the cap")
        << QStringLiteral("chunked/news.html") << THttpPolicy{.MaxBodyBytes = 2 * mib}
        << int(F::None) << seen(200);
    QTest::newRow("body at the cap")
        << QStringLiteral("news.html")
        << THttpPolicy{.MaxBodyBytes = qint64(TSampleListings::NewsPage().size())} << int(F::None)
        << seen(200);
    QTest::newRow("length over the cap")
        << QStringLiteral("big/3/news.html") << THttpPolicy{.MaxBodyBytes = 2 * mib}
        << int(F::TooLarge) << anyStatus;
    QTest::newRow("no length, over the cap")
        << QStringLiteral("chunked/big/6/news.html") << THttpPolicy{.MaxBodyBytes = 2 * mib}
        << int(F::TooLarge) << anyStatus;
    QTest::newRow("error page over the cap")
        << QStringLiteral("big/3/no-such-page") << THttpPolicy{.MaxBodyBytes = 2 * mib}
        << int(F::TooLarge) << anyStatus;
    QTest::newRow("trickle past the deadline")
        << QStringLiteral("trickle/50/news.html") << THttpPolicy{.DeadlineMs = 1000}
        << int(F::Timeout) << anyStatus;
}

void TestHttpGet::fetchEndsAsThePolicyAllows() {
    QFETCH(QString, path);
    QFETCH(THttpPolicy, policy);
    QFETCH(int, failure);
    QFETCH(std::optional<int>, status);
    THttpGetOptions options = SearchHttpOptions();
    options.Policy = policy;
    const THttpGetResult result = HttpGet(Url(path.toStdString()), options);
    FSite.Release();
    QCOMPARE(int(result.Failure), failure);
    if (status) QCOMPARE(result.HttpStatus, *status);
    if (result.Ok()) QCOMPARE(result.Body, QByteArray::fromStdString(TSampleListings::NewsPage()));
    // An error page is kept as what the server answered; a broken fetch keeps nothing.
    using F = THttpGetResult::TFailure;
    QCOMPARE(result.Answered, failure == int(F::None) || failure == int(F::HttpStatus));
    if (!result.Answered) QVERIFY(result.Body.isEmpty());
}

void TestHttpGet::cancelFromAnotherThreadEndsTheFetch() {
    THttpCancel cancel;
    const size_t before = FSite.Requests().size();
    std::thread canceller([&] {
        const QDeadlineTimer limit(30000);
        while (FSite.Requests().size() == before && !limit.hasExpired()) std::this_thread::yield();
        cancel.Cancel();
    });
    const THttpGetResult result = HttpGet(Url("hold/news.html"), SearchHttpOptions(), &cancel);
    canceller.join();
    QCOMPARE(int(result.Failure), int(THttpGetResult::TFailure::Cancelled));
    // Once cancelled, later fetches through the same handle do not go out.
    QCOMPARE(int(HttpGet(Url("news.html"), SearchHttpOptions(), &cancel).Failure),
             int(THttpGetResult::TFailure::Cancelled));
    QCOMPARE(FSite.Requests().size(), before + 1);
    FSite.Release();
}

// A cancelled fetch cuts its connection beneath Qt (it may be stuck in endless
// headers), but not that of a fetch to the same server that started later,
// as a search that replaces a cancelled one does.
void TestHttpGet::cancelLeavesALaterFetchToTheServerAlone() {
    const size_t before = FSite.Requests().size();
    const auto requestsIn = [&](size_t count) {
        return QTest::qWaitFor([&] { return FSite.Requests().size() >= before + count; }, 30000);
    };
    QNetworkAccessManager client;
    THttpExchange first(client, Url("hold/news.html"), SearchHttpOptions());
    QSignalSpy finished(&first, &THttpExchange::Finished);
    first.Start();
    QVERIFY(requestsIn(1));
    // Qt told the exchange that its request went before the server had it.
    QCoreApplication::processEvents();
    THttpGetResult later;
    std::thread laterFetch([&] { later = HttpGet(Url("hold/news.html"), SearchHttpOptions()); });
    const bool laterIn = requestsIn(2);
    first.Abort();
    FSite.Release();
    laterFetch.join();
    QVERIFY(laterIn);
    QCOMPARE(finished.size(), 1);
    QCOMPARE(int(first.Result().Failure), int(THttpGetResult::TFailure::Cancelled));
    QCOMPARE(int(later.Failure), int(THttpGetResult::TFailure::None));
    QCOMPARE(later.Body, QByteArray::fromStdString(TSampleListings::NewsPage()));
    // Its request went once: its connection was never reset beneath it.
    QCOMPARE(FSite.Requests().size(), before + 2);
}

void TestHttpGet::bodyOverTheCapKeepsMemoryBounded_data() {
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("busyThread");
    QTest::addColumn<QByteArray>("method");
    using A = TRawHttpServer::TAnswer;
    for (bool busy : {false, true}) {
        // A fetch on a thread of its own, as a search makes, or on a thread
        // that is busy elsewhere as the body comes, as the window's can be.
        const char* on = busy ? "on a busy thread" : "of its own";
        QTest::addRow("chunked, %s", on) << int(A::Chunked) << busy << QByteArray("GET");
        QTest::addRow("ended by closing, %s", on)
            << int(A::CloseDelimited) << busy << QByteArray("GET");
        QTest::addRow("with its length, %s", on) << int(A::WithLength) << busy << QByteArray("GET");
    }
    // A request with a body (the ad list may be asked for by POST) starts
    // later than one without: Qt's read-ahead must be bounded all the same.
    QTest::addRow("chunked, a POST on a busy thread")
        << int(A::Chunked) << true << QByteArray("POST");
    QTest::addRow("ended by closing, a POST on a busy thread")
        << int(A::CloseDelimited) << true << QByteArray("POST");
}

void TestHttpGet::bodyOverTheCapKeepsMemoryBounded() {
    QFETCH(int, answer);
    QFETCH(bool, busyThread);
    QFETCH(QByteArray, method);
    TRawHttpServer server(TRawHttpServer::TAnswer(answer), qint64(300) << 20);
    // A cap well under what Qt would read ahead, as the ad list's.
    THttpGetOptions options = SearchHttpOptions();
    options.Policy.MaxBodyBytes = 4 << 20;
    options.Method = method;
    if (method == "POST") options.Body = QByteArrayLiteral("q=T25");
    ProcessUse::TPeakGrowth peak;
    if (!peak.Valid()) QSKIP("the peak of resident memory cannot be reset here");
    THttpGetResult result;
    if (!busyThread) {
        result = HttpGet(server.Url(), options);
    } else {
        QNetworkAccessManager client;
        THttpExchange exchange(client, server.Url(), options);
        QSignalSpy finished(&exchange, &THttpExchange::Finished);
        const TLookAwayWhileAnswering busy(server, qint64(128) << 20);
        exchange.Start();
        QVERIFY(finished.wait(60000));
        result = exchange.TakeResult();
    }
    QCOMPARE(int(result.Failure), int(THttpGetResult::TFailure::TooLarge));
    // What is kept stays under the cap and Qt reads only a little ahead of
    // it; reading ahead without bound, Qt would take in the 300 MiB as fast as
    // the server sends them.
    QVERIFY2(peak.Megabytes() < kBoundMb,
             qPrintable(QStringLiteral("peak grew %1 MB").arg(peak.Megabytes())));
}

void TestHttpGet::endlessHeadersLeaveNothingRunning_data() {
    QTest::addColumn<bool>("clientOfItsOwn");
    QTest::addColumn<int>("deadlineMs");
    QTest::addColumn<int>("stallTimeoutMs");
    // Given up by the caller once the headers flow, rather than by a time-out.
    QTest::addColumn<bool>("givenUp");
    QTest::addColumn<bool>("byName");  // the server named "localhost"
    const THttpPolicy search;
    const auto row = [](const char* end, bool own) -> QTestData& {
        return QTest::addRow("%s, %s", end,
                             own ? "fetch on the program's client"  // as every fetch
                                 : "exchange on a client of the test's thread");
    };
    for (bool own : {true, false}) {
        row("deadline", own) << own << 1000 << search.StallTimeoutMs << false << false;
        // Qt ends the reply itself, as it finds no progress.
        row("stall time-out before the deadline", own) << own << 60000 << 1000 << false << false;
    }
    row("cancelled", true) << true << 60000 << search.StallTimeoutMs << true << false;
    row("dropped while running", false) << false << 60000 << search.StallTimeoutMs << true << false;
    // The server's addresses looked up, as a site's are.
    row("deadline, by host name", true) << true << 1000 << search.StallTimeoutMs << false << true;
}

void TestHttpGet::endlessHeadersLeaveNothingRunning() {
    QFETCH(bool, clientOfItsOwn);
    QFETCH(int, deadlineMs);
    QFETCH(int, stallTimeoutMs);
    QFETCH(bool, givenUp);
    QFETCH(bool, byName);
    TRawHttpServer server(TRawHttpServer::TAnswer::EndlessHeaders);
    QUrl url = server.Url();
    if (byName) {
        url.setHost(QStringLiteral("localhost"));
        // Looked up once before, so that the thread Qt looks names up on is
        // there already, rather than ending idle in the middle of the count.
        bool found = false;
        QHostInfo::lookupHost(url.host(), this, [&](const QHostInfo&) { found = true; });
        QVERIFY(QTest::qWaitFor([&] { return found; }, 30000));
    }
    const auto headersFlow = [&] {
        return QTest::qWaitFor([&] { return server.Sent() > 0; }, 30000);
    };
    const int threadsBefore = ProcessUse::Threads();
    THttpGetOptions options = SearchHttpOptions();
    options.Policy.DeadlineMs = deadlineMs;
    options.Policy.StallTimeoutMs = stallTimeoutMs;
    QElapsedTimer took;
    took.start();
    std::optional<QNetworkAccessManager> client;
    std::optional<THttpGetResult> result;
    if (clientOfItsOwn) {
        THttpCancel cancel;
        std::thread canceller([&] {
            if (!givenUp) return;
            const QDeadlineTimer limit(30000);
            while (server.Sent() == 0 && !limit.hasExpired())
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            cancel.Cancel();
        });
        result = HttpGet(url, options, &cancel);
        canceller.join();
    } else {
        client.emplace();
        std::optional<THttpExchange> exchange(std::in_place, *client, url, options);
        QSignalSpy finished(&*exchange, &THttpExchange::Finished);
        exchange->Start();
        if (givenUp) {
            QVERIFY(headersFlow());
            exchange.reset();
        } else {
            QVERIFY(finished.wait(30000));
            result = exchange->TakeResult();
        }
    }
    using F = THttpGetResult::TFailure;
    if (result) QCOMPARE(int(result->Failure), int(givenUp ? F::Cancelled : F::Timeout));
    // Left to Qt, the end would come 5 s later, when the client gives up
    // waiting for its network thread.
    if (!givenUp)
        QVERIFY2(took.elapsed() < std::min(deadlineMs, stallTimeoutMs) + 3000,
                 qPrintable(QString::number(took.elapsed())));

    // The server sees the connection go. Qt sends a GET once more, on a new
    // connection, when its first one ends before the headers are in, if the
    // abort is still on its way to Qt's thread; that abort then closes it.
    QVERIFY(QTest::qWaitFor([&] { return server.Open() == 0; }, 30000));
    QVERIFY2(server.Accepted() <= 2, qPrintable(QString::number(server.Accepted())));
    // No thread is left reading it (a client keeps its network thread, idle;
    // the program's was there before) ...
    const int threadsAfter = threadsBefore + (clientOfItsOwn ? 0 : 1);
    QVERIFY2(
        QTest::qWaitFor([&] { return ProcessUse::Threads() <= threadsAfter; }, 30000),
        qPrintable(
            QStringLiteral("%1 threads, %2 before").arg(ProcessUse::Threads()).arg(threadsBefore)));
    // ... nor using the processor: a thread spinning on the headers would
    // take most of a second of it here.
    const double cpuBefore = ProcessUse::CpuSeconds();
    QElapsedTimer window;
    window.start();
    QTest::qWait(1000);
    const double cpu = ProcessUse::CpuSeconds() - cpuBefore;
    QVERIFY2(cpu < 0.25 * double(window.elapsed()) / 1000,
             qPrintable(QStringLiteral("%1 s of CPU").arg(cpu)));
    // Whatever Qt sent again is closed by now, and not sent a third time.
    QVERIFY(server.Open() == 0);
    QVERIFY2(server.Accepted() <= 2, qPrintable(QString::number(server.Accepted())));
    // A network thread stuck in the headers would not end with its client.
    if (client) {
        client.reset();
        QVERIFY(QTest::qWaitFor([&] { return ProcessUse::Threads() <= threadsBefore; }, 30000));
    }
}

// Fetches in a row to one server go out on one connection, kept alive
// between them. One that the server closes as the next request comes is
// opened again by Qt, and the request sent again on it, unseen by the fetch,
// a POST (a push) as well. (Qt does not always keep a connection whose POST
// was answered before it had seen the whole of it sent: no row counts on it.)
void TestHttpGet::fetchesInARowShareOneConnection_data() {
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("second");   // the second fetch's path
    QTest::addColumn<int>("connections");  // at most
    const QString closing = QStringLiteral("/closing/page.html");
    QTest::newRow("GET, kept alive") << QByteArray("GET") << QStringLiteral("/page.html") << 1;
    QTest::newRow("GET, closed by the server in between") << QByteArray("GET") << closing << 2;
    QTest::newRow("POST, closed by the server in between") << QByteArray("POST") << closing << 2;
}

void TestHttpGet::fetchesInARowShareOneConnection() {
    QFETCH(QByteArray, method);
    QFETCH(QString, second);
    QFETCH(int, connections);
    TRawHttpServer server(TRawHttpServer::TAnswer::KeptAlive);
    THttpGetOptions options = SearchHttpOptions();
    options.Method = method;
    if (method == "POST") options.Body = QByteArrayLiteral("q=T25");
    for (const QString& path : {QStringLiteral("/page.html"), second}) {
        const THttpGetResult result = HttpGet(server.Url(path), options);
        QVERIFY2(result.Ok(), qPrintable(path));
        QCOMPARE(result.Body, QByteArray("{}"));
    }
    QVERIFY2(server.Accepted() <= connections, qPrintable(QString::number(server.Accepted())));
}

// A fetch stuck in a server's endless headers on a kept connection is cut
// off that connection alone: a fetch to the same server whose request is
// out on another kept connection gets its answer, its request sent once.
void TestHttpGet::stuckFetchLeavesAFetchUnderWayToTheSameServerAlone() {
    TRawHttpServer server(TRawHttpServer::TAnswer::KeptAlive);
    const QString held = QStringLiteral("/held/page.html");
    const auto fetchIn = [&](const QString& path, THttpGetResult& result,
                             THttpCancel* cancel = nullptr) {
        return std::thread(
            [&, path, cancel] { result = HttpGet(server.Url(path), SearchHttpOptions(), cancel); });
    };
    // Two connections, kept alive: two fetches at once, answered together.
    server.HoldAnswers();
    THttpGetResult opening[2];
    std::thread openers[] = {fetchIn(held, opening[0]), fetchIn(held, opening[1])};
    const bool bothOpen = QTest::qWaitFor([&] { return server.RequestsHeld() == 2; }, 30000);
    server.Go();
    for (std::thread& opener : openers) opener.join();
    QVERIFY(bothOpen);
    QVERIFY(opening[0].Ok() && opening[1].Ok());

    // One fetch under way on one of them, its answer held back; then one
    // stuck in endless headers on the other, which holds up Qt's thread.
    server.HoldAnswers();
    THttpGetResult underWay;
    std::thread underWayFetch = fetchIn(held, underWay);
    const bool underWayIn = QTest::qWaitFor([&] { return server.RequestsHeld() == 1; }, 30000);
    THttpCancel giveUp;
    THttpGetResult stuck;
    std::thread stuckFetch = fetchIn(QStringLiteral("/endless"), stuck, &giveUp);
    const bool flowing = QTest::qWaitFor([&] { return server.Sent() > (1 << 20); }, 30000);
    giveUp.Cancel();
    stuckFetch.join();
    server.Go();
    underWayFetch.join();
    QVERIFY(underWayIn);
    QVERIFY(flowing);
    QCOMPARE(int(stuck.Failure), int(THttpGetResult::TFailure::Cancelled));
    QCOMPARE(int(underWay.Failure), int(THttpGetResult::TFailure::None));
    QCOMPARE(underWay.Body, QByteArray("{}"));
    // Its request went once, on a connection never cut beneath it, which
    // is still kept; the stuck one is gone.
    QCOMPARE(server.RequestsFor(held.toStdString()), 3);
    QCOMPARE(server.Accepted(), 2);
    QVERIFY(QTest::qWaitFor([&] { return server.Open() == 1; }, 30000));
}

void TestHttpGet::conditionalRequestGets304OnlyWhenUnchanged_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("byETag");  // else by Last-Modified
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("status");
    const QString search = QStringLiteral("search.php?T=Ticket&Cat=sale&q=T25");
    const QString many = QStringLiteral("many/1000/") + search;
    QTest::newRow("ETag, nothing changed") << search << true << QString() << 304;
    QTest::newRow("Last-Modified, nothing changed") << search << false << QString() << 304;
    QTest::newRow("ETag, an offer of the search added")
        << search << true << QStringLiteral("add T25") << 200;
    QTest::newRow("Last-Modified, an offer of the search added")
        << search << false << QStringLiteral("add T25") << 200;
    QTest::newRow("ETag, an offer of the search taken away")
        << search << true << QStringLiteral("remove T25") << 200;
    QTest::newRow("Last-Modified, an offer of the search taken away")
        << search << false << QStringLiteral("remove T25") << 200;
    QTest::newRow("ETag, another search's offer added")
        << search << true << QStringLiteral("add K51") << 304;
    QTest::newRow("1,000 listings, ETag, nothing changed") << many << true << QString() << 304;
    QTest::newRow("1,000 listings, ETag, an offer added")
        << many << true << QStringLiteral("add T25") << 200;
}

void TestHttpGet::conditionalRequestGets304OnlyWhenUnchanged() {
    QFETCH(QString, path);
    QFETCH(bool, byETag);
    QFETCH(QString, change);
    QFETCH(int, status);
    TSampleSite site;
    QVERIFY(site.Start("127.0.0.1", 0) > 0);
    const QUrl url(QString::fromStdString(site.Root()) + path);
    const THttpGetResult first = HttpGet(url, SearchHttpOptions());
    QVERIFY(first.Ok());
    QVERIFY(!first.ETag.isEmpty() && !first.LastModified.isEmpty());

    const auto [action, train] = std::pair(change.section(QLatin1Char(' '), 0, 0),
                                           change.section(QLatin1Char(' '), 1).toStdString());
    if (action == QStringLiteral("add")) {
        TSampleListing offer;
        offer.Train = train;
        site.AddListing(offer);
    }
    if (action == QStringLiteral("remove"))
        QVERIFY(site.RemoveListing(site.Listings().Matching(train).front().Id));

    THttpGetOptions options = SearchHttpOptions();
    (byETag ? options.IfNoneMatch : options.IfModifiedSince) =
        byETag ? first.ETag : first.LastModified;
    const THttpGetResult again = HttpGet(url, options);
    QCOMPARE(again.HttpStatus, status);
    QVERIFY(again.Ok());
    QVERIFY(again.Answered);
    QCOMPARE(again.NotModified, status == 304);
    if (status == 304) {
        QVERIFY(again.Body.isEmpty());
        QCOMPARE(again.ETag, first.ETag);  // the validators still name the page as it is
    } else {
        QVERIFY(again.Body != first.Body);
        QVERIFY(again.ETag != first.ETag);
        QVERIFY(again.LastModified != first.LastModified);
    }
}

void TestHttpGet::validatorsGoOutOnlyWhenSet() {
    const QUrl url = Url("search.php?T=Ticket&Cat=sale&q=T25");
    QVERIFY(HttpGet(url, SearchHttpOptions()).Ok());
    TSampleSite::TRequestSeen seen = FSite.Requests().back();
    QCOMPARE(seen.IfNoneMatch, std::string());
    QCOMPARE(seen.IfModifiedSince, std::string());

    THttpGetOptions options = SearchHttpOptions();
    options.IfNoneMatch = "\"not-this-page\"";
    options.IfModifiedSince = "Sun, 06 Nov 1994 08:49:37 GMT";
    const THttpGetResult result = HttpGet(url, options);
    seen = FSite.Requests().back();
    QCOMPARE(seen.IfNoneMatch, std::string("\"not-this-page\""));
    QCOMPARE(seen.IfModifiedSince, std::string("Sun, 06 Nov 1994 08:49:37 GMT"));
    // An ETag that names another page: the page comes whole.
    QCOMPARE(result.HttpStatus, 200);
    QVERIFY(!result.NotModified && !result.Body.isEmpty());
}

void TestHttpGet::retryAfterSaysWhenToAskAgain_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("seconds");  // -1: no time given
    QTest::newRow("429, seconds") << QStringLiteral("limit/120/search.php?q=T25") << 429 << 120;
    QTest::newRow("429, HTTP date")
        << QStringLiteral("limitdate/120/search.php?q=T25") << 429 << 120;
    QTest::newRow("503, seconds") << QStringLiteral("unavailable/30/search.php?q=T25") << 503 << 30;
    QTest::newRow("429, beyond 6 hours")
        << QStringLiteral("limit/100000/search.php?q=T25") << 429 << 6 * 3600;
    QTest::newRow("503 without Retry-After")
        << QStringLiteral("status/503/search.php?q=T25") << 503 << -1;
}

void TestHttpGet::retryAfterSaysWhenToAskAgain() {
    QFETCH(QString, path);
    QFETCH(int, status);
    QFETCH(int, seconds);
    const QDateTime before = QDateTime::currentDateTimeUtc();
    const THttpGetResult result = HttpGet(Url(path.toStdString()), SearchHttpOptions());
    const QDateTime after = QDateTime::currentDateTimeUtc();
    QCOMPARE(int(result.Failure), int(THttpGetResult::TFailure::HttpStatus));
    QCOMPARE(result.HttpStatus, status);
    QVERIFY(result.Answered);
    if (seconds < 0) {
        QVERIFY(result.RetryAfter.isNull());
        return;
    }
    // An HTTP date has whole seconds only.
    QVERIFY2(result.RetryAfter >= before.addSecs(seconds - 1) &&
                 result.RetryAfter <= after.addSecs(seconds),
             qPrintable(result.RetryAfter.toString(Qt::ISODateWithMs)));
}

void TestHttpGet::retryAfterReadsSecondsOrDatesUpTo6Hours_data() {
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<int>("seconds");  // from now; -1: none
    const int cap = 6 * 3600;
    QTest::newRow("seconds") << QByteArray("120") << 120;
    QTest::newRow("zero") << QByteArray("0") << 0;
    QTest::newRow("blanks around") << QByteArray(" 120 ") << 120;
    QTest::newRow("HTTP date") << QByteArray("Fri, 01 Mar 2024 12:05:00 GMT") << 300;
    QTest::newRow("RFC 850 date") << QByteArray("Friday, 01-Mar-24 12:05:00 GMT") << 300;
    QTest::newRow("asctime date") << QByteArray("Fri Mar  1 12:05:00 2024") << 300;
    QTest::newRow("date gone by") << QByteArray("Fri, 01 Mar 2024 11:00:00 GMT") << 0;
    QTest::newRow("date beyond 6 hours") << QByteArray("Sat, 02 Mar 2024 12:00:00 GMT") << cap;
    QTest::newRow("seconds beyond 6 hours") << QByteArray("86400") << cap;
    QTest::newRow("more digits than any clock") << QByteArray("99999999999999999999999") << cap;
    QTest::newRow("negative") << QByteArray("-5") << -1;
    QTest::newRow("fraction") << QByteArray("1.5") << -1;
    QTest::newRow("words") << QByteArray("soon") << -1;
    QTest::newRow("empty") << QByteArray() << -1;
}

void TestHttpGet::retryAfterReadsSecondsOrDatesUpTo6Hours() {
    QFETCH(QByteArray, value);
    QFETCH(int, seconds);
    const QDateTime now(QDate(2024, 3, 1), QTime(12, 0), Qt::UTC);
    const QDateTime when = RetryAfterTime(value, now);
    if (seconds < 0) {
        QVERIFY(when.isNull());
        return;
    }
    QCOMPARE(when, now.addSecs(seconds));
}

QTEST_GUILESS_MAIN(TestHttpGet)
#include "tst_http_get.moc"
