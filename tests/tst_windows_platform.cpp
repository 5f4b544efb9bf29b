#include <QSettings>
#include <QtTest>
#include <atomic>
#include <thread>

#include "alerts/NewOffersNotice.h"
#include "alerts/PushTokenStore.h"
#include "app/AutostartEntry.h"
#include "app/SingleInstance.h"

// What the Windows build does in the platform's own way: the token in the
// credential store, the start at login in the Run key, the notifications as
// the tray icon's messages, one window program through a local socket.
class TestWindowsPlatform : public QObject {
    Q_OBJECT

private slots:
    void tokenIsKeptInTheCredentialStore();
    void startAtLoginIsAValueOfTheRunKey();
    void trayMessagesReplaceEachOtherAndAClickIsTheDefaultAction();
    void laterStartHandsItsTextToTheFirst();
};

namespace {

TPushTokenStore::TRead readToken() {
    TPushTokenStore store;  // a new one: nothing held from before
    std::optional<TPushTokenStore::TRead> read;
    store.Read([&](const TPushTokenStore::TRead& result) { read = result; });
    // The answer comes after the call returns, as from the other stores.
    if (read) return {TPushTokenStore::TState::Unavailable, {}, QStringLiteral("answered at once")};
    if (!QTest::qWaitFor([&] { return read.has_value(); }, 10000)) return {};
    return *read;
}

QString writeToken(const QString& token) {
    TPushTokenStore store;
    std::optional<QString> error;
    store.Write(token, [&](const QString& result) { error = result; });
    if (!QTest::qWaitFor([&] { return error.has_value(); }, 10000))
        return QStringLiteral("no answer");
    return *error;
}

}  // namespace

void TestWindowsPlatform::tokenIsKeptInTheCredentialStore() {
    QCOMPARE(writeToken(QString()), QString());
    QCOMPARE(readToken().State, TPushTokenStore::TState::NotFound);
    QCOMPARE(writeToken(QStringLiteral("tk_手机-1")), QString());
    const TPushTokenStore::TRead kept = readToken();
    QCOMPARE(kept.State, TPushTokenStore::TState::Found);
    QCOMPARE(kept.Token, QStringLiteral("tk_手机-1"));
    // An empty token takes the kept one away; taking away none is no error.
    QCOMPARE(writeToken(QString()), QString());
    QCOMPARE(readToken().State, TPushTokenStore::TState::NotFound);
    QCOMPARE(writeToken(QString()), QString());
}

void TestWindowsPlatform::startAtLoginIsAValueOfTheRunKey() {
    const QString program = QStringLiteral("C:/Program Files/Pelmo 搜索/PelmoSearch.exe");
    QVERIFY(AutostartEntry::Remove());
    QVERIFY(!AutostartEntry::Exists());
    QVERIFY(AutostartEntry::Write(program));
    QVERIFY(AutostartEntry::Exists());
    const QSettings run(
        QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run"),
        QSettings::NativeFormat);
    // Quoted: the path has a space.
    QCOMPARE(run.value(QStringLiteral("com.fernlow.PelmoSearch")).toString(),
             QStringLiteral("\"C:\\Program Files\\Pelmo 搜索\\PelmoSearch.exe\" --hidden"));
    QVERIFY(AutostartEntry::Path().endsWith(QStringLiteral("\\Run\\com.fernlow.PelmoSearch")));
    QVERIFY(AutostartEntry::Remove());
    QVERIFY(!AutostartEntry::Exists());
}

void TestWindowsPlatform::trayMessagesReplaceEachOtherAndAClickIsTheDefaultAction() {
    TNewOffersNotice notice;
    QStringList shown, activated, closed;
    bool trayShown = false;
    notice.ShowInTray = [&](const QString& summary, const QString& body, bool urgent) {
        if (trayShown)
            shown << summary + QLatin1Char('|') + body +
                         (urgent ? QStringLiteral("|!") : QString());
        return trayShown;
    };
    notice.OnActivated = [&](const std::string& key, const QString& action) {
        activated << QString::fromStdString(key) + QLatin1Char(':') + action;
    };
    notice.OnClosed = [&](const std::string& key) { closed << QString::fromStdString(key); };

    // No icon shows: the notice is gone at once.
    notice.Show(QStringLiteral("T25: 1条新增"), {QStringLiteral("卧铺")},
                TNewOffersNotice::TAction::Open, "a");
    QCOMPARE(closed, QStringList{QStringLiteral("a")});

    trayShown = true;
    notice.Show(QStringLiteral("T25: 1条新增"), {QStringLiteral("卧铺\n一张")},
                TNewOffersNotice::TAction::Open, "b");
    notice.SetUrgent(true);
    notice.Show(QStringLiteral("K1234: 2条新增"), {QStringLiteral("硬座"), QStringLiteral("软座")},
                TNewOffersNotice::TAction::View, "c");
    // Each line is one line; the second message took the first one's place.
    QCOMPARE(shown, (QStringList{QStringLiteral("T25: 1条新增|卧铺 一张"),
                                 QStringLiteral("K1234: 2条新增|硬座\n软座|!")}));
    QCOMPARE(closed, (QStringList{QStringLiteral("a"), QStringLiteral("b")}));

    notice.TrayMessageClicked();
    QCOMPARE(activated, QStringList{QStringLiteral("c:") + TNewOffersNotice::DefaultAction});
    QCOMPARE(closed.last(), QStringLiteral("c"));
    // A second click finds no message of ours.
    notice.TrayMessageClicked();
    QCOMPARE(activated.size(), 1);
}

void TestWindowsPlatform::laterStartHandsItsTextToTheFirst() {
    TSingleInstance first;
    QStringList handed;
    first.Activated = [&](const QString& text) { handed << text; };
    QVERIFY(!first.HandedToRunning(QString()));

    // The later start waits for the first's answer, which the first gives
    // from its event loop: the later one runs on a thread of its own.
    std::atomic<int> outcome{-1};
    std::thread later([&] {
        TSingleInstance second;
        outcome = second.HandedToRunning(QStringLiteral("潍坊\nT25")) ? 1 : 0;
    });
    const bool answered = QTest::qWaitFor([&] { return outcome != -1; }, 30000);
    later.join();
    QVERIFY(answered);
    QCOMPARE(outcome.load(), 1);
    QCOMPARE(handed, QStringList{QStringLiteral("潍坊\nT25")});
}

QTEST_GUILESS_MAIN(TestWindowsPlatform)
#include "tst_windows_platform.moc"
