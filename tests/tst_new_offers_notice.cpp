// The desktop hears of new offers: runs on a D-Bus session of its own (CTest
// starts it under dbus-run-session), where a notification service of the
// test's own records what the window sends it.
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QLineEdit>
#include <QListWidget>
#include <QtTest>

#include "RecordingNotifications.h"
#include "WatchedT25.h"
#include "alerts/AlertSettings.h"
#include "alerts/NewOffersNotice.h"
#include "alerts/QuietHours.h"
#include "app/WatchPanel.h"
#include "app/WatchTray.h"
#include "search/SearchWorkers.h"
#include "watch/TicketListModel.h"

class TestNewOffersNotice : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void newOffersAreNotified_data();
    void newOffersAreNotified();
    void defaultActionRaisesTheWindowAndSelectsTheFirstNewRow();
    void newCountClearsWhenTheUserComesToTheWatch_data();
    void newCountClearsWhenTheUserComesToTheWatch();
    void closedNotificationsAreForgotten();
    void nothingNewIsNotNotified();
    void watchSwitchedOffAndOnAgainTellsOnce();
    void noServiceFailsNothing();
    void filteredWatchTellsOnlyOfWhatPasses();
    void eachTitleIsOneLineOfTheBody_data();
    void eachTitleIsOneLineOfTheBody();
    void urgentNotificationsStayAndSound_data();
    void urgentNotificationsStayAndSound();
    void messageSaysWhetherItWasDelivered();
    void openActionOpensTheListingAsADoubleClickDoes();
    void quietHoursHoldTheNotificationsWhileTheWatchGoesOn();

private:
    // The desktop of the windows tested here: their settings file, and a
    // program for web pages that records the address it was given.
    QTemporaryDir FDesktop;
    QStringList Opened() const;
};

namespace {

void writeFile(const QString& path, const QByteArray& text, bool executable = false) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) qFatal("cannot write a file");
    file.write(text);
    if (executable)
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                            QFileDevice::ExeOwner);
}

}  // namespace

void TestNewOffersNotice::initTestCase() {
    QVERIFY2(QDBusConnection::sessionBus().isConnected(), "run under dbus-run-session");
    // Before the desktop's libraries first look: XDG folders of the test's own.
    const QByteArray home = FDesktop.path().toUtf8();
    for (const auto& [name, folder] :
         {std::pair{"XDG_CONFIG_HOME", "/config"}, std::pair{"XDG_CONFIG_DIRS", "/etc"},
          std::pair{"XDG_DATA_HOME", "/data"}, std::pair{"XDG_DATA_DIRS", "/system"}})
        qputenv(name, home + folder);
    qunsetenv("XDG_CURRENT_DESKTOP");
    writeFile(FDesktop.filePath(QStringLiteral("bin/browser")),
              "#!/bin/sh\nprintf '%s' \"$1\" > \"" + home + "/opened.$$.tmp\"\n" + "mv \"" + home +
                  "/opened.$$.tmp\" \"" + home + "/opened.$$\"\n",
              true);
    writeFile(
        FDesktop.filePath(QStringLiteral("data/applications/browser.desktop")),
        "[Desktop Entry]\nType=Application\nName=Browser\nExec=\"" + home + "/bin/browser\" %u\n");
    writeFile(FDesktop.filePath(QStringLiteral("config/mimeapps.list")),
              "[Default Applications]\ntext/html=browser.desktop\n");
}

QStringList TestNewOffersNotice::Opened() const {
    QStringList opened;
    for (const QFileInfo& f :
         QDir(FDesktop.path()).entryInfoList({QStringLiteral("opened.*")}, QDir::Files)) {
        QFile file(f.filePath());
        if (!f.fileName().endsWith(QStringLiteral(".tmp")) && file.open(QIODevice::ReadOnly))
            opened << QString::fromUtf8(file.readAll());
    }
    return opened;
}

void TestNewOffersNotice::cleanup() {
    QVERIFY(SearchWorkers::WaitForAll(QDeadlineTimer(30000)));
    QFile::remove(TAlertSettings::DefaultPath());  // each test's window starts as set up by default
}

