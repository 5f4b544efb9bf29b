#include <QLockFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <cstdio>
#include <memory>
#include <mutex>

#include "PushReceiver.h"
#include "RecordingNotifications.h"
#include "alerts/AlertSettings.h"
#include "alerts/DesktopAlert.h"
#include "alerts/JsonLinesAlert.h"
#include "alerts/NewOffersNotice.h"
#include "alerts/PhonePush.h"
#include "alerts/PushAlert.h"
#include "watch/OfferNews.h"
#include "watch/OfferStore.h"
#include "watch/PelmoConfig.h"
#include "watch/TicketSearch.h"
#include "watch/TicketSortModel.h"
#include "watch/WatchList.h"
#include "watch/WatchNarrowing.h"
#include "watch/WatchService.h"

// The watching without a window: the one step that judges a page, the watch
// service's memory and lock, and the alerts that subscribe to it, each told
// by a refresh the test makes up.
class TestWatchService : public QObject {
    Q_OBJECT

private slots:
    void judgingAPage_data();
    void judgingAPage();
    void remembersTheWatchesAsSetUp();
    void anotherProcessWatchingHoldsTheRefreshesUntilItEnds();
    void eachAlertTellsARefreshOnce();
};

namespace {

constexpr int kWaitMs = 30000;
const QDateTime kNow = QDateTime(QDate(2026, 12, 10), QTime(12, 0), Qt::UTC);

TTicketListing Offer(const std::string& url, const QString& title,
                     const QString& departure = QStringLiteral("2026-12-20")) {
    TTicketListing listing;
    listing.Cells = {title, QStringLiteral("T25"), QStringLiteral("硬卧"), departure,
                     QStringLiteral("12-10 11:00")};
    listing.Data.Url = url;
    return listing;
}

// "url:title" entries, on the page or known; a known one may end "@-50h", when it was last seen.
std::vector<TStoredOffer> KnownFrom(const QStringList& entries) {
    std::vector<TStoredOffer> known;
    for (const QString& entry : entries) {
        const QStringList parts = entry.split(QLatin1Char('@'));
        const QStringList fields = parts[0].split(QLatin1Char(':'));
        const int hoursAgo = parts.size() > 1 ? -parts[1].chopped(1).toInt() : 0;
        const QDateTime seen = kNow.addSecs(-3600LL * hoursAgo);
        known.push_back({Offer(fields[0].toStdString(), fields[1]), seen, seen, QDateTime()});
    }
    return known;
}

std::vector<TTicketListing> PageFrom(const QStringList& entries) {
    std::vector<TTicketListing> page;
    for (const QString& entry : entries) {
        const QStringList fields = entry.split(QLatin1Char(':'));
        page.push_back(Offer(fields[0].toStdString(), fields[1]));
    }
    return page;
}

QStringList L(std::initializer_list<const char*> entries) {
    QStringList list;
    for (const char* entry : entries) list << QString::fromUtf8(entry);
    return list;
}

}  // namespace

void TestWatchService::judgingAPage_data() {
    QTest::addColumn<QStringList>("known");
    QTest::addColumn<QStringList>("page");
    QTest::addColumn<bool>("baseline");
    QTest::addColumn<QString>("news");            // K known, R re-posted, N new: one per listing
    QTest::addColumn<QStringList>("knownAfter");  // the addresses known after, in order
    QTest::newRow("nothing known: all new")
        << QStringList() << L({"a:A", "b:B"}) << false << QStringLiteral("NN") << L({"a", "b"});
    QTest::newRow("a first page is a baseline")
        << QStringList() << L({"a:A", "b:B"}) << true << QStringLiteral("KK") << L({"a", "b"});
    QTest::newRow("known addresses, one new")
        << L({"a:A", "b:B"}) << L({"c:C", "a:A", "b:B"}) << false << QStringLiteral("NKK")
        << L({"a", "b", "c"});
    QTest::newRow("an offer gone lately comes under a new address")
        << L({"a:A@-3h"}) << L({"a2:A"}) << false << QStringLiteral("R") << L({"a", "a2"});
    QTest::newRow("beside its like still listed it is another seller's")
        << L({"a:A"}) << L({"a:A", "a2:A"}) << false << QStringLiteral("KN") << L({"a", "a2"});
    QTest::newRow("gone longer than the re-post window: new, and forgotten")
        << L({"a:A@-49h"}) << L({"a2:A"}) << false << QStringLiteral("N") << L({"a2"});
    QTest::newRow("the same address twice on a page")
        << QStringList() << L({"a:A", "a:A"}) << false << QStringLiteral("NK") << L({"a"});
}

