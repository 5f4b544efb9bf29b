// Pushes to the phone as a loopback receiver sees them, beside the desktop's
// notification, which never waits for them: runs on a D-Bus session of its
// own, where the test plays the notification service.
#include <QCheckBox>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTcpServer>
#include <QtTest>
#include <memory>
#include <optional>

#include "PushReceiver.h"
#include "RawHttpServer.h"
#include "RecordingNotifications.h"
#include "WatchedT25.h"
#include "alerts/AlertSettings.h"
#include "alerts/PhonePush.h"
#include "app/SettingsDialog.h"
#include "search/SearchWorkers.h"
#include "watch/TicketListModel.h"

class TestPhonePush : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void pushesAsTheReceiverSeesThem();
    void failedPushLeavesTheNotificationAndTheWatch_data();
    void failedPushLeavesTheNotificationAndTheWatch();
    void ntfyHeaders_data();
    void ntfyHeaders();
    void testMessageReportsEachChannel_data();
    void testMessageReportsEachChannel();
    void pushStuckOnAKeptConnectionLeavesTheOthersGoing();
    void redirectedPushKeepsItsMethodAndTokenToItsOrigin_data();
    void redirectedPushKeepsItsMethodAndTokenToItsOrigin();
    void pushSucceedsOnItsStatusWhateverTheBodySize_data();
    void pushSucceedsOnItsStatusWhateverTheBodySize();
};

namespace {

// An address on loopback where nothing listens.
QString closedPortUrl() {
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost)) qFatal("no free port");
    const quint16 port = server.serverPort();
    server.close();
    return QStringLiteral("http://127.0.0.1:%1/hook").arg(port);
}

void setUpPush(const QString& ntfy, const QString& webhook, bool urgent = false) {
    TAlertSettings settings;
    settings.SetNtfyUrl(QUrl(ntfy));
    settings.SetWebhookUrl(QUrl(webhook));
    settings.SetUrgent(urgent);
    settings.Sync();
}

const TPushReceiver::TSeen* seenAt(const std::vector<TPushReceiver::TSeen>& seen,
                                   const std::string& path) {
    for (const auto& request : seen)
        if (request.Path == path) return &request;
    return nullptr;
}

// A header as ntfy reads it: an RFC 2047 encoded word decoded, plain text as it is.
QString decodedHeader(const std::string& value) {
    const QByteArray raw = QByteArray::fromStdString(value);
    if (!raw.startsWith("=?UTF-8?B?") || !raw.endsWith("?=")) return QString::fromLatin1(raw);
    return QString::fromUtf8(QByteArray::fromBase64(raw.mid(10, raw.size() - 12)));
}

// One push through `push`, waited for; none when it did not end in time.
std::optional<THttpGetResult> pushed(TPhonePush& push, const TPushTargets& targets) {
    TPushMessage message;
    message.Summary = QStringLiteral("新增1条转让信息: T25");
    message.Body = QStringLiteral("正文");
    // Shared with the push, which may outlive a wait that gave up.
    const auto outcome = std::make_shared<std::optional<THttpGetResult>>();
    push.Send(message, targets,
              [outcome](TPushChannel, const THttpGetResult& result) { *outcome = result; });
    (void)QTest::qWaitFor([&] { return outcome->has_value(); }, 30000);
    return *outcome;
}

}  // namespace

void TestPhonePush::initTestCase() {
    QVERIFY2(QDBusConnection::sessionBus().isConnected(), "run under dbus-run-session");
    QStandardPaths::setTestModeEnabled(true);
}

void TestPhonePush::init() {
    QFile::remove(TAlertSettings::DefaultPath());
}

void TestPhonePush::cleanup() {
    QVERIFY(SearchWorkers::WaitForAll(QDeadlineTimer(30000)));
}