void TestNewOffersNotice::newOffersAreNotified_data() {
    QTest::addColumn<QStringList>("capabilities");
    QTest::addColumn<bool>("escaped");
    QTest::newRow("plain-text service")
        << QStringList{QStringLiteral("actions"), QStringLiteral("body")} << false;
    // Where the service reads markup, a title must read as the list shows it.
    QTest::newRow("service reading markup")
        << QStringList{QStringLiteral("actions"), QStringLiteral("body"),
                       QStringLiteral("body-markup")}
        << true;
}

void TestNewOffersNotice::newOffersAreNotified() {
    QFETCH(QStringList, capabilities);
    QFETCH(bool, escaped);
    TRecordingNotifications service(capabilities);
    QVERIFY(service.Register());
    TWatchedT25 w;
    w.AddT25();
    w.AddT25();
    w.AddT25("转让T25次<b>卧铺</b>&硬座1张");
    const TSampleListing newest = w.AddT25();
    QVERIFY(w.Refresh());
    QTRY_COMPARE(service.Notices.size(), size_t(1));

    const TRecordingNotifications::TNotice& notice = service.Notices.front();
    QCOMPARE(notice.AppName, QStringLiteral("火车票转让信息查询"));
    QCOMPARE(notice.Summary, QStringLiteral("新增4条转让信息: T25"));
    // The first three new titles as the site lists them, newest first, as the list shows them.
    const std::vector<TSampleListing> listed = w.H.Site.Listings().Matching("T25");
    QCOMPARE(listed[0].Id, newest.Id);
    QStringList titles;
    for (int i = 0; i < 3; ++i) {
        const TTicketListModel& rows = *w.H.Form->TicketRows();
        const int row = rows.RowOf(
            TSampleListings::ListingUrl(w.H.Site.Root(), listed[static_cast<size_t>(i)]));
        QVERIFY(row >= 0 && rows.IsNew(row));
        titles << (escaped ? rows.Listing(row).Cells[0].toHtmlEscaped()
                           : rows.Listing(row).Cells[0]);
    }
    QVERIFY(titles[1].contains(QLatin1Char('&')));  // the page's markup characters come through
    QCOMPARE(notice.Body, titles.join(QLatin1Char('\n')));
    QCOMPARE(notice.Actions, (QStringList{QStringLiteral("default"), QStringLiteral("查看"),
                                          QStringLiteral("view"), QStringLiteral("查看")}));
    QCOMPARE(notice.Icon, QStringLiteral("com.fernlow.PelmoSearch"));
    QCOMPARE(notice.Hints.value(QStringLiteral("desktop-entry")).toString(),
             QStringLiteral("com.fernlow.PelmoSearch"));
}

void TestNewOffersNotice::defaultActionRaisesTheWindowAndSelectsTheFirstNewRow() {
    TRecordingNotifications service({QStringLiteral("actions"), QStringLiteral("body")});
    QVERIFY(service.Register());
    TWatchedT25 w;
    TForm_Tickets& form = *w.H.Form;
    SelectShownRow(form, 0);
    const std::string picked = form.SelectedTickData()->Url;
    w.AddT25();
    const TSampleListing newest = w.AddT25();
    QVERIFY(w.Refresh());
    QTRY_COMPARE(service.Notices.size(), size_t(1));
    QCOMPARE(form.SelectedTickData()->Url, picked);  // a refresh does not move the pick

    // Another window has the focus when the user takes the notification's action.
    QWidget other;
    other.show();
    other.activateWindow();
    QTRY_COMPARE(QApplication::activeWindow(), &other);
    QVERIFY(busCaughtUp(service));  // the window has the notification's id by now
    emit service.ActionInvoked(41, QStringLiteral("default"));
    QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(&form));
    QVERIFY(form.SelectedTickData());
    QCOMPARE(form.SelectedTickData()->Url, TSampleListings::ListingUrl(w.H.Site.Root(), newest));

    // Another notification's action, or another action, is not the window's.
    SelectShownRow(form, ShownRowCount(form) - 1);
    const std::string last = form.SelectedTickData()->Url;
    emit service.ActionInvoked(41, QStringLiteral("other"));
    emit service.ActionInvoked(7, QStringLiteral("default"));
    QVERIFY(busCaughtUp(service));
    QCoreApplication::processEvents();
    QCOMPARE(form.SelectedTickData()->Url, last);
}

