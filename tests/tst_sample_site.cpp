#include <QProcess>
#include <QtTest>
#include <thread>

#include "platform/HttpGet.h"
#include "sample-site/SampleSite.h"

// A test must talk to the site it started: a port another server holds is
// refused, not shared.
class TestSampleSite : public QObject {
    Q_OBJECT

private slots:
    void portHeldByAnotherServerIsRefused();
    void offersComeAndGoOnRequest();
    void longIntervalAddsNothingYet();
    void pageBuiltWhileOffersChangeIsNotKept();
};

void TestSampleSite::portHeldByAnotherServerIsRefused() {
    TSampleSite first;
    const int port = first.Start("127.0.0.1", 0);
    QVERIFY(port > 0);

    TSampleSite second;
    QCOMPARE(second.Start("127.0.0.1", port), -1);

    QProcess program;
    program.start(QStringLiteral(SAMPLE_SITE), {QStringLiteral("--port"), QString::number(port)});
    QVERIFY(program.waitForFinished(60000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 1);
    const QByteArray message = program.readAllStandardError();
    const QByteArray where = "cannot listen on 127.0.0.1:" + QByteArray::number(port);
    QVERIFY2(message.contains(where) && message.contains("another server holds the port"),
             message.constData());
}

void TestSampleSite::offersComeAndGoOnRequest() {
    // As a test in another process adds and removes offers: the newest first
    // on the search pages, the many-listing pages built anew.
    TSampleSite site;
    QVERIFY(site.Start("127.0.0.1", 0) > 0);
    const auto get = [&](const std::string& path) {
        return HttpGet(QUrl(QString::fromStdString(site.Root() + path)), THttpGetOptions());
    };
    const auto manyBefore = get("many/3/search.php?q=T25");
    QVERIFY(manyBefore.Ok());

    const THttpGetResult added = get("add?train=T25&from=%E5%8C%97%E4%BA%AC&to=%E4%B8%8A%E6%B5%B7");
    QVERIFY(added.Ok());
    const std::string id = added.Body.trimmed().toStdString();
    const std::vector<TSampleListing> hits = site.Listings().Matching("T25");
    QCOMPARE(hits.front().Id, id);
    QCOMPARE(hits.front().From, std::string("北京"));
    QVERIFY(hits.front().Title.find("T25") != std::string::npos);
    QVERIFY(!hits.front().Updated.empty() && !hits.front().Depart.empty() &&
            !hits.front().Carriage.empty());
    const QByteArray url =
        QByteArray::fromStdString(TSampleListings::ListingUrl(site.Root(), hits.front()));
    const QByteArray page = get("search.php?q=T25").Body;
    QVERIFY(page.contains(url));
    QVERIFY(page.indexOf(url) < page.indexOf(QByteArray::fromStdString(
                                    TSampleListings::ListingUrl(site.Root(), hits[1]))));
    QVERIFY(get("many/3/search.php?q=T25").Body.contains(url));
    QVERIFY(!manyBefore.Body.contains(url));
    QVERIFY(get("ticket/" + id + ".html").Ok());

    QCOMPARE(get("remove?id=" + id).HttpStatus, 204);
    QVERIFY(!get("search.php?q=T25").Body.contains(url));
    QVERIFY(!get("many/3/search.php?q=T25").Body.contains(url));
    QCOMPARE(get("remove?id=" + id).HttpStatus, 404);
}

void TestSampleSite::longIntervalAddsNothingYet() {
    TSampleSite site;
    // 3,000,000 s: more milliseconds than an int holds.
    site.AddListingEvery(3000000);
    // An interval that wrapped round would add offers one after another at
    // once; that none comes can only be watched for a while.
    QVERIFY(!QTest::qWaitFor([&] { return site.Changes() > 0; }, 500));
}

void TestSampleSite::pageBuiltWhileOffersChangeIsNotKept() {
    TSampleSite site;
    QVERIFY(site.Start("127.0.0.1", 0) > 0);
    const auto get = [&](const std::string& path) {
        return HttpGet(QUrl(QString::fromStdString(site.Root() + path)), THttpGetOptions());
    };
    // Big enough that building it takes a while, so that the offer comes
    // while the site is at it.
    const std::string many = "many/50000/search.php?q=T25";
    for (int round = 0; round < 3; ++round) {
        const size_t before = site.Requests().size();
        std::thread building([&] { get(many); });
        const QDeadlineTimer limit(30000);
        while (site.Requests().size() == before && !limit.hasExpired()) std::this_thread::yield();
        TSampleListing offer;
        offer.Train = "T25";
        const TSampleListing added = site.AddListing(offer);
        building.join();
        const QByteArray url =
            QByteArray::fromStdString(TSampleListings::ListingUrl(site.Root(), added));
        QVERIFY2(get(many).Body.contains(url),
                 "the page built before the offer came is served from then on");
    }
}

QTEST_GUILESS_MAIN(TestSampleSite)
#include "tst_sample_site.moc"