void TestPhonePush::pushesAsTheReceiverSeesThem() {
    TPushReceiver receiver;
    setUpPush(QString::fromStdString(receiver.Url("pelmo-topic")),
              QString::fromStdString(receiver.Url("hook")), true);
    TRecordingNotifications service({QStringLiteral("actions"), QStringLiteral("body")});
    QVERIFY(service.Register());
    TWatchedT25 w;
    w.AddT25();
    w.AddT25("转让T25次卧铺\n1张 \"上铺\"");
    QVERIFY(w.Refresh());
    QTRY_COMPARE_WITH_TIMEOUT(service.Notices.size(), size_t(1), 30000);
    const TRecordingNotifications::TNotice& notice = service.Notices.front();
    // The urgent setting reaches the desktop's notification.
    QCOMPARE(notice.Hints.value(QStringLiteral("urgency")).value<uchar>(), uchar(2));
    QTRY_COMPARE_WITH_TIMEOUT(receiver.Seen().size(), size_t(2), 30000);
    const std::vector<TPushReceiver::TSeen> seen = receiver.Seen();

    // ntfy: the notification's text, its summary as the title, no token set.
    const TPushReceiver::TSeen* ntfy = seenAt(seen, "/pelmo-topic");
    QVERIFY(ntfy);
    QCOMPARE(ntfy->Method, std::string("POST"));
    QCOMPARE(decodedHeader(ntfy->Header("Title")), QStringLiteral("新增2条转让信息: T25"));
    QCOMPARE(QString::fromStdString(ntfy->Body), notice.Body);
    QCOMPARE(notice.Body.count(QLatin1Char('\n')), 1);
    QVERIFY(!ntfy->HasHeader("Authorization"));
    QCOMPARE(ntfy->Header("Content-Type"), std::string("text/plain; charset=utf-8"));

    // The webhook: JSON with the watch's text, the count and each new offer, newest first.
    const TPushReceiver::TSeen* hook = seenAt(seen, "/hook");
    QVERIFY(hook);
    QCOMPARE(hook->Method, std::string("POST"));
    QCOMPARE(hook->Header("Content-Type"), std::string("application/json"));
    QJsonParseError error;
    const QJsonObject body =
        QJsonDocument::fromJson(QByteArray::fromStdString(hook->Body), &error).object();
    QCOMPARE(error.error, QJsonParseError::NoError);
    QCOMPARE(body.value(QStringLiteral("text")).toString(), QStringLiteral("T25"));
    QCOMPARE(body.value(QStringLiteral("count")).toInt(), 2);
    QCOMPARE(body.value(QStringLiteral("summary")).toString(),
             QStringLiteral("新增2条转让信息: T25"));
    QVERIFY(!body.contains(QStringLiteral("test")));
    const QJsonArray offers = body.value(QStringLiteral("offers")).toArray();
    QCOMPARE(offers.size(), 2);
    const std::vector<TSampleListing> listed = w.H.Site.Listings().Matching("T25");
    const TTicketListModel& rows = *w.H.Form->TicketRows();
    for (qsizetype i = 0; i < offers.size(); ++i) {
        const std::string url =
            TSampleListings::ListingUrl(w.H.Site.Root(), listed[static_cast<size_t>(i)]);
        const TTicketListing& row = rows.Listing(rows.RowOf(url));
        const QJsonObject offer = offers[i].toObject();
        QCOMPARE(offer.value(QStringLiteral("title")).toString(), row.Cells[0]);
        QCOMPARE(offer.value(QStringLiteral("train")).toString(), QStringLiteral("T25"));
        QCOMPARE(offer.value(QStringLiteral("date")).toString(), row.Cells[3]);
        QCOMPARE(offer.value(QStringLiteral("url")).toString(), QString::fromStdString(url));
    }
    // JSON carries a title as the list has it; the ntfy text has it on one line.
    QVERIFY(
        offers[0].toObject().value(QStringLiteral("title")).toString().contains(QLatin1Char('\n')));
}

void TestPhonePush::failedPushLeavesTheNotificationAndTheWatch_data() {
    QTest::addColumn<int>("answer");  // the receiver's status; 0 holds the request; -1 no receiver
    QTest::addColumn<QString>("status");
    QTest::newRow("server error") << 500 << QStringLiteral("推送失败.(HTTP 500)");
    QTest::newRow("nothing listening") << -1 << QStringLiteral("推送失败.(无法连接服务器)");
    QTest::newRow("receiver hangs") << 0 << QStringLiteral("推送失败.(连接超时)");
}