void TestNewOffersNotice::newCountClearsWhenTheUserComesToTheWatch_data() {
    QTest::addColumn<bool>("throughNotification");  // else the window is activated
    QTest::newRow("notification's action") << true;
    QTest::newRow("window activated") << false;
}

void TestNewOffersNotice::newCountClearsWhenTheUserComesToTheWatch() {
    QFETCH(bool, throughNotification);
    TRecordingNotifications service({QStringLiteral("actions"), QStringLiteral("body")});
    QVERIFY(service.Register());
    TWatchedT25 w;
    TForm_Tickets& form = *w.H.Form;
    TTicketSearch& watch = w.Watch();
    QListWidgetItem* entry = form.Panel_Watches->List_Watches->item(0);
    // The user is at another window when the offer comes; the window shows its only watch.
    QWidget other;
    other.show();
    other.activateWindow();
    QTRY_COMPARE(QApplication::activeWindow(), &other);
    w.AddT25();
    QVERIFY(w.Refresh());
    QTRY_COMPARE(service.Notices.size(), size_t(1));
    QCOMPARE(watch.UnseenCount(), 1);
    QCOMPARE(entry->text(), QStringLiteral("T25 (1新)"));

    if (throughNotification) {
        QVERIFY(busCaughtUp(service));  // the window has the notification's id by now
        emit service.ActionInvoked(41, QStringLiteral("default"));
    } else {
        form.activateWindow();
    }
    QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(&form));
    QTRY_COMPARE(watch.UnseenCount(), 0);
    QCOMPARE(entry->text(), QStringLiteral("T25"));
}

void TestNewOffersNotice::closedNotificationsAreForgotten() {
    TRecordingNotifications service({QStringLiteral("actions"), QStringLiteral("body")});
    QVERIFY(service.Register());
    TWatchedT25 w;
    TForm_Tickets& form = *w.H.Form;
    for (size_t shown = 1; shown <= 2; ++shown) {
        w.AddT25();
        QVERIFY(w.Refresh());
        QTRY_COMPARE(service.Notices.size(), shown);
    }
    QVERIFY(busCaughtUp(service));
    QCOMPARE(form.NotificationsOut(), size_t(2));
    emit service.NotificationClosed(41, 1);  // expired
    QTRY_COMPARE(form.NotificationsOut(), size_t(1));
    emit service.NotificationClosed(7, 2);   // another program's
    emit service.NotificationClosed(42, 2);  // dismissed
    QTRY_COMPARE(form.NotificationsOut(), size_t(0));
    // A closed notification's action, should one still come, leads nowhere.
    SelectShownRow(form, ShownRowCount(form) - 1);
    const std::string last = form.SelectedTickData()->Url;
    emit service.ActionInvoked(42, QStringLiteral("default"));
    QVERIFY(busCaughtUp(service));
    QCoreApplication::processEvents();
    QCOMPARE(form.SelectedTickData()->Url, last);
}

void TestNewOffersNotice::nothingNewIsNotNotified() {
    TRecordingNotifications service({QStringLiteral("actions"), QStringLiteral("body")});
    QVERIFY(service.Register());
    TWatchedT25 w;
    QVERIFY(w.Refresh());
    QVERIFY(w.H.Statuses.last().startsWith(QStringLiteral("自动刷新: 无新信息")));
    QVERIFY(busCaughtUp(service));
    QCOMPARE(service.Calls, QStringList{QStringLiteral("GetServerInformation")});
}

