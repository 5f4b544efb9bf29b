/*
 * Checks how offers become news and how news reaches the user, with no site behind it. JudgePage
 * is called directly on made-up lists; elsewhere the tests emit TWatchService::NewOffers by hand.
 * From that signal the news goes through TQuietHours to the desktop and push alerts, while
 * TJsonLinesAlert listens to the service itself and is not held back. Results are read at the far
 * ends: recorded notifications, pushes received and lines in a temporary file. The service is
 * built before the quiet hours, and those before the alerts that take them by reference, so each
 * outlives its users.
 */
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <cstdio>
#include <memory>
#include <mutex>

#include "PushReceiver.h"
#include "RecordingNotifications.h"
#include "TestClock.h"
#include "alerts/AlertSettings.h"
#include "alerts/DesktopAlert.h"
#include "alerts/JsonLinesAlert.h"
#include "alerts/NewOffersMessage.h"
#include "alerts/NewOffersNotice.h"
#include "alerts/PhonePush.h"
#include "alerts/PushAlert.h"
#include "alerts/QuietHours.h"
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
    void quietHoursHoldEveryAlertUntilTheyEnd_data();
    void quietHoursHoldEveryAlertUntilTheyEnd();
    void quietHoursEndOnTheirOwnTimer();
    void notificationActionsLeadToTheOffer_data();
    void notificationActionsLeadToTheOffer();
};

namespace {

// An upper limit only: the waits return as soon as their condition holds, so the length is felt
// just when a test fails.
constexpr int kWaitMs = 30000;
// A fixed moment in UTC, so the ages given in the tables do not depend on when or in which time
// zone the test runs.
const QDateTime kNow = QDateTime(QDate(2026, 12, 10), QTime(12, 0), Qt::UTC);

// The tests vary only the address and the title, which is Cells[0]. The other cells come out the
// same, so two offers with one title differ in nothing but their address.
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
    // An entry needs its colon, since fields[1] is read unchecked, and neither address nor title
    // may contain a colon or an at sign.
    std::vector<TStoredOffer> known;
    for (const QString& entry : entries) {
        const QStringList parts = entry.split(QLatin1Char('@'));
        const QStringList fields = parts[0].split(QLatin1Char(':'));
        // For "a:A@-3h" the part after the sign is "-3h"; without its last letter it reads as -3,
        // and negated it gives 3 hours. The offer was then last seen at 09:00 on the day of kNow.
        // Without the suffix it was seen at kNow.
        const int hoursAgo = parts.size() > 1 ? -parts[1].chopped(1).toInt() : 0;
        const QDateTime seen = kNow.addSecs(-3600LL * hoursAgo);
        // Both times get the same moment and the last one stays null.
        known.push_back({Offer(fields[0].toStdString(), fields[1]), seen, seen, QDateTime()});
    }
    return known;
}

// Same entry form as KnownFrom but without the age: "a:A" gives address a and title A, and an "@"
// part would stay in the title.
std::vector<TTicketListing> PageFrom(const QStringList& entries) {
    std::vector<TTicketListing> page;
    for (const QString& entry : entries) {
        const QStringList fields = entry.split(QLatin1Char(':'));
        page.push_back(Offer(fields[0].toStdString(), fields[1]));
    }
    return page;
}

// Decodes as UTF-8 because the tables hold Chinese summaries and button labels.
QStringList L(std::initializer_list<const char*> entries) {
    QStringList list;
    for (const char* entry : entries) list << QString::fromUtf8(entry);
    return list;
}

// The lines of a file, counted from its start.
int linesIn(std::FILE* file) {
    // The alert has just written to this stream, and C wants a flush or a repositioning between
    // writing and reading. Only newline characters are counted, so a last line without one would
    // be missed.
    std::fflush(file);
    std::rewind(file);
    int count = 0;
    for (int ch; (ch = std::fgetc(file)) != EOF;) count += ch == '\n';
    return count;
}

// What a push says in its summary: the webhook's "summary", ntfy's Title
// (an RFC 2047 encoded word when it is not ASCII).
QString pushSummary(const TPushReceiver::TSeen& seen) {
    if (seen.Path == "/hook")
        return QJsonDocument::fromJson(QByteArray::fromStdString(seen.Body))
            .object()
            .value(QStringLiteral("summary"))
            .toString();
    QByteArray title = QByteArray::fromStdString(seen.Header("Title"));
    // The prefix is 10 characters and the ending 2, which leaves the Base64 text:
    // "=?UTF-8?B?VDI1?=" becomes "VDI1" and then "T25". A title that is not encoded passes through
    // as it is. Only a single encoded word is handled.
    if (title.startsWith("=?UTF-8?B?") && title.endsWith("?="))
        title = QByteArray::fromBase64(title.mid(10).chopped(2));
    return QString::fromUtf8(title);
}

