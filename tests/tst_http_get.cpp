#include "HttpGet.h"
#include "SampleSite.h"
#include "SearchRequest.h"

#include <QtTest>

#include <thread>

// The fetch as the search uses it, against the sample site's fault modes.
class TestHttpGet : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(FSite.Start("127.0.0.1", 0) > 0); }
    void cleanupTestCase() { FSite.Stop(); }
    void outcomes_data();
    void outcomes();
    void stalledTransferFails();
    void cancelFromAnotherThreadEndsTheFetch();
    void policyLimits_data();
    void policyLimits();

private:
    QUrl Url(const std::string& path) const { return QUrl(QString::fromStdString(FSite.Root() + path)); }
    TSampleSite FSite;
};

void TestHttpGet::outcomes_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("maxRedirects");
    QTest::addColumn<int>("failure");
    QTest::addColumn<int>("status");
    using F = THttpGetResult::TFailure;
    QTest::newRow("page") << QStringLiteral("news.html") << 15 << int(F::None) << 200;
    QTest::newRow("redirects within the limit") << QStringLiteral("moved/moved/news.html") << 2 << int(F::None) << 200;
    QTest::newRow("one redirect too many") << QStringLiteral("moved/moved/moved/news.html") << 2 << int(F::TooManyRedirects) << 302;
    QTest::newRow("not found") << QStringLiteral("no-such-page") << 15 << int(F::HttpStatus) << 404;
    QTest::newRow("not modified is no success") << QStringLiteral("status/304/") << 15 << int(F::HttpStatus) << 304;
    QTest::newRow("cut mid-body") << QStringLiteral("cut/news.html") << 15 << int(F::Closed) << 200;
}

void TestHttpGet::outcomes() {
    QFETCH(QString, path);
    QFETCH(int, maxRedirects);
    QFETCH(int, failure);
    QFETCH(int, status);
    THttpGetOptions options = SearchHttpOptions();
    options.Policy.MaxRedirects = maxRedirects;
    const THttpGetResult result = HttpGet(Url(path.toStdString()), options);
    QCOMPARE(int(result.Failure), failure);
    QCOMPARE(result.HttpStatus, status);
    if (result.Ok()) QCOMPARE(result.Body, QByteArray::fromStdString(TSampleListings::NewsPage()));
    // An error page is kept as what the server answered; a broken fetch keeps nothing.
    using F = THttpGetResult::TFailure;
    QCOMPARE(result.Answered, failure == int(F::None) || failure == int(F::HttpStatus));
    if (!result.Answered) QVERIFY(result.Body.isEmpty());
}

void TestHttpGet::stalledTransferFails() {
    THttpGetOptions options = SearchHttpOptions();
    options.Policy.StallTimeoutMs = 200;  // the search uses 30 s
    const THttpGetResult result = HttpGet(Url("hold/news.html"), options);
    QCOMPARE(int(result.Failure), int(THttpGetResult::TFailure::Timeout));
    FSite.Release();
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

void TestHttpGet::policyLimits_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("maxBody");
    QTest::addColumn<int>("deadlineMs");
    QTest::addColumn<int>("failure");
    using F = THttpGetResult::TFailure;
    const int mib = 1 << 20;
    QTest::newRow("no length, under the cap") << QStringLiteral("chunked/news.html") << 2 * mib << 120000 << int(F::None);
    QTest::newRow("body at the cap") << QStringLiteral("news.html") << int(TSampleListings::NewsPage().size()) << 120000 << int(F::None);
    QTest::newRow("length over the cap") << QStringLiteral("big/3/news.html") << 2 * mib << 120000 << int(F::TooLarge);
    QTest::newRow("no length, over the cap") << QStringLiteral("chunked/big/6/news.html") << 2 * mib << 120000 << int(F::TooLarge);
    QTest::newRow("error page over the cap") << QStringLiteral("big/3/no-such-page") << 2 * mib << 120000 << int(F::TooLarge);
    QTest::newRow("trickle past the deadline") << QStringLiteral("trickle/50/news.html") << 32 * mib << 1000 << int(F::Timeout);
}

void TestHttpGet::policyLimits() {
    QFETCH(QString, path);
    QFETCH(int, maxBody);
    QFETCH(int, deadlineMs);
    QFETCH(int, failure);
    THttpGetOptions options = SearchHttpOptions();
    options.Policy.MaxBodyBytes = maxBody;
    options.Policy.DeadlineMs = deadlineMs;
    const THttpGetResult result = HttpGet(Url(path.toStdString()), options);
    QCOMPARE(int(result.Failure), failure);
    if (!result.Ok()) QVERIFY(result.Body.isEmpty());
}

QTEST_GUILESS_MAIN(TestHttpGet)
#include "tst_http_get.moc"