void TestNewOffersNotice::watchSwitchedOffAndOnAgainTellsOnce() {
    TRecordingNotifications service({QStringLiteral("actions"), QStringLiteral("body")});
    QVERIFY(service.Register());
    TWatchedT25 w;
    w.H.Form->Chk_AutoRefresh->click();
    QCOMPARE(w.Watches().Count(), 0);
    w.H.Form->Chk_AutoRefresh->click();
    QCOMPARE(w.Watches().Count(), 1);
    w.AddT25();
    QVERIFY(w.Refresh());
    QTRY_COMPARE(service.Notices.size(), size_t(1));
    QVERIFY(busCaughtUp(service));
    QCOMPARE(service.Notices.size(), size_t(1));
}

void TestNewOffersNotice::noServiceFailsNothing() {
    TWatchedT25 w;
    w.AddT25();
    QVERIFY(w.Refresh());
    QVERIFY2(w.H.Statuses.last().startsWith(QStringLiteral("自动刷新: 新增1条")),
             qPrintable(w.H.Statuses.last()));
    // The watch goes on, and so does the next refresh.
    w.AddT25();
    QVERIFY(w.Refresh());
    QVERIFY2(w.H.Statuses.last().startsWith(QStringLiteral("自动刷新: 新增1条")),
             qPrintable(w.H.Statuses.last()));
    QCOMPARE(w.H.Rows(), w.H.ExpectedRows(QStringLiteral("T25")));
    // Nothing is kept for notifications that never showed.
    QTRY_COMPARE(w.H.Form->NotificationsOut(), size_t(0));
}

void TestNewOffersNotice::filteredWatchTellsOnlyOfWhatPasses() {
    TRecordingNotifications service({QStringLiteral("actions"), QStringLiteral("body")});
    QVERIFY(service.Register());
    TWatchedT25 w;
    TForm_Tickets& form = *w.H.Form;
    QTest::keyClick(&form, Qt::Key_F, Qt::ControlModifier);
    auto* filter = form.findChild<QLineEdit*>(QStringLiteral("Edit_Filter"));
    QVERIFY(filter && filter->isVisible());
    QInputMethodEvent typed;  // Chinese comes through the input method
    typed.setCommitString(QStringLiteral("乙票"));
    QApplication::sendEvent(filter, &typed);
    QCOMPARE(ShownRowCount(form), 0);

    // New, but not what the user is after: marked all the same, not told of.
    const TSampleListing other = w.AddT25("转让T25甲票");
    QVERIFY(w.Refresh());
    const TTicketListModel& rows = *form.TicketRows();
    const int otherRow = rows.RowOf(TSampleListings::ListingUrl(w.H.Site.Root(), other));
    QVERIFY(otherRow >= 0 && rows.IsNew(otherRow));
    QVERIFY2(w.H.Statuses.last().startsWith(QStringLiteral("自动刷新: 无新信息 (筛选后) (")),
             qPrintable(w.H.Statuses.last()));
    QVERIFY(busCaughtUp(service));
    QVERIFY(service.Notices.empty());

    // One that passes, beside one that does not: the notice names only it,
    // and the filtered list shows it where the refresh put it.
    w.AddT25("转让T25甲票又一张");
    w.AddT25("转让T25乙票");
    QVERIFY(w.Refresh());
    QVERIFY2(w.H.Statuses.last().startsWith(QStringLiteral("自动刷新: 新增1条 (筛选后) (")),
             qPrintable(w.H.Statuses.last()));
    QTRY_COMPARE(service.Notices.size(), size_t(1));
    QCOMPARE(service.Notices.front().Summary, QStringLiteral("新增1条转让信息: T25"));
    QCOMPARE(service.Notices.front().Body, QStringLiteral("转让T25乙票"));
    QCOMPARE(ShownRowCount(form), 1);
    QCOMPARE(ShownCell(form, 0, 0), QStringLiteral("转让T25乙票"));
}

