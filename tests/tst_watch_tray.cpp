// The tray while watching. Run twice: offscreen, where Qt can have no tray
// (closing quits as it always has, --hidden shows the window), and on a
// virtual X display with a tray host of the test's own on its private bus
// (PELMO_TEST_TRAY_HOST=1), where closing keeps watching in the tray.
#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QListWidget>
#include <QMenu>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QtTest>

#include "RecordingNotifications.h"
#include "StatusNotifierWatcher.h"
#include "WatchedT25.h"
#include "alerts/AlertSettings.h"
#include "app/SettingsDialog.h"
#include "app/WatchPanel.h"
#include "app/WatchTray.h"
#include "search/SearchWorkers.h"

class TestWatchTray : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void closingTheWindowGoesToTheTrayWhileWatching_data();
    void closingTheWindowGoesToTheTrayWhileWatching();
    void startingHiddenShowsOnlyTheTrayWhileWatching_data();
    void startingHiddenShowsOnlyTheTrayWhileWatching();
    void trayTellsOfUnseenOffersAndPausesTheRounds();
    void notificationBringsTheWindowBackFromTheTray();
    void secondStartShowsTheWindowWhereverItIs_data();
    void secondStartShowsTheWindowWhereverItIs();
    void windowShownFromTheTrayClearsTheNewCount();

private:
    bool FTrayHost = false;
    std::unique_ptr<TTrayHost> FHost;
};

namespace {

const QString kStillWatching = QStringLiteral("仍在托盘中自动刷新");

// Out of sight as the user leaves it: closed into the tray where one shows;
// without one, hidden as --hidden leaves it where there is.
bool putAway(TForm_Tickets& form, bool trayHost) {
    if (trayHost) {
        if (form.close()) return false;
    } else {
        form.hide();
    }
    return !form.isVisible();
}

int noticesSaying(const TRecordingNotifications& service, const QString& summary) {
    return int(std::count_if(
        service.Notices.begin(), service.Notices.end(),
        [&](const TRecordingNotifications::TNotice& n) { return n.Summary == summary; }));
}

}  // namespace

void TestWatchTray::initTestCase() {
    QVERIFY2(QDBusConnection::sessionBus().isConnected(), "run under dbus-run-session");
    QStandardPaths::setTestModeEnabled(true);
    FTrayHost = qEnvironmentVariable("PELMO_TEST_TRAY_HOST") == QStringLiteral("1");
    if (FTrayHost) {
        FHost = std::make_unique<TTrayHost>();
        QVERIFY(FHost->Start());
    }
    // Qt asks for the tray host once per process: the setting of this run must hold.
    QCOMPARE(QSystemTrayIcon::isSystemTrayAvailable(), FTrayHost);
}

void TestWatchTray::cleanupTestCase() {
    FHost.reset();
}

void TestWatchTray::init() {
    QFile::remove(TAlertSettings::DefaultPath());
}

void TestWatchTray::cleanup() {
    QVERIFY(SearchWorkers::WaitForAll(QDeadlineTimer(30000)));
}

void TestWatchTray::closingTheWindowGoesToTheTrayWhileWatching_data() {
    QTest::addColumn<bool>("watching");
    QTest::newRow("no watch") << false;
    QTest::newRow("a watch") << true;
}