void TestPhonePush::failedPushLeavesTheNotificationAndTheWatch() {
    QFETCH(int, answer);
    QFETCH(QString, status);
    TPushReceiver receiver;
    receiver.AnswerWith(answer);
    setUpPush(QString(),
              answer < 0 ? closedPortUrl() : QString::fromStdString(receiver.Url("hook")));
    TRecordingNotifications service({QStringLiteral("actions"), QStringLiteral("body")});
    QVERIFY(service.Register());
    TWatchedT25 w;
    w.AddT25();
    QVERIFY(w.Refresh());
    // The notification comes while a hanging push is still under way: the
    // wait stays below the push's 10-second deadline, and the failure the
    // push ends in is not in the status yet.
    QTRY_COMPARE_WITH_TIMEOUT(service.Notices.size(), size_t(1), 8000);
    if (answer == 0) {
        QVERIFY(!w.H.Statuses.contains(status));
        QTRY_COMPARE_WITH_TIMEOUT(receiver.Held(), 1, 30000);
    }
    // The failure shows once the policy gives up (a hanging receiver: after its 10-second
    // deadline).
    QTRY_VERIFY_WITH_TIMEOUT(w.H.Statuses.contains(status), 30000);
    receiver.Release();

    // The watch goes on: the next refresh finds and tells of the next offer.
    w.AddT25();
    QVERIFY(w.Refresh());
    QCOMPARE(w.H.EndsSeen({QStringLiteral("自动刷新: 新增1条")}), 2);
    QTRY_COMPARE_WITH_TIMEOUT(service.Notices.size(), size_t(2), 30000);
    QCOMPARE(service.Notices.back().Summary, QStringLiteral("新增1条转让信息: T25"));
}

void TestPhonePush::ntfyHeaders_data() {
    QTest::addColumn<QString>("summary");
    QTest::addColumn<QString>("token");
    QTest::addColumn<std::string>("title");  // as on the wire
    QTest::addColumn<std::string>("authorization");
    QTest::newRow("ASCII title, no token")
        << QStringLiteral("2 new: T25") << QString() << std::string("2 new: T25") << std::string();
    QTest::newRow("Chinese title, token")
        << QStringLiteral("新增1条转让信息: 北京") << QStringLiteral("tk_abc123")
        << ("=?UTF-8?B?" +
            QStringLiteral("新增1条转让信息: 北京").toUtf8().toBase64().toStdString() + "?=")
        << std::string("Bearer tk_abc123");
    // A line break cannot start a header of its own.
    QTest::newRow("title with a line break")
        << QStringLiteral("T25\r\nX-Evil: 1") << QString()
        << ("=?UTF-8?B?" + QByteArray("T25\r\nX-Evil: 1").toBase64().toStdString() + "?=")
        << std::string();
}

void TestPhonePush::ntfyHeaders() {
    QFETCH(QString, summary);
    QFETCH(QString, token);
    QFETCH(std::string, title);
    QFETCH(std::string, authorization);
    TPushReceiver receiver;
    TPhonePush push;
    std::optional<THttpGetResult> outcome;
    TPushMessage message;
    message.Summary = summary;
    message.Body = QStringLiteral("正文");
    push.Send(message, {QUrl(QString::fromStdString(receiver.Url("topic"))), token, QUrl()},
              [&](TPushChannel channel, const THttpGetResult& result) {
                  QCOMPARE(channel, TPushChannel::Ntfy);
                  outcome = result;
              });
    QTRY_VERIFY_WITH_TIMEOUT(outcome.has_value(), 30000);
    QVERIFY(outcome->Ok());
    const std::vector<TPushReceiver::TSeen> seen = receiver.Seen();
    QCOMPARE(seen.size(), size_t(1));
    QCOMPARE(seen[0].Header("Title"), title);
    QCOMPARE(seen[0].Header("Authorization"), authorization);
    QVERIFY(!seen[0].HasHeader("X-Evil"));
    QCOMPARE(QString::fromStdString(seen[0].Body), QStringLiteral("正文"));
}

void TestPhonePush::testMessageReportsEachChannel_data() {
    QTest::addColumn<bool>("notificationService");
    QTest::addColumn<bool>("webhookListening");
    QTest::addColumn<QString>("report");
    QTest::newRow("every channel through")
        << true << true << QStringLiteral("桌面通知: 已送达\nntfy: 已送达\nWebhook: 已送达");
    QTest::newRow("no notification service, webhook unreachable")
        << false << false
        << QStringLiteral(
               "桌面通知: 失败 (没有可用的通知服务)\nntfy: 已送达\nWebhook: 失败 (无法连接服务器)");
}