void TestWatchService::judgingAPage() {
    QFETCH(QStringList, known);
    QFETCH(QStringList, page);
    QFETCH(bool, baseline);
    QFETCH(QString, news);
    QFETCH(QStringList, knownAfter);
    const TPageNews judged = JudgePage(KnownFrom(known), PageFrom(page), kNow, baseline);
    QString said;
    for (const TOfferNews one : judged.News)
        said += one == TOfferNews::Known ? u'K' : one == TOfferNews::Reposted ? u'R' : u'N';
    QCOMPARE(said, news);
    QStringList after;
    for (const TStoredOffer& offer : judged.Known)
        after << QString::fromStdString(offer.Listing.Data.Url);
    QCOMPARE(after, knownAfter);
    // What the page shows is seen now.
    for (const TStoredOffer& offer : judged.Known)
        if (page.contains(after[&offer - judged.Known.data()] + u':' + offer.Listing.Cells[0]))
            QCOMPARE(offer.LastSeen, kNow);
}

void TestWatchService::remembersTheWatchesAsSetUp() {
    QTemporaryDir home;
    const QString path = home.filePath(QStringLiteral("PelmoSearch.ini"));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(
            "[Watch]\nIntervalMinutes=10\nShown=T25\n"
            "[Watches]\nsize=4\n1\\Text=T25\n1\\Filter=硬卧\n1\\SortColumn=3\n1\\SortOrder=1\n"
            "1\\Types=3\n1\\From=2026-12-08\n1\\To=2026/12/10\n1\\Paused=true\n"
            "2\\Text=K51\n2\\On=false\n2\\Filter=北京\n2\\Types=4\n2\\Paused=true\n"
            "3\\Text=Z9\n3\\On=true\n"
            "4\\Text=D5\n4\\Types=99\n4\\From=soon\n4\\To=2026-13-01\n4\\Paused=maybe\n");
    }
    TPelmoConfig config(path);
    auto service =
        std::make_unique<TWatchService>("http://127.0.0.1:1/", std::make_shared<std::mutex>());
    service->Remember(config, nullptr);
    QCOMPARE(service->RestoreWatches(), 3);
    TWatchList* watches = service->Watches();
    QCOMPARE(watches->Count(), 3);
    TTicketSearch* t25 = watches->Find(QStringLiteral("T25"));
    QVERIFY(t25 && !watches->Find(QStringLiteral("K51")));
    QCOMPARE(t25->FilterText(), QStringLiteral("硬卧"));
    QCOMPARE(t25->SortedRows()->sortColumn(), 3);
    QCOMPARE(t25->SortedRows()->sortOrder(), Qt::DescendingOrder);
    QCOMPARE(t25->TrainTypes(), TrainType::HighSpeed | TrainType::Bullet);
    QCOMPARE(t25->DateWindow(), (TDateWindow{QDate(2026, 12, 8), QDate(2026, 12, 10)}));
    QVERIFY(t25->IsPaused());
    // An entry of an older program, and one with values of no use: every
    // type, any date, going.
    for (const char* text : {"Z9", "D5"}) {
        const TTicketSearch* plain = watches->Find(QString::fromLatin1(text));
        QVERIFY(plain);
        QCOMPARE(plain->TrainTypes(), TrainType::All);
        QVERIFY(plain->DateWindow().IsOpen());
        QVERIFY(!plain->IsPaused());
    }
    QCOMPARE(service->IntervalMinutes(), 10);
    QCOMPARE(watches->Interval(), std::chrono::milliseconds(std::chrono::minutes(10)));
    QCOMPARE(service->ShownText(), QStringLiteral("T25"));

    // Changed and written: the watch switched off stays, off, after those that run.
    watches->Remove(watches->Find(QStringLiteral("Z9")));
    watches->Remove(watches->Find(QStringLiteral("D5")));
    QVERIFY(service->AddWatch(QStringLiteral("G1")));
    t25->SetFilterText(QStringLiteral("卧"));
    t25->SetTrainTypes(TrainType::Regular | TrainType::Other);
    t25->SetDateWindow({QDate(), QDate(2026, 12, 31)});
    t25->SetPaused(false);
    service->SetShownText(QString());
    service.reset();  // writes what is set up as it goes
    QSettings file(path, QSettings::IniFormat);
    QCOMPARE(file.beginReadArray(QStringLiteral("Watches")), 3);
    QStringList entries;
    for (int i = 0; i < 3; ++i) {
        file.setArrayIndex(i);
        QStringList values;
        for (const char* key : {"Text", "Filter", "On", "Types", "From", "To", "Paused"})
            values << file.value(QString::fromLatin1(key)).toString();
        entries << values.join(u'/');
    }
    file.endArray();
    QCOMPARE(entries, (QStringList{QStringLiteral("T25/卧/true/12//2026-12-31/false"),
                                   QStringLiteral("G1//true/15///false"),
                                   QStringLiteral("K51/北京/false/4///true")}));
    QCOMPARE(file.value(QStringLiteral("Watch/Shown")).toString(), QString());
}