void TestWatchTray::closingTheWindowGoesToTheTrayWhileWatching() {
    QFETCH(bool, watching);
    TRecordingNotifications service({QStringLiteral("body")});
    QVERIFY(service.Register());
    TSearchWindowHarness h;
    TForm_Tickets& form = *h.Form;
    h.TypeAndEnter(QStringLiteral("T25"));
    QVERIFY(h.WaitForSearchesDone(1));
    if (watching) form.Chk_AutoRefresh->click();
    const bool intoTray = watching && FTrayHost;
    QCOMPARE(form.Tray()->IsShown(), intoTray);
    if (intoTray) QTRY_COMPARE(FHost->RegisteredItems().size(), 1);

    // Closed as the window manager's close button closes it.
    const bool closed = form.close();
    QVERIFY(!form.isVisible());
    if (!intoTray) {
        // As it always has: the window closes and, the last one, ends the program.
        QVERIFY(closed);
        QVERIFY(QApplication::quitOnLastWindowClosed());
        QVERIFY(busCaughtUp(service));
        QCOMPARE(noticesSaying(service, kStillWatching), 0);
        return;
    }
    QVERIFY(!closed);
    QVERIFY(!QApplication::quitOnLastWindowClosed());
    QVERIFY(form.Watches()->Count() == 1 && !form.Watches()->IsPaused());
    // The first time, the desktop is told that watching goes on, and how to quit.
    QTRY_COMPARE(noticesSaying(service, kStillWatching), 1);
    QVERIFY(service.Notices.back().Body.contains(QStringLiteral("退出")));

    // The tray shows the window again; closed once more, it is not told again.
    form.Tray()->Action_ShowWindow->trigger();
    QVERIFY(form.isVisible());
    QVERIFY(!form.close());
    QVERIFY(!form.isVisible());
    QVERIFY(busCaughtUp(service));
    QCOMPARE(noticesSaying(service, kStillWatching), 1);
    QVERIFY(TAlertSettings().TrayNoticeShown());

    // 退出 ends it for good.
    form.Tray()->Action_ShowWindow->trigger();
    form.Tray()->Action_Quit->trigger();
    QTRY_VERIFY(!form.isVisible());
}

void TestWatchTray::startingHiddenShowsOnlyTheTrayWhileWatching_data() {
    QTest::addColumn<bool>("watching");
    QTest::addColumn<bool>("hidden");  // --hidden on the command line
    QTest::newRow("no watch, --hidden") << false << true;
    QTest::newRow("a watch, --hidden") << true << true;
    QTest::newRow("a watch") << true << false;
}

void TestWatchTray::startingHiddenShowsOnlyTheTrayWhileWatching() {
    QFETCH(bool, watching);
    QFETCH(bool, hidden);
    TSearchWindowHarness h;
    TForm_Tickets& form = *h.Form;
    if (watching) {
        h.TypeAndEnter(QStringLiteral("T25"));
        QVERIFY(h.WaitForSearchesDone(1));
        form.Chk_AutoRefresh->click();
    }
    form.hide();  // as before the start shows it
    form.ShowAtStart(hidden);
    // In the tray only where a tray shows the watches; without one, --hidden shows the window.
    QCOMPARE(form.isVisible(), !(hidden && watching && FTrayHost));
    QCOMPARE(form.Watches()->TimeToRefresh().has_value(), watching);  // the watches run either way
}

void TestWatchTray::trayTellsOfUnseenOffersAndPausesTheRounds() {
    TWatchedT25 w;
    TForm_Tickets& form = *w.H.Form;
    TWatchTray& tray = *form.Tray();
    if (!FTrayHost) {
        QVERIFY(!tray.IsShown());  // watching, but there is no tray to show in
        return;
    }
    QVERIFY(tray.IsShown());
    QStringList items;
    for (QAction* action : tray.Icon()->contextMenu()->actions()) items << action->text();
    QCOMPARE(items, (QStringList{QStringLiteral("显示窗口"), QStringLiteral("暂停自动刷新"),
                                 QStringLiteral("设置..."), QString(), QStringLiteral("退出")}));
    QCOMPARE(tray.Icon()->toolTip(),
             QStringLiteral("火车票转让信息查询: 关注1个查询, 无未查看的新信息"));
    const QImage plain = tray.Icon()->icon().pixmap(64).toImage();

    // New offers while the user looks at a search by hand: the tray counts them.
    w.H.TypeAndEnter(QStringLiteral("K51"));
    QVERIFY(w.H.WaitForSearchesDone(2));
    w.AddT25();
    w.AddT25();
    TTicketSearch& watch = *form.Watches()->At(0);
    QVERIFY(w.RefreshOnTime());
    QTRY_VERIFY_WITH_TIMEOUT(!watch.IsRunning(), 30000);
    QCOMPARE(tray.UnseenCount(), 2);
    QCOMPARE(tray.Icon()->toolTip(),
             QStringLiteral("火车票转让信息查询: 关注1个查询, 2条新信息未查看"));
    QVERIFY(tray.Icon()->icon().pixmap(64).toImage() != plain);  // the count on the icon
    // Looked at, the count goes.
    form.ShowSearch(&watch);
    QCOMPARE(tray.UnseenCount(), 0);
    QCOMPARE(tray.Icon()->icon().pixmap(64).toImage(), plain);

    // Pausing stops the rounds; going on starts them again.
    tray.Action_Pause->trigger();
    QVERIFY(form.Watches()->IsPaused());
    QCOMPARE(form.Watches()->TimeToRefresh(), std::nullopt);
    QCOMPARE(tray.Action_Pause->text(), QStringLiteral("继续自动刷新"));
    QVERIFY(tray.Icon()->toolTip().endsWith(QStringLiteral(" (已暂停自动刷新)")));
    tray.Action_Pause->trigger();
    QVERIFY(!form.Watches()->IsPaused());
    QVERIFY(form.Watches()->TimeToRefresh().has_value());
    QCOMPARE(tray.Action_Pause->text(), QStringLiteral("暂停自动刷新"));

    // 设置... opens the settings dialog.
    tray.Action_Settings->trigger();
    QVERIFY(form.SettingsDialog() && form.SettingsDialog()->isVisible());
    form.SettingsDialog()->reject();
}