// Where a test listens for alerts: the desktop's notifications on the test's
// bus, ntfy and the webhook on a receiver of its own, both set in a settings
// file of the test's.
struct TAlertChannels {
    TRecordingNotifications Notifications{QStringList{QStringLiteral("actions")}};
    TPushReceiver Receiver;
    // Declaration order matters from here on: Config takes its path from Home and Settings refers
    // to Config. Destruction runs the other way, so the directory goes after the objects that use
    // a file in it.
    QTemporaryDir Home;
    TPelmoConfig Config{Home.filePath(QStringLiteral("PelmoSearch.ini"))};
    TAlertSettings Settings{Config};
    TAlertChannels() {
        // The two paths are what tells the channels apart later, since both end up in the same
        // receiver.
        Settings.SetWebhookUrl(QUrl(QString::fromStdString(Receiver.Url("hook"))));
        Settings.SetNtfyUrl(QUrl(QString::fromStdString(Receiver.Url("ntfy"))));
    }
};

}  // namespace

void TestWatchService::judgingAPage_data() {
    QTest::addColumn<QStringList>("known");
    QTest::addColumn<QStringList>("page");
    QTest::addColumn<bool>("baseline");
    QTest::addColumn<QString>("news");            // K known, R re-posted, N new: one per listing
    QTest::addColumn<QStringList>("knownAfter");  // the addresses known after, in order
    QTest::newRow("nothing known: all new")
        << QStringList() << L({"a:A", "b:B"}) << false << QStringLiteral("NN") << L({"a", "b"});
    // Nothing is news on a baseline, yet its offers are still remembered, so the next page can be
    // judged against them.
    QTest::newRow("a first page is a baseline")
        << QStringList() << L({"a:A", "b:B"}) << true << QStringLiteral("KK") << L({"a", "b"});
    QTest::newRow("known addresses, one new")
        << L({"a:A", "b:B"}) << L({"c:C", "a:A", "b:B"}) << false << QStringLiteral("NKK")
        << L({"a", "b", "c"});
    // Address a is missing from the page and was seen 3 hours ago, so a2 with the same title
    // counts as the same offer posted again. The old address stays known beside the new one.
    QTest::newRow("an offer gone lately comes under a new address")
        << L({"a:A@-3h"}) << L({"a2:A"}) << false << QStringLiteral("R") << L({"a", "a2"});
    // The only difference from a re-post is that a is still on the page, so a2 cannot be its
    // replacement.
    QTest::newRow("beside its like still listed it is another seller's")
        << L({"a:A"}) << L({"a:A", "a2:A"}) << false << QStringLiteral("KN") << L({"a", "a2"});
    // 49 hours lies outside the window and the 3 hours above inside it. The old entry is also
    // dropped from the known list, which keeps that list from growing for ever.
    QTest::newRow("gone longer than the re-post window: new, and forgotten")
        << L({"a:A@-49h"}) << L({"a2:A"}) << false << QStringLiteral("N") << L({"a2"});
    // The first listing makes the address known at once, so the second is already K and the
    // address is stored only once.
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
    // Spells the verdicts in page order, so a failure shows the whole page as a word such as NKK.
    for (const TOfferNews one : judged.News)
        said += one == TOfferNews::Known ? u'K' : one == TOfferNews::Reposted ? u'R' : u'N';
    QCOMPARE(said, news);
    QStringList after;
    for (const TStoredOffer& offer : judged.Known)
        after << QString::fromStdString(offer.Listing.Data.Url);
    // The loop that follows relies on this list and judged.Known having the same order. It takes
    // an offer's index from its position in memory and rebuilds the entry, such as "a:A", to see
    // whether the page had it. Offers known but gone from the page are not checked.
    QCOMPARE(after, knownAfter);
    // What the page shows is seen now.
    for (const TStoredOffer& offer : judged.Known)
        if (page.contains(after[&offer - judged.Known.data()] + u':' + offer.Listing.Cells[0]))
            QCOMPARE(offer.LastSeen, kNow);
}

