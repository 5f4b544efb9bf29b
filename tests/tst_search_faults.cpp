#include <QLineEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include "DeadPort.h"
#include "SearchWindowHarness.h"
#include "search/SearchChannel.h"
#include "search/SearchWorkers.h"

namespace {
const QString kT25 = QStringLiteral("T25");
}  // namespace

// The real window against a misbehaving site: every fault ends in the status
// the program defines, an enabled button and a free lock, and the next
// search, with the site mended, works.
class TestSearchFaults : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { QVERIFY(SearchWorkers::WaitForAll(QDeadlineTimer(60000))); }
    void faultThenRecovery_data();
    void faultThenRecovery();
    void refusedThenRecovery();
    void tricklingSiteMeetsTheDeadline();
    void bodyWithoutContentType();
    void closeAtAnyMoment();

private:
    // One search for T25 that must end with status; the rows are checked as
    // "none", "site" (exactly the site's T25 rows) or "count" (one row per
    // T25 listing, whatever their texts became).
    static void SearchFor(TSearchWindowHarness& h, const QString& status, const QString& rows,
                          int timeoutMs);
};

void TestSearchFaults::SearchFor(TSearchWindowHarness& h, const QString& status,
                                 const QString& rows, int timeoutMs) {
    h.Statuses.clear();
    h.Form->Edit_Cc->clear();
    h.TypeAndEnter(kT25);
    QVERIFY(h.WaitForSearchesDone(1, timeoutMs));
    QCOMPARE(h.Statuses, (QStringList{kUpdating, status}));
    QVERIFY(h.Form->Btn_Refresh->isEnabled());
    const TShownRows got = h.Rows();
    if (rows == QStringLiteral("none")) {
        QCOMPARE(got, TShownRows());
    } else if (rows == QStringLiteral("site")) {
        QCOMPARE(got, h.ExpectedRows(kT25));
    } else {
        QCOMPARE(got.size(), h.ExpectedRows(kT25).size());
        for (const TShownRow& row : got) QCOMPARE(row.Train, kT25);
    }
}

void TestSearchFaults::faultThenRecovery_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("rows");
    const QString redirects = QStringLiteral("更新失败.(重定向次数过多)");
    QTest::newRow("reset mid-body")
        << QStringLiteral("cut/") << QStringLiteral("更新失败.(连接中断)")
        << QStringLiteral("none");
    QTest::newRow("15 redirects are followed")
        << QStringLiteral("chain/15/") << kDone << QStringLiteral("site");
    QTest::newRow("16 redirects fail")
        << QStringLiteral("chain/16/") << redirects << QStringLiteral("none");
    QTest::newRow("redirect loop")
        << QStringLiteral("loop/") << redirects << QStringLiteral("none");
    QTest::newRow("404") << QStringLiteral("status/404/") << QStringLiteral("更新失败.(HTTP 404)")
                         << QStringLiteral("none");
    QTest::newRow("500") << QStringLiteral("status/500/") << QStringLiteral("更新失败.(HTTP 500)")
                         << QStringLiteral("none");
    QTest::newRow("empty 200") << QStringLiteral("empty/") << kDone << QStringLiteral("none");
    QTest::newRow("30 MB body") << QStringLiteral("big/30/") << kDone << QStringLiteral("site");
    QTest::newRow("body over 32 MiB")
        << QStringLiteral("big/40/") << QStringLiteral("更新失败.(页面过大)")
        << QStringLiteral("none");
    QTest::newRow("invalid UTF-8")
        << QStringLiteral("badutf8/") << kDone << QStringLiteral("count");
    QTest::newRow("wrong content type")
        << QStringLiteral("type/application_octet-stream/") << kDone << QStringLiteral("site");
    // No byte for longer than the search's 30 s stall limit.
    QTest::newRow("stalled transfer")
        << QStringLiteral("hold/") << QStringLiteral("更新失败.(连接超时)")
        << QStringLiteral("none");
}

void TestSearchFaults::faultThenRecovery() {
    QFETCH(QString, fault);
    QFETCH(QString, status);
    QFETCH(QString, rows);
    TSearchWindowHarness h;
    h.Site.SetFaultPrefix(fault.toStdString());
    SearchFor(h, status, rows, 120000);
    h.Site.Release();
    SearchFor(h, kDone, QStringLiteral("site"), 30000);
}