void TestNewOffersNotice::eachTitleIsOneLineOfTheBody_data() {
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("line");
    QTest::newRow("line feed") << QStringLiteral("转让\nT25") << QStringLiteral("转让 T25");
    QTest::newRow("carriage return and tab")
        << QStringLiteral("转让\r\nT25\t1张") << QStringLiteral("转让  T25 1张");
    QTest::newRow("NUL") << QStringLiteral("转让") + QChar(0) + QStringLiteral("T25")
                         << QStringLiteral("转让 T25");
    QTest::newRow("line and paragraph separators")
        << QStringLiteral("转让\u2028T25\u2029") << QStringLiteral("转让 T25 ");
}

void TestNewOffersNotice::eachTitleIsOneLineOfTheBody() {
    // A title cannot add lines to the body, nor cut off the titles after it.
    QFETCH(QString, title);
    QFETCH(QString, line);
    TRecordingNotifications service({QStringLiteral("actions"), QStringLiteral("body")});
    QVERIFY(service.Register());
    TNewOffersNotice notice;
    notice.Show(QStringLiteral("新增2条转让信息: T25"), {title, QStringLiteral("转让K51")},
                TNewOffersNotice::TAction::View, "key");
    QTRY_COMPARE(service.Notices.size(), size_t(1));
    QCOMPARE(service.Notices.front().Body, line + QStringLiteral("\n转让K51"));
}

void TestNewOffersNotice::urgentNotificationsStayAndSound_data() {
    QTest::addColumn<bool>("urgent");
    QTest::addColumn<bool>("message");  // a message of the program's own, not new offers
    QTest::newRow("offers") << false << false;
    QTest::newRow("urgent offers") << true << false;
    QTest::newRow("urgent message") << true << true;
    QTest::newRow("message") << false << true;
}

void TestNewOffersNotice::urgentNotificationsStayAndSound() {
    QFETCH(bool, urgent);
    QFETCH(bool, message);
    TRecordingNotifications service({QStringLiteral("actions"), QStringLiteral("body")});
    QVERIFY(service.Register());
    TNewOffersNotice notice;
    notice.SetUrgent(urgent);
    if (message)
        notice.ShowMessage(QStringLiteral("测试"), QStringLiteral("正文"), urgent);
    else
        notice.Show(QStringLiteral("新增1条转让信息: T25"), {QStringLiteral("转让T25")},
                    TNewOffersNotice::TAction::Open, "key");
    QTRY_COMPARE(service.Notices.size(), size_t(1));
    const TRecordingNotifications::TNotice& sent = service.Notices.front();
    QCOMPARE(sent.Hints.value(QStringLiteral("desktop-entry")).toString(),
             QStringLiteral("com.fernlow.PelmoSearch"));
    QCOMPARE(sent.Actions.isEmpty(), message);
    if (!urgent) {
        // The desktop's own urgency, expiry and sound, as before.
        QVERIFY(!sent.Hints.contains(QStringLiteral("urgency")));
        QVERIFY(!sent.Hints.contains(QStringLiteral("sound-name")));
        QCOMPARE(sent.ExpireTimeout, -1);
        return;
    }
    // Critical is the byte 2 on the bus; a wider integer is not read as urgency.
    const QVariant urgency = sent.Hints.value(QStringLiteral("urgency"));
    QCOMPARE(urgency.metaType(), QMetaType::fromType<uchar>());
    QCOMPARE(urgency.value<uchar>(), uchar(2));
    QCOMPARE(sent.Hints.value(QStringLiteral("sound-name")).toString(),
             QStringLiteral("message-new-instant"));
    QCOMPARE(sent.ExpireTimeout, 0);
}

void TestNewOffersNotice::messageSaysWhetherItWasDelivered() {
    TNewOffersNotice notice;
    std::optional<bool> delivered;
    notice.ShowMessage(QStringLiteral("测试"), QStringLiteral("正文"), false,
                       [&](bool ok) { delivered = ok; });
    QTRY_VERIFY(delivered.has_value());
    QVERIFY(!*delivered);  // no service on the bus

    TRecordingNotifications service({QStringLiteral("body")});
    QVERIFY(service.Register());
    delivered.reset();
    notice.ShowMessage(QStringLiteral("测试"), QStringLiteral("第一行\n第二行"), false,
                       [&](bool ok) { delivered = ok; });
    QTRY_VERIFY(delivered.has_value());
    QVERIFY(*delivered);
    QCOMPARE(service.Notices.front().Body, QStringLiteral("第一行\n第二行"));
}