void TestWatchTray::notificationBringsTheWindowBackFromTheTray() {
    if (!FTrayHost) QSKIP("without a tray the window never hides in one");
    TRecordingNotifications service({QStringLiteral("actions"), QStringLiteral("body")});
    QVERIFY(service.Register());
    TWatchedT25 w;
    TForm_Tickets& form = *w.H.Form;
    QVERIFY(!form.close());
    QVERIFY(!form.isVisible());
    // Hidden, the watch goes on and tells of what it finds.
    const TSampleListing added = w.AddT25();
    QVERIFY(w.Refresh());
    QTRY_COMPARE(noticesSaying(service, QStringLiteral("新增1条转让信息: T25")), 1);
    QVERIFY(!form.isVisible());
    QVERIFY(busCaughtUp(service));  // the window has the notification's id by now
    emit service.ActionInvoked(uint(40 + service.Notices.size()), QStringLiteral("default"));
    QTRY_VERIFY(form.isVisible());
    QVERIFY(form.SelectedTickData());
    QCOMPARE(form.SelectedTickData()->Url, TSampleListings::ListingUrl(w.H.Site.Root(), added));
}

void TestWatchTray::secondStartShowsTheWindowWhereverItIs_data() {
    QTest::addColumn<bool>("minimized");  // else hidden
    QTest::newRow("out of sight") << false;
    QTest::newRow("minimized") << true;
}

void TestWatchTray::secondStartShowsTheWindowWhereverItIs() {
    QFETCH(bool, minimized);
    TWatchedT25 w;
    TForm_Tickets& form = *w.H.Form;
    if (minimized) {
        form.showMinimized();
        QVERIFY(form.isMinimized());
    } else {
        QVERIFY(putAway(form, FTrayHost));
    }
    // What the program does when a second start hands it an empty text.
    form.Activate(QString());
    QVERIFY(form.isVisible());
    QVERIFY(!form.isMinimized());
}

void TestWatchTray::windowShownFromTheTrayClearsTheNewCount() {
    TWatchedT25 w;
    TForm_Tickets& form = *w.H.Form;
    TWatchTray& tray = *form.Tray();
    TTicketSearch& watch = w.Watch();
    QListWidgetItem* entry = form.Panel_Watches->List_Watches->item(0);
    QVERIFY(putAway(form, FTrayHost));
    // Out of sight, the watch finds an offer; its one watch is the one the window shows.
    w.AddT25();
    QVERIFY(w.Refresh());
    QCOMPARE(watch.UnseenCount(), 1);
    QCOMPARE(entry->text(), QStringLiteral("T25 (1新)"));
    QVERIFY(tray.ToolTip().endsWith(QStringLiteral("1条新信息未查看")));

    tray.Action_ShowWindow->trigger();
    QVERIFY(form.isVisible());
    QCOMPARE(watch.UnseenCount(), 0);
    QCOMPARE(entry->text(), QStringLiteral("T25"));
    QVERIFY(tray.ToolTip().endsWith(QStringLiteral("无未查看的新信息")));
}

QTEST_MAIN(TestWatchTray)
#include "tst_watch_tray.moc"