void TestSearchFaults::refusedThenRecovery() {
    TSearchWindowHarness h;
    const QUrl root(QString::fromStdString(h.Site.Root()));
    h.Site.Stop();
    SearchFor(h, QStringLiteral("更新失败.(无法连接服务器)"), QStringLiteral("none"), 30000);
    // The same address serves again.
    QCOMPARE(h.Site.Start("127.0.0.1", root.port()), root.port());
    SearchFor(h, kDone, QStringLiteral("site"), 30000);
}

void TestSearchFaults::tricklingSiteMeetsTheDeadline() {
    // A byte every 100 ms never stalls the transfer, but the fetch as a
    // whole has a deadline (120 s in the program, 3 s here).
    TSearchWindowHarness h;
    const THttpGetOptions usual = h.Form->SearchChannel()->HttpOptions();
    THttpGetOptions hurried = usual;
    hurried.Policy.DeadlineMs = 3000;
    h.Form->SearchChannel()->SetHttpOptions(hurried);
    h.Site.SetFaultPrefix("trickle/100/");
    SearchFor(h, QStringLiteral("更新失败.(连接超时)"), QStringLiteral("none"), 60000);
    h.Form->SearchChannel()->SetHttpOptions(usual);
    SearchFor(h, kDone, QStringLiteral("site"), 30000);
}

void TestSearchFaults::bodyWithoutContentType() {
    // A bare server, since the sample site always names a type.
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    const QByteArray page = QStringLiteral(
                                "<a onclick=\"clickTicket('T25', '硬卧', '2026-12-20', "
                                "'http://x/1');\" href=\"x\" title=\"转让\" "
                                "target=\"_blank\">转让</a><li class=\"\">12:00</li>")
                                .toUtf8();
    connect(&server, &QTcpServer::newConnection, this, [&] {
        QTcpSocket* socket = server.nextPendingConnection();
        connect(socket, &QTcpSocket::readyRead, socket, [socket, page] {
            if (!socket->readAll().contains("\r\n\r\n")) return;
            socket->write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(page.size()) +
                          "\r\nConnection: close\r\n\r\n" + page);
            socket->disconnectFromHost();
        });
    });
    TForm_Tickets form(
        nullptr, QStringLiteral("http://127.0.0.1:%1/").arg(server.serverPort()).toStdString());
    QStringList statuses;
    connect(&form, &TForm_Tickets::StatusTextChanged, this,
            [&](int, const QString& text) { statuses << text; });
    form.Edit_Cc->setText(kT25);
    form.Btn_RefreshClick();
    QVERIFY(QTest::qWaitFor([&] { return statuses.size() == 2 && form.Btn_Refresh->isEnabled(); },
                            30000));
    QCOMPARE(statuses.last(), kDone);
    QCOMPARE(ShownRowCount(form), 1);
    QCOMPARE(ShownCell(form, 0, 0), QStringLiteral("转让"));
}

void TestSearchFaults::closeAtAnyMoment() {
    // 100 windows, each closed at another point of its search: right after
    // Enter, once it says it is updating, once the site has the request, or
    // while rows are arriving. The workers must end every time, at once.
    TSampleSite site;
    QVERIFY(site.Start("127.0.0.1", 0) > 0);
    for (int i = 0; i < 100; ++i) {
        const int phase = i % 4;
        const std::string root = site.Root() + "slow/" + std::to_string(i % 9 * 3) + "/many/4000/";
        auto form = std::make_unique<TForm_Tickets>(nullptr, root, DeadRoot() + "adlist.xml");
        bool updating = false;
        connect(form.get(), &TForm_Tickets::StatusTextChanged, this,
                [&](int, const QString& text) { updating = updating || text == kUpdating; });
        form->show();
        const size_t requests = site.Requests().size();
        form->Edit_Cc->setText(kT25);
        QTest::keyClick(form->Edit_Cc, Qt::Key_Return);
        if (phase == 1) QVERIFY(QTest::qWaitFor([&] { return updating; }, 30000));
        if (phase == 2)
            QVERIFY(QTest::qWaitFor([&] { return site.Requests().size() > requests; }, 30000));
        if (phase == 3) QVERIFY(QTest::qWaitFor([&] { return ShownRowCount(*form) > 0; }, 30000));
        form.reset();
        QVERIFY2(SearchWorkers::WaitForAll(QDeadlineTimer(30000)), qPrintable(QString::number(i)));
    }
}

QTEST_MAIN(TestSearchFaults)
#include "tst_search_faults.moc"