// Goes the whole way round: a settings file written by hand is restored, the watches are changed,
// the service is destroyed, and the file is read back key by key.
void TestWatchService::remembersTheWatchesAsSetUp() {
    QTemporaryDir home;
    const QString path = home.filePath(QStringLiteral("PelmoSearch.ini"));
    {
        // The inner block closes the file, and so flushes it, before TPelmoConfig opens the same
        // path.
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
    // Held by pointer so that it can be destroyed in mid-test, while the configuration it writes
    // to is still alive.
    auto service =
        std::make_unique<TWatchService>("http://127.0.0.1:1/", std::make_shared<std::mutex>());
    service->Remember(config, nullptr);
    // Three of the four entries come back: K51 has On=false and is not run. Entries without an On
    // key, such as T25 and D5, count as switched on.
    QCOMPARE(service->RestoreWatches(), 3);
    TWatchList* watches = service->Watches();
    QCOMPARE(watches->Count(), 3);
    TTicketSearch* t25 = watches->Find(QStringLiteral("T25"));
    QVERIFY(t25 && !watches->Find(QStringLiteral("K51")));
    QCOMPARE(t25->FilterText(), QStringLiteral("硬卧"));
    QCOMPARE(t25->SortedRows()->sortColumn(), 3);
    QCOMPARE(t25->SortedRows()->sortOrder(), Qt::DescendingOrder);
    // The stored 3 is these two types together. Further down Regular and Other are written as 12,
    // and all types as 15.
    QCOMPARE(t25->TrainTypes(), TrainType::HighSpeed | TrainType::Bullet);
    // The two dates in the file are spelled differently, 2026-12-08 and 2026/12/10, and both must
    // be read.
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
    // The interval has to reach the list too, not just the service: 10 minutes are 600,000
    // milliseconds there.
    QCOMPARE(watches->Interval(), std::chrono::milliseconds(std::chrono::minutes(10)));
    QCOMPARE(service->ShownText(), QStringLiteral("T25"));

    // Changed and written: the watch switched off stays, off, after those that run.
    watches->Remove(watches->Find(QStringLiteral("Z9")));
    // Removing is not switching off: Z9 and D5 must be gone from the file, while K51, which was
    // never in the running list, must still be there.
    watches->Remove(watches->Find(QStringLiteral("D5")));
    QVERIFY(service->AddWatch(QStringLiteral("G1")));
    t25->SetFilterText(QStringLiteral("卧"));
    t25->SetTrainTypes(TrainType::Regular | TrainType::Other);
    // A null date leaves that end of the window open, and it is written as an empty From.
    t25->SetDateWindow({QDate(), QDate(2026, 12, 31)});
    t25->SetPaused(false);
    service->SetShownText(QString());
    service.reset();  // writes what is set up as it goes
    // Read with a plain QSettings instead of TPelmoConfig, so that the key names and the spelling
    // of the values are checked as they stand in the file.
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
    // Leaves the array first; otherwise the keys read afterwards would be looked up inside
    // Watches.
    file.endArray();
    // The values stand in the order of the keys above. For T25 that is text, filter 卧, on, types
    // 12, no From, a To and not paused; two slashes in a row mark an empty value. K51 keeps its
    // filter, types and pause although it was never restored.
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
    // Does not wait: the lock must be free at this point. Its name, the store's path with
    // ".watching" added, has to be the one the service uses, or the two would never meet.
    QVERIFY(other->tryLock(0));
    TWatchService service("http://127.0.0.1:1/", std::make_shared<std::mutex>());
    service.Remember(config, &store);
    // Set up before the first attempt, so that a signal from the refused attempt would be recorded
    // as well.
    QSignalSpy tookOver(&service, &TWatchService::WatchingChanged);
    QVERIFY(!service.TakeWatching());
    QVERIFY(!service.IsWatching());
    // The lock belongs to this very process, so the holder reported is the test's own process id.
    QCOMPARE(service.OtherWatcherPid(), QCoreApplication::applicationPid());
    // A watch can be added while another process holds the lock; only its refreshing has to wait.
    QVERIFY(service.AddWatch(QStringLiteral("T25")));
    QVERIFY(!service.Watches()->TimeToRefresh());  // nothing of its own is refreshed

    other.reset();  // the other process ends
    // wait() counts only signals that come while it waits, so the second condition accepts one
    // that is already in the list.
    QVERIFY(tookOver.wait(kWaitMs) || !tookOver.isEmpty());
    // The first signal recorded is already the takeover, so the refused attempt above must not
    // have emitted one.
    QCOMPARE(tookOver.front().front().toBool(), true);
    QVERIFY(service.IsWatching());
    QVERIFY(service.Watches()->TimeToRefresh());
    // Now it holds the store: a second watcher is turned away.
    QLockFile second(storePath + QStringLiteral(".watching"));
    // A QLockFile keeps out a second object even within one process, so the test can check the
    // service's lock without starting another program.
    QVERIFY(!second.tryLock(0));
}

void TestWatchService::eachAlertTellsARefreshOnce() {
    TAlertChannels channels;
    TRecordingNotifications& notifications = channels.Notifications;
    // The recorder goes on the bus before the desktop alert is made, so there is someone to take
    // its notifications.
    QVERIFY(notifications.Register());
    TPushReceiver& receiver = channels.Receiver;
    TAlertSettings& settings = channels.Settings;
    TWatchService service("http://127.0.0.1:1/", std::make_shared<std::mutex>());
    TNewOffersNotice notice;
    TQuietHours quiet(service, settings);
    TDesktopAlert desktop(quiet, settings, &notice);
    TPhonePush push;
    // The last argument supplies the token through a callback. Here it answers at once; the
    // Authorization header checked below shows which push carried it.
    TPushAlert phone(quiet, settings, &push, [](auto done) { done(QStringLiteral("tk_1")); });
    // The file vanishes when it is closed, so the lines have to be counted before fclose.
    std::FILE* lines = std::tmpfile();
    QVERIFY(lines);
    TJsonLinesAlert json(service, lines);
    std::vector<std::pair<TTicketSearch*, std::string>> chosen;
    connect(&desktop, &TDesktopAlert::OfferChosen, this,
            [&](TTicketSearch* shown, const std::string& url) { chosen.emplace_back(shown, url); });

    // This pointer travels inside TNewOffers and has to come back unchanged in OfferChosen.
    TTicketSearch* watch = service.AddWatch(QStringLiteral("T25"));
    TNewOffers found{watch, QStringLiteral("T25"), {}};
    // The line break inside each title is deliberate: the notification's body puts one offer on a
    // line, so it must turn into a space there.
    for (const char* id : {"1", "2", "3", "4"})
        found.Offers.push_back(Offer(std::string("http://site/") + id,
                                     QStringLiteral("转让\n第%1张").arg(QLatin1String(id))));
    emit service.NewOffers(found);
    emit service.NewOffers(
        TNewOffers{watch, QStringLiteral("T25"), {}});  // nothing new: nothing told

    // Waits for at least two pushes; that there are exactly two is checked later, after the
    // notifications have been waited for too.
    QVERIFY(QTest::qWaitFor([&] { return receiver.Seen().size() >= 2; }, kWaitMs));
    // A push may come in before the desktop's notification has gone out.
    QVERIFY(QTest::qWaitFor([&] { return !notifications.Notices.empty(); }, kWaitMs));
    QVERIFY(busCaughtUp(notifications));
    // The desktop: one notification, the first three titles each on one line.
    QCOMPARE(notifications.Notices.size(), size_t(1));
    // The summary counts all 4 offers although the body lists only 3 of them.
    QCOMPARE(notifications.Notices[0].Summary, QStringLiteral("新增4条转让信息: T25"));
    QCOMPARE(notifications.Notices[0].Body, QStringLiteral("转让 第1张\n转让 第2张\n转让 第3张"));
    // Its action leads to the first new offer.
    emit notifications.ActionInvoked(41, QStringLiteral("default"));
    // The signal comes back over the bus, so the choice is waited for instead of being read at
    // once.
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
    QCOMPARE(linesIn(lines), 4);
    std::fclose(lines);
}

void TestWatchService::quietHoursHoldEveryAlertUntilTheyEnd_data() {
    QTest::addColumn<bool>("on");
    QTest::addColumn<QTime>("from");
    QTest::addColumn<QTime>("until");
    QTest::addColumn<QStringList>("told");  // "HH:mm summary", as the alerts are told
    QTest::addColumn<QString>("held");      // the summary's body: each watch's count
    const QTime eleven(23, 0);
    const QTime seven(7, 0);
    // Of the five refreshes in the test, those at 23:00, 02:00 and 06:59 are held, with 1, 2 and 1
    // offers. That makes the 4 told at 07:00, split as T25 2 and K51 2. The one at 23:00 shows
    // that the start itself is already quiet.
    QTest::newRow("23:00 to 07:00, across midnight")
        << true << eleven << seven
        << L({"22:30 新增1条转让信息: T25", "07:00 免打扰期间新增4条",
              "07:05 新增1条转让信息: T25"})
        << QStringLiteral("T25: 2条\nK51: 2条");
    // Only the refresh at 02:00 falls inside, so its 2 offers are told at 05:00 and the others
    // when they come.
    QTest::newRow("01:00 to 05:00, within the night")
        << true << QTime(1, 0) << QTime(5, 0)
        << L({"22:30 新增1条转让信息: T25", "23:00 新增1条转让信息: T25", "05:00 免打扰期间新增2条",
              "06:59 新增1条转让信息: T25", "07:05 新增1条转让信息: T25"})
        << QStringLiteral("K51: 2条");
    const QStringList everyOneAtOnce =
        L({"22:30 新增1条转让信息: T25", "23:00 新增1条转让信息: T25", "02:00 新增2条转让信息: K51",
           "06:59 新增1条转让信息: T25", "07:05 新增1条转让信息: T25"});
    // Equal times could also be read as a whole day of quiet; this row settles that nothing is
    // held.
    QTest::newRow("start equals end: no quiet hours")
        << true << eleven << eleven << everyOneAtOnce << QString();
    QTest::newRow("off") << false << eleven << seven << everyOneAtOnce << QString();
}

void TestWatchService::quietHoursHoldEveryAlertUntilTheyEnd() {
    QFETCH(bool, on);
    QFETCH(QTime, from);
    QFETCH(QTime, until);
    QFETCH(QStringList, told);
    QFETCH(QString, held);
    TAlertChannels channels;
    TRecordingNotifications& notifications = channels.Notifications;
    QVERIFY(notifications.Register());
    TPushReceiver& receiver = channels.Receiver;
    TAlertSettings& settings = channels.Settings;
    // Set before the quiet hours and the alerts are made, so they start out with the row's values.
    settings.SetQuietHoursOn(on);
    settings.SetQuietFrom(from);
    settings.SetQuietUntil(until);
    TWatchService service("http://127.0.0.1:1/", std::make_shared<std::mutex>());
    TTestClock clock;  // from 22:00
    TQuietHours quiet(service, settings);
    // From here on the quiet hours read the test's clock, so ten hours pass without waiting. This
    // has to come before the first refresh.
    clock.UseFor(quiet);
    TNewOffersNotice notice;
    TDesktopAlert desktop(quiet, settings, &notice);
    TPhonePush push;
    TPushAlert phone(quiet, settings, &push, {});
    std::FILE* lines = std::tmpfile();
    QVERIFY(lines);
    TJsonLinesAlert json(service, lines);
    QStringList said;
    // Listens where the alerts listen, and stamps each piece of news with the test clock's time.
    connect(&quiet, &TQuietHours::Tell, this, [&](const TAlertNews& news) {
        said << clock.Wall().toString(QStringLiteral("HH:mm ")) + news.Message.Summary;
    });

    // The night's refreshes that find something, minute by minute from 22:00
    // to 08:00; the quiet hours' timer goes off when it is due.
    TTicketSearch* t25 = service.AddWatch(QStringLiteral("T25"));
    TTicketSearch* k51 = service.AddWatch(QStringLiteral("K51"));
    // Keyed by wall time alone, which is enough because no time of day comes twice between 22:00
    // and 08:00. The offers add up to 1 + 1 + 2 + 1 + 1 = 6, the number of lines expected at the
    // end.
    const std::map<QString, TNewOffers> refreshes{
        {QStringLiteral("22:30"),
         {t25, QStringLiteral("T25"), {Offer("http://site/a", QStringLiteral("a"))}}},
        {QStringLiteral("23:00"),
         {t25, QStringLiteral("T25"), {Offer("http://site/b", QStringLiteral("b"))}}},
        {QStringLiteral("02:00"),
         {k51,
          QStringLiteral("K51"),
          {Offer("http://site/c", QStringLiteral("c")),
           Offer("http://site/d", QStringLiteral("d"))}}},
        {QStringLiteral("06:59"),
         {t25, QStringLiteral("T25"), {Offer("http://site/e", QStringLiteral("e"))}}},
        {QStringLiteral("07:05"),
         {t25, QStringLiteral("T25"), {Offer("http://site/f", QStringLiteral("f"))}}}};
    std::optional<QDateTime> timerDue;
    // 600 minutes are the ten hours, with both ends included.
    for (int minute = 0; minute <= 600; ++minute, clock.Now += std::chrono::minutes(1)) {
        // The end is checked before the minute's refresh, so a summary that is due goes out ahead
        // of any news of the same minute.
        if (timerDue && clock.Wall() >= *timerDue) quiet.CheckEnd();
        const auto refresh = refreshes.find(clock.Wall().toString(QStringLiteral("HH:mm")));
        if (refresh != refreshes.end()) emit service.NewOffers(refresh->second);
        // Asked again after each minute, since a refresh just held can change when to check next.
        // If the 23:00 refresh leaves eight hours to go, the timer is due at 07:00; no value means
        // no timer.
        const auto toCheck = quiet.TimeToCheck();
        timerDue = toCheck ? std::optional(clock.Wall().addMSecs(toCheck->count())) : std::nullopt;
    }
    QCOMPARE(said, told);
    QCOMPARE(quiet.HeldCount(), 0);

    // The desktop and each push channel were told just that, no more.
    QStringList summaries;
    // Drops the time and its blank, 6 characters: "22:30 " goes and the summary stays.
    for (const QString& one : told) summaries << one.mid(6);
    // Twice the number of news, because ntfy and the webhook each get their own push.
    QVERIFY(QTest::qWaitFor([&] { return receiver.Seen().size() >= size_t(2 * told.size()); },
                            kWaitMs));
    // A push may come in before the desktop's notification has gone out.
    QVERIFY(QTest::qWaitFor([&] { return notifications.Notices.size() >= size_t(told.size()); },
                            kWaitMs));
    QVERIFY(busCaughtUp(notifications));
    QStringList notified;
    for (const auto& one : notifications.Notices) notified << one.Summary;
    QCOMPARE(notified, summaries);
    QStringList pushed;
    for (const TPushReceiver::TSeen& seen : receiver.Seen()) pushed << pushSummary(seen);
    // The two channels may arrive in any order between them, so both sides are sorted. The
    // notifications above are compared in order.
    pushed.sort();
    QStringList twice = summaries + summaries;
    twice.sort();
    QCOMPARE(pushed, twice);
    if (!held.isEmpty()) {
        // Found by how its summary begins, as its place in the list differs between rows.
        const auto summary = std::find_if(
            notifications.Notices.begin(), notifications.Notices.end(),
            [](const auto& one) { return one.Summary.startsWith(QStringLiteral("免打扰")); });
        QVERIFY(summary != notifications.Notices.end());
        QCOMPARE(summary->Body, held);
    }
    // The lines are a record: every offer, when it came, quiet or not.
    QCOMPARE(linesIn(lines), 6);
    std::fclose(lines);
}

void TestWatchService::quietHoursEndOnTheirOwnTimer() {
    // A second before the quiet hours end, on a clock that runs: no refresh
    // comes, and the summary goes out all the same.
    TRecordingNotifications notifications({QStringLiteral("actions")});
    QVERIFY(notifications.Register());
    QTemporaryDir home;
    TPelmoConfig config(home.filePath(QStringLiteral("PelmoSearch.ini")));
    TAlertSettings settings(config);
    // The start and end are not set, so this test relies on the default quiet hours, which must
    // cover 06:59:59 and end a second later.
    settings.SetQuietHoursOn(true);
    TWatchService service("http://127.0.0.1:1/", std::make_shared<std::mutex>());
    TQuietHours quiet(service, settings);
    QElapsedTimer running;
    running.start();
    const QDateTime start(QDate(2026, 12, 11), QTime(6, 59, 59));
    // The clock starts a second before the end and then runs in real time. It is set before the
    // refresh, since the time decides whether that refresh is held.
    quiet.SetClock([&] { return start.addMSecs(running.elapsed()); });
    TNewOffersNotice notice;
    TDesktopAlert desktop(quiet, settings, &notice);

    TTicketSearch* watch = service.AddWatch(QStringLiteral("T25"));
    emit service.NewOffers(
        TNewOffers{watch, QStringLiteral("T25"), {Offer("http://site/1", QStringLiteral("1"))}});
    // Held as soon as the signal returns. The steps from starting the clock to here must take less
    // than that second, or the news would go out at once.
    QCOMPARE(quiet.HeldCount(), 1);
    // Waiting keeps the event loop running, which the quiet hours' timer needs to go off.
    QTRY_COMPARE_WITH_TIMEOUT(notifications.Notices.size(), size_t(1), kWaitMs);
    QCOMPARE(notifications.Notices[0].Summary, QStringLiteral("免打扰期间新增1条"));
    QCOMPARE(quiet.HeldCount(), 0);
}

void TestWatchService::notificationActionsLeadToTheOffer_data() {
    QTest::addColumn<int>("offers");
    QTest::addColumn<QString>("taken");
    QTest::addColumn<QString>(
        "leadsTo");  // "open URL", "show URL" (the window on the watch), or ""
    QTest::newRow("one offer: 打开 opens its listing")
        << 1 << QStringLiteral("open") << QStringLiteral("open http://site/1");
    QTest::newRow("one offer: a click shows it in the window")
        << 1 << QStringLiteral("default") << QStringLiteral("show http://site/1");
    // With several offers the window is led to the first of them, so the address is again that of
    // offer 1.
    QTest::newRow("several: 查看 shows the watch")
        << 3 << QStringLiteral("view") << QStringLiteral("show http://site/1");
    QTest::newRow("several: a click shows the watch")
        << 3 << QStringLiteral("default") << QStringLiteral("show http://site/1");
    // A notice for several offers has no such button, so the action must lead nowhere even though
    // the key is known for a single offer.
    QTest::newRow("several: nothing to open") << 3 << QStringLiteral("open") << QString();
    QTest::newRow("an action of another kind") << 1 << QStringLiteral("other") << QString();
}

void TestWatchService::notificationActionsLeadToTheOffer() {
    QFETCH(int, offers);
    QFETCH(QString, taken);
    QFETCH(QString, leadsTo);
    TRecordingNotifications notifications({QStringLiteral("actions")});
    QVERIFY(notifications.Register());
    QTemporaryDir home;
    TPelmoConfig config(home.filePath(QStringLiteral("PelmoSearch.ini")));
    TAlertSettings settings(config);
    TWatchService service("http://127.0.0.1:1/", std::make_shared<std::mutex>());
    TQuietHours quiet(service, settings);
    TNewOffersNotice notice;
    TDesktopAlert desktop(quiet, settings, &notice);
    TTicketSearch* watch = service.AddWatch(QStringLiteral("T25"));
    QStringList led;
    connect(&desktop, &TDesktopAlert::OfferOpened, this, [&](const std::string& url) {
        led << QStringLiteral("open ") + QString::fromStdString(url);
    });
    connect(&desktop, &TDesktopAlert::OfferChosen, this,
            [&](TTicketSearch* shown, const std::string& url) {
                // On a mismatch QCOMPARE leaves only this lambda: the test is marked as failed and
                // the address is not recorded.
                QCOMPARE(shown, watch);
                led << QStringLiteral("show ") + QString::fromStdString(url);
            });

    TNewOffers found{watch, QStringLiteral("T25"), {}};
    for (int i = 1; i <= offers; ++i)
        found.Offers.push_back(Offer("http://site/" + std::to_string(i), QString::number(i)));
    emit service.NewOffers(found);
    QTRY_COMPARE_WITH_TIMEOUT(notifications.Notices.size(), size_t(1), kWaitMs);
    // One offer has a button to open it; several, one to see them.
    QCOMPARE(notifications.Notices[0].Actions, offers == 1
                                                   ? L({"default", "查看", "open", "打开"})
                                                   : L({"default", "查看", "view", "查看"}));
    QVERIFY(busCaughtUp(notifications));  // the alert has the notification's id by now
    emit notifications.ActionInvoked(41, taken);
    QVERIFY(busCaughtUp(notifications));
    // Lets what is still queued be delivered before the list is read, so an empty list means the
    // action was ignored and not that it is still on its way.
    QCoreApplication::processEvents();
    // Compares the whole list, so one action may not both open the listing and show it in the
    // window.
    QCOMPARE(led, leadsTo.isEmpty() ? QStringList() : QStringList{leadsTo});
}

// Needs no display, but still gives the tests a QCoreApplication, whose event loop drives the
// timers, the bus and the pushes.
QTEST_GUILESS_MAIN(TestWatchService)
#include "tst_watch_service.moc"