void TestWatchService::anotherProcessWatchingHoldsTheRefreshesUntilItEnds() {
    QTemporaryDir home;
    const QString storePath = home.filePath(QStringLiteral("offers.sqlite"));
    TPelmoConfig config(home.filePath(QStringLiteral("PelmoSearch.ini")));
    TOfferStore store(storePath);
    // The other watcher: a lock of the test's own on the store.
    auto other = std::make_unique<QLockFile>(storePath + QStringLiteral(".watching"));
    QVERIFY(other->tryLock(0));
    TWatchService service("http://127.0.0.1:1/", std::make_shared<std::mutex>());
    service.Remember(config, &store);
    QSignalSpy tookOver(&service, &TWatchService::WatchingChanged);
    QVERIFY(!service.TakeWatching());
    QVERIFY(!service.IsWatching());
    QCOMPARE(service.OtherWatcherPid(), QCoreApplication::applicationPid());
    QVERIFY(service.AddWatch(QStringLiteral("T25")));
    QVERIFY(!service.Watches()->TimeToRefresh());  // nothing of its own is refreshed

    other.reset();  // the other process ends
    QVERIFY(tookOver.wait(kWaitMs) || !tookOver.isEmpty());
    QCOMPARE(tookOver.front().front().toBool(), true);
    QVERIFY(service.IsWatching());
    QVERIFY(service.Watches()->TimeToRefresh());
    // Now it holds the store: a second watcher is turned away.
    QLockFile second(storePath + QStringLiteral(".watching"));
    QVERIFY(!second.tryLock(0));
}

void TestWatchService::eachAlertTellsARefreshOnce() {
    TRecordingNotifications notifications({QStringLiteral("actions")});
    QVERIFY(notifications.Register());
    TPushReceiver receiver;
    QTemporaryDir home;
    TPelmoConfig config(home.filePath(QStringLiteral("PelmoSearch.ini")));
    TAlertSettings settings(config);
    settings.SetWebhookUrl(QUrl(QString::fromStdString(receiver.Url("hook"))));
    settings.SetNtfyUrl(QUrl(QString::fromStdString(receiver.Url("ntfy"))));
    TWatchService service("http://127.0.0.1:1/", std::make_shared<std::mutex>());
    TNewOffersNotice notice;
    TDesktopAlert desktop(service, settings, &notice);
    TPhonePush push;
    TPushAlert phone(service, settings, &push, [](auto done) { done(QStringLiteral("tk_1")); });
    std::FILE* lines = std::tmpfile();
    QVERIFY(lines);
    TJsonLinesAlert json(service, lines);
    std::vector<std::pair<TTicketSearch*, std::string>> chosen;
    connect(&desktop, &TDesktopAlert::OfferChosen, this,
            [&](TTicketSearch* shown, const std::string& url) { chosen.emplace_back(shown, url); });

    TTicketSearch* watch = service.AddWatch(QStringLiteral("T25"));
    TNewOffers found{watch, QStringLiteral("T25"), {}};
    for (const char* id : {"1", "2", "3", "4"})
        found.Offers.push_back(Offer(std::string("http://site/") + id,
                                     QStringLiteral("转让\n第%1张").arg(QLatin1String(id))));
    emit service.NewOffers(found);
    emit service.NewOffers(
        TNewOffers{watch, QStringLiteral("T25"), {}});  // nothing new: nothing told

    QVERIFY(QTest::qWaitFor([&] { return receiver.Seen().size() >= 2; }, kWaitMs));
    QVERIFY(busCaughtUp(notifications));
    // The desktop: one notification, the first three titles each on one line.
    QCOMPARE(notifications.Notices.size(), size_t(1));
    QCOMPARE(notifications.Notices[0].Summary, QStringLiteral("新增4条转让信息: T25"));
    QCOMPARE(notifications.Notices[0].Body, QStringLiteral("转让 第1张\n转让 第2张\n转让 第3张"));
    // Its action leads to the first new offer.
    emit notifications.ActionInvoked(41, QStringLiteral("default"));
    QVERIFY(QTest::qWaitFor([&] { return !chosen.empty(); }, kWaitMs));
    QCOMPARE(chosen.front().first, watch);
    QCOMPARE(chosen.front().second, std::string("http://site/1"));
    // The phone: each channel once, the same message; the token to ntfy only.
    const std::vector<TPushReceiver::TSeen> pushes = receiver.Seen();
    QCOMPARE(pushes.size(), size_t(2));
    for (const TPushReceiver::TSeen& seen : pushes) {
        QVERIFY(seen.Body.find("第1张") != std::string::npos);
        QCOMPARE(seen.HasHeader("Authorization"), seen.Path == "/ntfy");
    }
    // The lines: one per offer.
    std::fflush(lines);
    std::rewind(lines);
    int count = 0;
    for (int ch; (ch = std::fgetc(lines)) != EOF;) count += ch == '\n';
    std::fclose(lines);
    QCOMPARE(count, 4);
}

QTEST_GUILESS_MAIN(TestWatchService)
#include "tst_watch_service.moc"