void TestPhonePush::testMessageReportsEachChannel() {
    QFETCH(bool, notificationService);
    QFETCH(bool, webhookListening);
    QFETCH(QString, report);
    TPushReceiver receiver;
    TRecordingNotifications service({QStringLiteral("body")});
    if (notificationService) QVERIFY(service.Register());
    TSearchWindowHarness h;
    // Nothing saved yet: the test uses what the dialog holds.
    h.Form->OpenSettings();
    TForm_Settings* dialog = h.Form->SettingsDialog();
    QVERIFY(dialog && dialog->isVisible());
    dialog->Chk_Urgent->setChecked(true);
    dialog->Edit_NtfyUrl->setText(QString::fromStdString(receiver.Url("topic")));
    dialog->Edit_WebhookUrl->setText(webhookListening ? QString::fromStdString(receiver.Url("hook"))
                                                      : closedPortUrl());
    QTest::mouseClick(dialog->Btn_SendTest, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(dialog->Label_TestResult->text(), report, 30000);
    QVERIFY(dialog->Label_TestResult->accessibleName().startsWith(QStringLiteral("测试结果: ")));

    const std::vector<TPushReceiver::TSeen> seen = receiver.Seen();
    QVERIFY(seenAt(seen, "/topic"));
    QCOMPARE(decodedHeader(seenAt(seen, "/topic")->Header("Title")),
             QStringLiteral("测试通知: 火车票转让信息查询"));
    if (webhookListening) {
        const QJsonObject body =
            QJsonDocument::fromJson(QByteArray::fromStdString(seenAt(seen, "/hook")->Body))
                .object();
        QCOMPARE(body.value(QStringLiteral("test")).toBool(), true);
        QCOMPARE(body.value(QStringLiteral("count")).toInt(), 0);
    }
    if (notificationService) {
        // The test is urgent when the dialog says so, as the offers would be.
        QCOMPARE(service.Notices.size(), size_t(1));
        QCOMPARE(service.Notices.front().Hints.value(QStringLiteral("urgency")).value<uchar>(),
                 uchar(2));
    }
    // Nothing was saved by testing.
    QVERIFY(TAlertSettings().NtfyUrl().isEmpty());
}

// Pushes go out on the program's one client, on a connection to their
// receiver kept from the push before. One stuck there in header lines
// without end fails at its deadline, its connection cut beneath Qt: the
// pushes after it, to another receiver or to the same, go through.
void TestPhonePush::pushStuckOnAKeptConnectionLeavesTheOthersGoing() {
    // A receiver that answers the first push on a connection, and a later
    // one on the same connection with header lines without end.
    TRawHttpServer stalling(TRawHttpServer::TAnswer::EndlessHeadersWhenKeptAlive);
    TPushReceiver healthy;
    TPhonePush push;
    const TPushTargets toStalling{QUrl(), QString(), stalling.Url()};
    const std::optional<THttpGetResult> first = pushed(push, toStalling);
    const std::optional<THttpGetResult> stuck = pushed(push, toStalling);
    const std::optional<THttpGetResult> elsewhere =
        pushed(push, {QUrl(), QString(), QUrl(QString::fromStdString(healthy.Url("hook")))});
    const std::optional<THttpGetResult> again = pushed(push, toStalling);
    QVERIFY(first && first->Ok());
    QVERIFY(stuck);
    QCOMPARE(int(stuck->Failure), int(THttpGetResult::TFailure::Timeout));
    QVERIFY(elsewhere && elsewhere->Ok());
    QCOMPARE(healthy.Seen().size(), size_t(1));
    // The stuck push went on the first one's connection, and the push after
    // it on a new one.
    QVERIFY(again && again->Ok());
    QCOMPARE(stalling.Accepted(), 2);
}

void TestPhonePush::redirectedPushKeepsItsMethodAndTokenToItsOrigin_data() {
    QTest::addColumn<int>("status");
    // Where the redirect leads: "within", "away" (another port), "away, then on
    // within it" (a second redirect there).
    QTest::addColumn<QString>("to");
    QTest::addColumn<bool>("followed");
    QTest::addColumn<bool>("tokenGoes");  // to where the redirect led
    const QString within = QStringLiteral("within");
    const QString away = QStringLiteral("away");
    QTest::newRow("307 within the origin") << 307 << within << true << true;
    QTest::newRow("308 within the origin") << 308 << within << true << true;
    QTest::newRow("307 to another origin") << 307 << away << true << false;
    QTest::newRow("308 to another origin") << 308 << away << true << false;
    QTest::newRow("307 to another origin, then on within it")
        << 307 << QStringLiteral("away, then on within it") << true << false;
    // These would turn the push into a GET: it takes them as its answer.
    QTest::newRow("301 not followed") << 301 << away << false << false;
    QTest::newRow("302 not followed") << 302 << within << false << false;
    QTest::newRow("303 not followed") << 303 << within << false << false;
}

void TestPhonePush::redirectedPushKeepsItsMethodAndTokenToItsOrigin() {
    QFETCH(int, status);
    QFETCH(QString, to);
    QFETCH(bool, followed);
    QFETCH(bool, tokenGoes);
    TPushReceiver home;
    TPushReceiver away;
    TPushReceiver* landing = to == QStringLiteral("within") ? &home : &away;
    home.RedirectFrom("/topic", status, landing->Url("moved"));
    std::string landingPath = "/moved";
    if (to == QStringLiteral("away, then on within it")) {
        away.RedirectFrom("/moved", status, away.Url("further"));
        landingPath = "/further";
    }
    TPhonePush push;
    const std::optional<THttpGetResult> outcome = pushed(
        push,
        {QUrl(QString::fromStdString(home.Url("topic"))), QStringLiteral("tk_secret"), QUrl()});
    QVERIFY(outcome);
    const std::vector<TPushReceiver::TSeen> seenHome = home.Seen();
    const std::vector<TPushReceiver::TSeen> seenAway = away.Seen();
    const TPushReceiver::TSeen* asked = seenAt(seenHome, "/topic");
    QVERIFY(asked);
    QCOMPARE(asked->Header("Authorization"), std::string("Bearer tk_secret"));
    // No other origin ever sees the token.
    for (const TPushReceiver::TSeen& request : seenAway)
        QVERIFY(!request.HasHeader("Authorization"));
    const TPushReceiver::TSeen* landed =
        seenAt(landing == &home ? seenHome : seenAway, landingPath);
    if (!followed) {
        QCOMPARE(int(outcome->Failure), int(THttpGetResult::TFailure::HttpStatus));
        QCOMPARE(outcome->HttpStatus, status);
        QVERIFY(!landed);
        QCOMPARE(seenHome.size() + seenAway.size(), size_t(1));
        return;
    }
    QVERIFY(outcome->Ok());
    QVERIFY(landed);
    QCOMPARE(landed->Method, std::string("POST"));
    QCOMPARE(QString::fromStdString(landed->Body), QStringLiteral("正文"));
    QCOMPARE(landed->Header("Authorization"),
             tokenGoes ? std::string("Bearer tk_secret") : std::string());
}

void TestPhonePush::pushSucceedsOnItsStatusWhateverTheBodySize_data() {
    QTest::addColumn<int>("answer");
    using A = TRawHttpServer::TAnswer;
    QTest::newRow("with its length") << int(A::WithLength);
    QTest::newRow("chunked") << int(A::Chunked);
    QTest::newRow("ended by closing") << int(A::CloseDelimited);
}

void TestPhonePush::pushSucceedsOnItsStatusWhateverTheBodySize() {
    QFETCH(int, answer);
    const qint64 bodyBytes = qint64(256) << 20;
    TRawHttpServer receiver(TRawHttpServer::TAnswer(answer), bodyBytes);
    TPhonePush push;
    const std::optional<THttpGetResult> outcome = pushed(push, {QUrl(), QString(), receiver.Url()});
    QVERIFY(outcome);
    QCOMPARE(int(outcome->Failure), int(THttpGetResult::TFailure::None));
    QCOMPARE(outcome->HttpStatus, 200);
    QVERIFY(outcome->Body.isEmpty());
    // The body is left unread: the connection goes with little of it sent.
    QVERIFY(QTest::qWaitFor([&] { return receiver.Open() == 0; }, 30000));
    QVERIFY2(receiver.Sent() < bodyBytes / 8,
             qPrintable(QStringLiteral("%1 bytes sent").arg(receiver.Sent())));
}

QTEST_MAIN(TestPhonePush)
#include "tst_phone_push.moc"