void TestNewOffersNotice::openActionOpensTheListingAsADoubleClickDoes() {
    TRecordingNotifications service({QStringLiteral("actions"), QStringLiteral("body")});
    QVERIFY(service.Register());
    TWatchedT25 w;
    const TSampleListing added = w.AddT25();
    QVERIFY(w.Refresh());
    QTRY_COMPARE(service.Notices.size(), size_t(1));
    QCOMPARE(service.Notices.front().Actions,
             (QStringList{QStringLiteral("default"), QStringLiteral("查看"), QStringLiteral("open"),
                          QStringLiteral("打开")}));
    QVERIFY(busCaughtUp(service));  // the window has the notification's id by now
    emit service.ActionInvoked(41, QStringLiteral("open"));
    QTRY_VERIFY_WITH_TIMEOUT(!Opened().isEmpty(), 30000);
    QCOMPARE(
        Opened(),
        QStringList{QString::fromStdString(TSampleListings::ListingUrl(w.H.Site.Root(), added))});
}

void TestNewOffersNotice::quietHoursHoldTheNotificationsWhileTheWatchGoesOn() {
    TRecordingNotifications service({QStringLiteral("actions"), QStringLiteral("body")});
    QVERIFY(service.Register());
    TWatchedT25 w;
    TForm_Tickets& form = *w.H.Form;
    TTicketSearch* watch = &w.Watch();
    form.AlertSettings().SetQuietHoursOn(true);  // from 23:00 until 07:00
    w.Clock.UseFor(*form.QuietHours());
    w.Clock.MoveTo(QTime(23, 30));
    // The user is at another window; the watch goes on refreshing, and the
    // tray counts what it finds.
    QWidget other;
    other.show();
    other.activateWindow();
    QTRY_COMPARE(QApplication::activeWindow(), &other);
    w.AddT25();
    QVERIFY(w.Refresh());
    QVERIFY2(w.H.Statuses.last().startsWith(QStringLiteral("自动刷新: 新增1条")),
             qPrintable(w.H.Statuses.last()));
    w.AddT25();
    w.AddT25();
    QVERIFY(w.Refresh());
    QVERIFY2(w.H.Statuses.last().startsWith(QStringLiteral("自动刷新: 新增2条")),
             qPrintable(w.H.Statuses.last()));
    QCOMPARE(form.Tray()->UnseenCount(), 3);
    QCOMPARE(form.QuietHours()->HeldCount(), 3);
    QVERIFY(busCaughtUp(service));
    QVERIFY(service.Notices.empty());
    // Meanwhile the window went to a search by hand.
    w.H.TypeAndEnter(QStringLiteral("K51"));
    QVERIFY(w.H.WaitForSearchesDone(2));
    QVERIFY(form.ShownSearch() != watch);

    // At seven the quiet hours end (their timer goes off): one notification for all.
    w.Clock.MoveTo(QTime(7, 0));
    form.QuietHours()->CheckEnd();
    QTRY_COMPARE(service.Notices.size(), size_t(1));
    const TRecordingNotifications::TNotice& summary = service.Notices.front();
    QCOMPARE(summary.Summary, QStringLiteral("免打扰期间新增3条"));
    QCOMPARE(summary.Body, QStringLiteral("T25: 3条"));
    QCOMPARE(summary.Actions, (QStringList{QStringLiteral("default"), QStringLiteral("查看"),
                                           QStringLiteral("view"), QStringLiteral("查看")}));
    // Its 查看 shows the window on that watch, and what came is seen.
    QVERIFY(busCaughtUp(service));
    emit service.ActionInvoked(41, QStringLiteral("view"));
    QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(&form));
    QCOMPARE(form.ShownSearch(), watch);
    QTRY_COMPARE(form.Tray()->UnseenCount(), 0);
}

QTEST_MAIN(TestNewOffersNotice)
#include "tst_new_offers_notice.moc"
